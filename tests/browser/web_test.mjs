// The web page in headless Chromium, typed at with real key events: the
// worked example's file byte for byte, its screens against the headless
// host's, the screenshots of the title, the details form and the role menu
// and the colours in them, the live region in the accessibility tree, the
// upload with its reference, Ctrl+C after one role section and a new run on
// the same page, the copies kept in the browser for runs in two tabs, the
// upload's redirect, time-out and CORS refusal, a run-time error report, a
// bad settings file; a phone (touch emulation, taps on the on-screen keys)
// on the page as nginx serves it with its precompressed files, uploading
// by WebDAV PUT through a proxy that fails the first two tries; and the
// figures (first frame, sizes, transfer sizes, a screen change's wall time).
//
//   node web_test.mjs WEB_DIR GOLDEN_FILE HEADLESS_SCREEN INBOX_READER OUT_DIR DEPLOYED_DIR DEPLOYED_CONF WEB_GUIDE
//
// WEB_DIR is the default build (an empty settings block); DEPLOYED_DIR the
// page built with `scripts/build-web.sh --conf DEPLOYED_CONF`, served
// through nginx as WEB_GUIDE (docs/web.md) sets it up.
import { execFileSync, spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import puppeteer, { KnownDevices } from "puppeteer-core";

const [webDir, goldenFile, headlessScreen, inboxReader, outDir, deployedDir, deployedConf, webGuide] =
  process.argv.slice(2);
const golden = fs.readFileSync(goldenFile);
const board = "board_name = The Ember Vault\nboard_phone = +1 555-010-0142\nguest_password = WYV\n";
let passed = 0, failed = 0;

function check(ok, what, detail = "") {
  if (ok) {
    passed++;
  } else {
    failed++;
    console.log(`FAILED: ${what}${detail ? "\n" + detail : ""}`);
  }
}

// --- a static server on loopback; the settings and the uploads are the test's ---
// The settings go into the page's empty block, as build-web.sh --conf
// writes them, or with fetched the block's data-src has the page fetch them.
let settings = null, fetched = false;
const emptyBlock = '<script type="text/plain" id="jixgen-conf"></script>';
const unasked = [];  // requests for jixgen.conf that no page asked for
// Every request to an upload address: /upload takes it, /redirect sends the
// browser on to /landing, /hang never answers its first request.
const uploads = [];
const requested = [];
const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".css": "text/css",
                ".ttf": "font/ttf" };
const server = http.createServer((request, response) => {
  const url = new URL(request.url, "http://localhost");
  requested.push(`${request.method} ${url.pathname}`);
  if (["/upload", "/redirect", "/hang"].includes(url.pathname)) {
    const chunks = [];
    request.on("data", (c) => chunks.push(c));
    request.on("end", () => {
      uploads.push({ path: url.pathname, method: request.method, type: request.headers["content-type"] || "",
                     body: Buffer.concat(chunks) });
      if (url.pathname === "/redirect") return response.writeHead(302, { location: "/landing" }).end();
      if (url.pathname === "/hang" && uploads.filter((u) => u.path === "/hang").length === 1) return;
      response.writeHead(200).end("ok");
    });
    return;
  }
  if (url.pathname === "/landing") return response.writeHead(200).end("thanks");
  if (url.pathname === "/jixgen.conf") {
    if (!fetched) unasked.push(request.url);
    if (settings === null) return response.writeHead(404).end();
    return response.writeHead(200, { "content-type": "text/plain" }).end(settings);
  }
  const file = path.join(webDir, path.normalize(url.pathname === "/" ? "/index.html" : url.pathname));
  fs.readFile(file, (error, data) => {
    if (error) return response.writeHead(404).end();
    if (file.endsWith("index.html") && (fetched || settings !== null)) {
      const block = fetched ? emptyBlock.replace("></", ' data-src="jixgen.conf"></')
        : emptyBlock.replace("></", `>\n${settings}</`);
      data = data.toString("utf8").replace(emptyBlock, () => block);
    }
    response.writeHead(200, { "content-type": types[path.extname(file)] || "application/octet-stream" }).end(data);
  });
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const site = `http://127.0.0.1:${server.address().port}/`;
// Another origin, which sends no CORS headers: the browser refuses the page's upload.
const foreign = http.createServer((request, response) => response.writeHead(200).end("ok"));
await new Promise((resolve) => foreign.listen(0, "127.0.0.1", resolve));

const profile = fs.mkdtempSync(path.join(os.tmpdir(), "jixgen-chromium-"));
const args = ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update",
              "--disable-sync"];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium", headless: true, args, userDataDir: profile,
});

// --- keys: what page.keyboard presses, and the bytes xterm.js sends for them ---
// Ctrl+Backspace is the page's second delete-word key: Ctrl+W to the program.
const named = { Enter: "\r", ArrowUp: "\x1b[A", ArrowDown: "\x1b[B", ArrowLeft: "\x1b[D", Backspace: "\x7f",
                Delete: "\x1b[3~", Home: "\x1b[H", End: "\x1b[F", "Control+Backspace": "\x17" };
const press = (key, times = 1) => ({ key, times });

// The worked example, with a few editing keys on the way.
const toDetails = ["x", "QX", press("Enter")];
const details = [
  "Nightjaz", press("Backspace"), "r", press("Enter"),
  "Xyz Pat Examplee", press("Home"), press("Control+Backspace"), press("End"), press("ArrowLeft"),
  press("Delete"), press("Enter"),
  "55501001", "7", press("Backspace"), "99", press("Enter"), "5550100123", press("Enter"),
  "pringfield, ST", press("Home"), "S", press("End"), press("Enter"),
  "Kestrel", press("Enter"), press("Enter"), "Dusty Attic (555)", press("Enter"), press("Enter"), press("Enter"),
];
const hardware = [[press("ArrowDown", 3), press("Enter")], [press("ArrowDown", 2), press("Enter")],
                  [press("ArrowUp"), press("Enter")], [press("ArrowDown"), press("Enter")]];
const hardwarePrompts = ["Please choose your modem speed", "Please choose your computer type",
                         "Please choose your graphics card", "Please choose your sound card"];
const ansiArtist = [press("Enter"), "wait:Hit Space Bar on what", " ", press("ArrowDown", 2), " ", press("Enter")];

function bytesOf(steps) {
  return steps.filter((s) => !(typeof s === "string" && s.startsWith("wait:")))
    .map((s) => (typeof s === "string" ? s : named[s.key].repeat(s.times))).join("");
}

async function screenText(page) {
  return page.evaluate(() => {
    const buffer = window.jixgen.terminal.buffer.active;
    const rows = [];
    for (let i = 0; i < 25; i++) rows.push(buffer.getLine(buffer.viewportY + i).translateToString(false));
    return rows;
  });
}

async function waitFor(page, text, seconds = 20) {
  const until = Date.now() + seconds * 1000;
  while (Date.now() < until) {
    if ((await screenText(page)).join("\n").includes(text)) return true;
    await new Promise((r) => setTimeout(r, 25));
  }
  check(false, `the screen shows "${text}"`, (await screenText(page)).join("\n"));
  return false;
}

async function type(page, steps) {
  for (const s of steps) {
    if (typeof s === "string" && s.startsWith("wait:")) {
      await waitFor(page, s.slice(5));
    } else if (typeof s === "string") {
      await page.keyboard.type(s, { delay: 15 });
    } else if (s.key === "Control+Backspace") {
      await page.keyboard.down("Control");
      await page.keyboard.press("Backspace");
      await page.keyboard.up("Control");
    } else {
      for (let i = 0; i < s.times; i++) await page.keyboard.press(s.key, { delay: 15 });
    }
  }
}

// The same steps on a phone: keys by taps on the on-screen keys, text by the
// phone's own keyboard (characters typed into the terminal's text field).
const onScreen = { Enter: "Enter", ArrowUp: "Up", ArrowDown: "Down", ArrowLeft: "Left", Backspace: "Backspace",
                   Delete: "Del", Home: "Home", End: "End" };
async function tap(page, steps) {
  for (const s of steps) {
    if (typeof s === "string" && s.startsWith("wait:")) {
      await waitFor(page, s.slice(5));
    } else if (typeof s === "string") {
      for (const c of s) await page.keyboard.sendCharacter(c);
    } else {
      const label = onScreen[s.key];
      for (let i = 0; i < s.times; i++) {
        const button = await page.evaluateHandle((name) => [...document.querySelectorAll("#keys button")]
          .find((b) => (b.getAttribute("aria-label") || b.textContent) === name), label);
        await button.tap();
        await new Promise((r) => setTimeout(r, 15));
      }
    }
  }
}

// The page's screen settles on what the headless host shows after the same keys.
async function sameScreen(page, steps, what) {
  const expected = execFileSync(headlessScreen, { input: bytesOf(steps), env: { ...process.env,
    JIXGEN_CONFIG: path.join(outDir, "jixgen.conf") } }).toString().split("\n").slice(0, 25);
  const until = Date.now() + 20000;
  let shown;
  do {
    shown = await screenText(page);
    if (shown.join("\n") === expected.join("\n")) return check(true);
    await new Promise((r) => setTimeout(r, 50));
  } while (Date.now() < until);
  check(false, `the screen at ${what} is the headless host's`,
        `page:\n${shown.join("\n")}\nheadless host:\n${expected.join("\n")}`);
}

// The colour in the middle of one screen cell, from a screenshot of it.
async function cellColour(page, column, row) {
  const rect = await page.evaluate(() => {
    const r = document.querySelector(".xterm-screen").getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width / 80, height: r.height / 25 };
  });
  const png = await page.screenshot({ clip: { x: Math.floor(rect.x + (column - 0.5) * rect.width),
                                              y: Math.floor(rect.y + (row - 0.5) * rect.height), width: 1, height: 1 } });
  const data = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at), type = png.toString("latin1", at + 4, at + 8);
    if (type === "IDAT") data.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const pixel = zlib.inflateSync(Buffer.concat(data));  // filter byte, then R G B
  return pixel.subarray(1, 4).toString("hex");
}

// beforeRun, when given, runs in the page with the program's file system
// and working folder before the run starts; timing sets the upload's times.
async function open(conf, downloads, { beforeRun = null, timing = null, context = null, url = site,
                                      fetch = false } = {}) {
  settings = conf;
  fetched = fetch;
  fs.writeFileSync(path.join(outDir, "jixgen.conf"), conf || "");
  context ||= await browser.createBrowserContext({ downloadBehavior: { policy: "allow", downloadPath: downloads } });
  const page = await context.newPage();
  page.on("pageerror", (e) => check(false, "no error in the page", e.message));
  page.on("dialog", (d) => d.accept());  // leaving a run asks first
  if (beforeRun) await page.evaluateOnNewDocument(`window.jixgenBeforeRun = ${beforeRun.toString()};`);
  if (timing) await page.evaluateOnNewDocument(`window.jixgenUploadTiming = ${JSON.stringify(timing)};`);
  await page.setViewport({ width: 1024, height: 768 });
  await page.goto(url);
  await page.waitForFunction(() => window.jixgen?.ref);
  return { page, context };
}

// An empty folder of its own for each run's downloads.
let runs = 0;
function downloadFolder() {
  const dir = path.join(outDir, "downloads", String(++runs));
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

function downloaded(dir) {
  return fs.readdirSync(dir).filter((n) => !n.endsWith(".crdownload"));
}

async function waitDownload(dir, seconds = 10) {
  const until = Date.now() + seconds * 1000;
  while (Date.now() < until && downloaded(dir).length === 0) await new Promise((r) => setTimeout(r, 50));
  await new Promise((r) => setTimeout(r, 300));  // a second download would show by now
  return downloaded(dir);
}

// The copies the page keeps in the browser's storage, by run reference.
async function keptFiles(page) {
  const kept = await page.evaluate(() => {
    const prefix = `jixgen-application:${location.pathname}:`;
    const all = {};
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i);
      if (key.startsWith(prefix)) all[key.slice(prefix.length)] = JSON.parse(localStorage.getItem(key));
    }
    return all;
  });
  for (const ref of Object.keys(kept)) kept[ref].bytes = Buffer.from(kept[ref].data, "base64");
  return kept;
}

// The copy kept for the page's run, once it holds bytes.
async function waitKept(page, bytes, seconds = 20) {
  const ref = await page.evaluate(() => window.jixgen.ref);
  const until = Date.now() + seconds * 1000;
  let kept;
  do {
    kept = (await keptFiles(page))[ref];
    if (kept && kept.bytes.equals(bytes)) return kept;
    await new Promise((r) => setTimeout(r, 25));
  } while (Date.now() < until);
  check(false, "the browser keeps the file as written", kept && kept.bytes.toString("latin1"));
  return null;
}

// What the page offers below the screen from earlier runs here: for each,
// its words, its run and the name and bytes of its link.
async function offered(page) {
  const offers = await page.evaluate(async () => {
    const kept = document.getElementById("kept");
    const all = [];
    for (const item of kept.querySelectorAll("p")) {
      const link = item.querySelector("a");
      const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
      all.push({ ref: item.dataset.ref, text: item.textContent, name: link.download, bytes: Array.from(bytes) });
    }
    return { hidden: kept.hidden, all };
  });
  offers.all.forEach((o) => { o.bytes = Buffer.from(o.bytes); });
  return offers;
}

// The worked example up to the end of its first role section.
// A phone has no Ctrl+Backspace: Del four times takes the same word away.
const onPhone = (steps) => steps.flatMap((s) => (s.key === "Control+Backspace" ? [press("Delete", 4)] : [s]));
async function typeFirstSection(page, initials, by = type) {
  await waitFor(page, "Application Generator v2.0 / Coded by Vorlen");
  const form = by === tap ? onPhone(details) : details;
  await by(page, ["x", "wait:File will be created in current directory.", initials, press("Enter"), ...form]);
  for (let i = 0; i < hardware.length; i++) {
    await waitFor(page, hardwarePrompts[i]);
    await by(page, hardware[i]);
  }
  await waitFor(page, "Exit Generator");
  await by(page, ansiArtist);
}
// From the role menu after the first section to the end of the worked example.
const restOfWorkedExample = [press("ArrowDown", 3), press("Enter"), "wait:Hit Space Bar on what", " ",
                             press("ArrowDown"), " ", press("Enter"), press("ArrowDown", 4), press("Enter"),
                             "Samples on request.", press("Enter"), press("Enter"), "q"];

// Polled from here: an emulated phone's page may not run its own pollers
// while nothing else happens in it.
async function waitText(page, id, pattern, seconds = 15) {
  const until = Date.now() + seconds * 1000;
  while (Date.now() < until) {
    const text = await page.evaluate((name) => document.getElementById(name).textContent, id);
    if (pattern.test(text)) return true;
    await new Promise((r) => setTimeout(r, 100));
  }
  return false;
}

async function ctrlC(page) {
  await page.keyboard.down("Control");
  await page.keyboard.press("c");
  await page.keyboard.up("Control");
}

// The text of the page's live region, as the accessibility tree has it.
async function spokenFocus(page) {
  const tree = await page.accessibility.snapshot({ interestingOnly: false });
  const find = (node) => {
    if (node.role === "status") return node;
    for (const child of node.children || []) {
      const found = find(child);
      if (found) return found;
    }
    return null;
  };
  const region = find(tree);
  const text = (node) => (node.role === "StaticText" ? node.name : (node.children || []).map(text).join(""));
  return region ? text(region) : null;
}

async function waitSpoken(page, words) {
  const until = Date.now() + 5000;
  let spoken;
  do {
    spoken = await spokenFocus(page);
    if (spoken === words) return true;
    await new Promise((r) => setTimeout(r, 25));
  } while (Date.now() < until);
  return check(false, `the live region says "${words}"`, `it says: ${spoken}`);
}

const fastSettings = board + "pace = 0\n";
// The header and the first role section, as the file holds them then.
const oneSection = golden.subarray(0, golden.indexOf("\r\nMusic Application to JiX"));

// --- the worked example, in palette mode (the default) ---
{
  const downloads = downloadFolder();
  const { page, context } = await open(fastSettings + "upload_url = /upload\n", downloads);
  const focused = await page.evaluate(() => document.activeElement?.closest(".xterm") !== null);
  check(focused, "the terminal has the focus at load");
  const cell = await page.evaluate(() => {
    const screen = document.querySelector(".xterm-screen").getBoundingClientRect();
    return { width: screen.width / 80, height: screen.height / 25 };
  });
  check(Number.isInteger(cell.width) && Number.isInteger(cell.height), "whole-pixel cells",
        JSON.stringify(cell));
  check(await page.evaluate(() => document.getElementById("keys").hidden), "no on-screen keys on a desktop");
  await waitFor(page, "Application Generator v2.0 / Coded by Vorlen");
  await page.screenshot({ path: path.join(outDir, "title.png") });
  await type(page, ["x", "wait:File will be created in current directory.", "QX", press("Enter")]);
  await sameScreen(page, toDetails, "the details form");
  await waitSpoken(page, "Alias: type up to 29 characters");
  await type(page, details.slice(0, 4));
  await waitSpoken(page, "Real Name: type up to 25 characters");
  await type(page, details.slice(4, 10));
  await waitFor(page, "Pat Example");
  await page.screenshot({ path: path.join(outDir, "details.png") });
  await type(page, details.slice(10));
  // The screen reader follows the bar: after each move the live region names the item.
  await waitFor(page, hardwarePrompts[0]);
  await waitSpoken(page, "Modem speed, 1 of 6: 2400");
  for (const item of ["4800", "9600", "14.4k"]) {
    await type(page, [press("ArrowDown")]);
    await waitSpoken(page, `Modem speed, ${["2400", "4800", "9600", "14.4k"].indexOf(item) + 1} of 6: ${item}`);
  }
  await type(page, [press("Enter")]);
  for (let i = 1; i < hardware.length; i++) {
    await waitFor(page, hardwarePrompts[i]);
    await type(page, hardware[i]);
  }
  await waitFor(page, "Exit Generator");
  await waitSpoken(page, "Apply to us as, 1 of 8: ANSi Artist");
  await sameScreen(page, [...toDetails, ...details, ...hardware.flat()], "the role menu");
  await page.screenshot({ path: path.join(outDir, "role_menu.png") });
  // The menu's grey, its red bar, the skull's light red and the black around: VGA colours exact.
  const menu = await screenText(page);
  const barRow = menu.findIndex((line) => line.includes("ANSi Artist"));
  const barBlank = [menu[barRow].indexOf("ANSi Artist"), barRow + 1];  // the blank before the name
  const colours = [];
  for (const [column, row] of [[5, 11], barBlank, [52, 7], [1, 1]]) colours.push(await cellColour(page, column, row));
  check(colours.join(" ") === "aaaaaa aa0000 ff5555 000000", "the VGA colours are exact", colours.join(" "));
  await type(page, [press("Enter"), "wait:Hit Space Bar on what"]);
  await waitSpoken(page, "What you can do, Space marks, 1 of 3: Shading, not marked. None marked");
  await type(page, [" ", press("ArrowDown", 2)]);
  await waitSpoken(page, "What you can do, Space marks, 3 of 3: Animation, not marked. Marked: Shading");
  await type(page, [" ", press("Enter"), ...restOfWorkedExample]);
  const code = await page.evaluate(() => window.jixgen.done);
  check(code === 0, "the worked example ends with 0", `exit ${code}`);
  const files = await waitDownload(downloads);
  check(files.length === 1 && files[0] === "QX-JIX.APP", "one download named QX-JIX.APP", files.join(", "));
  if (files.length === 1) {
    const bytes = fs.readFileSync(path.join(downloads, files[0]));
    check(bytes.equals(golden), "the downloaded file is the golden worked example");
  }
  const file = Buffer.from(await page.evaluate(() => Array.from(window.jixgen.file)));
  check(file.equals(golden), "window.jixgen.file holds the file's bytes");
  const below = await page.evaluate(() => ({ name: document.querySelector("#download a")?.download,
                                             text: document.getElementById("download").textContent,
                                             again: !document.getElementById("again").hidden }));
  check(below.name === "QX-JIX.APP" && below.text.startsWith("Your application file QX-JIX.APP (") &&
        below.text.includes("is complete") && below.again,
        "a link to the finished file and a new run are offered below the screen", JSON.stringify(below));
  const ref = await page.evaluate(() => window.jixgen.ref);
  const kept = (await keptFiles(page))[ref];
  check(kept && kept.name === "QX-JIX.APP" && kept.bytes.equals(golden) && kept.handedOver,
        "the browser keeps the whole file, marked as handed over, after the run");
  await waitText(page, "upload", /reached the group/, 10);
  const posted = uploads.filter((u) => u.path === "/upload");
  check(posted.length === 1 && posted[0].type.startsWith("multipart/form-data") &&
        posted[0].body.includes(golden) && posted[0].body.includes('filename="QX-JIX.APP"') &&
        posted[0].body.includes(`name="ref"\r\n\r\n${ref}\r\n`) && /^\d{8}T\d{6}Z\.WR[0-9a-f]{16}\.web$/.test(ref),
        "upload_url gets the file and the run's reference as multipart/form-data", ref);
  check(await page.evaluate(() => document.getElementById("upload").textContent.includes("reached the group")),
        "the page says the file reached the group");
  await page.reload();
  await page.waitForFunction(() => window.jixgen?.ref);
  const offer = await offered(page);
  check(!offer.hidden && offer.all.length === 1 && /application file of your last run here/.test(offer.all[0].text) &&
        offer.all[0].name === "QX-JIX.APP" && offer.all[0].bytes.equals(golden),
        "the reopened page offers the file of the run that ended", JSON.stringify(offer.all.map((o) => o.text)));
  await context.close();
}

// --- Ctrl+C after one role section, in 24-bit colour; an upload answered
// with a redirect; a new run on the same page ---
{
  const downloads = downloadFolder();
  const { page, context } = await open(fastSettings + "palette = off\nupload_url = /redirect\n", downloads);
  // Initials beyond ASCII: the file's name is CP437 (90h), the download's its glyph.
  await typeFirstSection(page, "\u00c9X");
  // Back in the role menu once the section is written.
  await waitKept(page, oneSection);
  await waitFor(page, "Exit Generator");
  await ctrlC(page);
  const code = await page.evaluate(() => window.jixgen.done);
  check(code === 255, "Ctrl+C ends the run with 255", `exit ${code}`);
  const files = await waitDownload(downloads);
  check(files.length === 1 && files[0] === "\u00c9X-JIX.APP" &&
        fs.readFileSync(path.join(downloads, files[0])).equals(oneSection),
        "after Ctrl+C the file offered as \u00c9X-JIX.APP holds the header and the one section", files.join(", "));
  const words = await page.evaluate(() => document.getElementById("download").textContent);
  check(words.startsWith("\u00c9X-JIX.APP holds 1 of your sections: the run was stopped."),
        "the page says the run was stopped and how many sections the file holds", words);
  // Only a 2xx to the upload itself counts: the redirect is not followed.
  await waitText(page, "upload", /did not reach/, 10);
  const upload = await page.evaluate(() => document.getElementById("upload").textContent);
  check(/did not reach the group \(the group's server answered with a redirect/.test(upload) &&
        !requested.includes("GET /landing") && uploads.filter((u) => u.path === "/redirect").length === 1,
        "an upload answered with a redirect did not arrive, and the redirect is not followed",
        `${upload} / ${requested.filter((r) => /redirect|landing/.test(r)).join(", ")}`);
  // Start again: a new run with a reference of its own, on the same page.
  const first = await page.evaluate(() => window.jixgen.ref);
  await page.click("#again");
  await page.waitForFunction((old) => window.jixgen.ref !== old, {}, first);
  await waitFor(page, "Application Generator v2.0 / Coded by Vorlen");
  const fresh = await page.evaluate(() => ({ download: document.getElementById("download").hidden,
                                             again: document.getElementById("again").hidden }));
  check(fresh.download && fresh.again, "a new run clears the last one's words", JSON.stringify(fresh));
  await type(page, ["x", "wait:File will be created in current directory.", "QX", press("Enter")]);
  await sameScreen(page, toDetails, "the details form of the run started again");
  await ctrlC(page);
  check((await page.evaluate(() => window.jixgen.done)) === 255, "the new run ends with Ctrl+C too");
  await context.close();
}

// --- two tabs: each run keeps its own copy, and a run going on in another
// tab is neither offered nor forgotten ---
{
  const downloads = downloadFolder();
  const tabA = await open(fastSettings, downloads);
  check(Object.keys(await keptFiles(tabA.page)).length === 0, "a fresh browser keeps no file");
  check((await offered(tabA.page)).hidden, "a fresh browser offers no file");
  await typeFirstSection(tabA.page, "QX");
  const keptA = await waitKept(tabA.page, oneSection);
  const refA = await tabA.page.evaluate(() => window.jixgen.ref);
  // B opens while A's run goes on: nothing of A's is offered.
  const tabB = await open(fastSettings, downloads, { context: tabA.context });
  const offerB = await offered(tabB.page);
  check(offerB.hidden && offerB.all.length === 0, "a tab does not offer the copy of a run going on in another",
        JSON.stringify(offerB.all.map((o) => o.text)));
  await typeFirstSection(tabB.page, "QY");
  await waitKept(tabB.page, oneSection);
  const refB = await tabB.page.evaluate(() => window.jixgen.ref);
  const both = await keptFiles(tabB.page);
  check(keptA && refA !== refB && both[refA]?.name === "QX-JIX.APP" && both[refB]?.name === "QY-JIX.APP",
        "two tabs keep a copy each", JSON.stringify(Object.keys(both)));
  // A goes away mid-run (as a crash would): a new tab offers A's, not B's.
  await tabA.page.close({ runBeforeUnload: false });
  const tabC = await open(fastSettings, downloads, { context: tabA.context });
  await waitFor(tabC.page, "Application Generator v2.0 / Coded by Vorlen");
  const offerC = await offered(tabC.page);
  check(!offerC.hidden && offerC.all.length === 1 && offerC.all[0].ref === refA &&
        /answers you finished in a run that did not end/.test(offerC.all[0].text) &&
        offerC.all[0].name === "QX-JIX.APP" && offerC.all[0].bytes.equals(oneSection),
        "the copy of a run that went away is offered, the one going on is not",
        JSON.stringify(offerC.all.map((o) => [o.ref, o.text])));
  await tabC.page.screenshot({ path: path.join(outDir, "reopened.png") });
  check(downloaded(downloads).length === 0, "the offer starts no download by itself",
        downloaded(downloads).join(", "));
  await tabC.page.click("#kept button");
  await tabC.page.waitForFunction(() => document.getElementById("kept").hidden);
  const left = await keptFiles(tabC.page);
  check(!(refA in left) && left[refB]?.bytes.equals(oneSection), "Forget it removes that copy and no other",
        JSON.stringify(Object.keys(left)));
  await tabA.context.close();
}

// --- the upload's waits: an attempt with no answer is given up and tried
// again; a server on another origin that sends no CORS headers refuses the
// page, and the page says so; an address that is not http: or https: (a
// data: URL "answers" from the browser itself) is a settings error, and
// nothing counts as sent ---
for (const [where, expect] of [["/hang", /QX-JIX\.APP reached the group\./],
                               [`http://127.0.0.1:${foreign.address().port}/upload`, /refused this page/],
                               ["data:text/plain,taken", /Settings error: upload_url/]]) {
  const downloads = downloadFolder();
  const { page, context } = await open(`${fastSettings}upload_url = ${where}\n`, downloads,
                                       { timing: { timeoutMs: 1500, firstDelayMs: 200 } });
  await typeFirstSection(page, "QX");
  await waitKept(page, oneSection);
  await waitFor(page, "Exit Generator");
  await ctrlC(page);
  await page.evaluate(() => window.jixgen.done);
  const said = await waitText(page, "upload", expect);
  const upload = await page.evaluate(() => document.getElementById("upload").textContent);
  if (where === "/hang") {
    const tries = uploads.filter((u) => u.path === "/hang");
    const ref = await page.evaluate(() => window.jixgen.ref);
    check(said && tries.length === 2 && tries.every((u) => u.body.includes(`\r\n\r\n${ref}\r\n`)),
          "an upload with no answer is given up and tried again with the same reference",
          `${upload} (${tries.length} tries)`);
  } else if (where.startsWith("data:")) {
    await new Promise((r) => setTimeout(r, 300));  // a send that went on would say so by now
    const after = await page.evaluate(() => document.getElementById("upload").textContent);
    check(said && after === upload && /\(it is data:\), so QX-JIX\.APP was not sent/.test(upload) &&
          !/reached the group/.test(upload),
          "a data: upload_url is a settings error, and the file does not count as sent", upload);
  } else {
    check(said && !upload.includes("Failed to fetch"), "a CORS refusal is named as the server refusing the page",
          upload);
  }
  await context.close();
}

// --- a run-time error report: a folder where the file would go ---
{
  const downloads = downloadFolder();
  const { page, context } = await open(fastSettings, downloads,
                                       { beforeRun: (FS, folder) => FS.mkdir(`${folder}/QX-JIX.APP`) });
  await waitFor(page, "Application Generator v2.0 / Coded by Vorlen");
  await type(page, ["x", "wait:File will be created in current directory.", "QX", press("Enter")]);
  const code = await page.evaluate(() => window.jixgen.done);
  const shown = await page.evaluate(() => ({ hidden: document.getElementById("report").hidden,
                                             text: document.getElementById("report").textContent }));
  check(code === 5 && !shown.hidden && shown.text === "jixgen: QX-JIX.APP in /jixgen: Is a directory\n",
        "a folder at the file's name: exit 5 and the report below the screen", `exit ${code}: ${shown.text}`);
  check(/^Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\.$/.test((await screenText(page))[0].trimEnd()),
        "the terminal shows the run-time error line", (await screenText(page)).join("\n"));
  check(Object.keys(await keptFiles(page)).length === 0 && downloaded(downloads).length === 0,
        "no file is kept or handed over");
  await context.close();
}

// --- a bad settings file stops before the screen ---
{
  const downloads = downloadFolder();
  // Fetched from the file the block's data-src names, here.
  const { page, context } = await open("# the board\nboard_colour = red\n", downloads, { fetch: true });
  const code = await page.evaluate(() => window.jixgen.done);
  const report = await page.evaluate(() => document.getElementById("report").textContent);
  check(code === 1 && report === 'jixgen.conf:2: unknown key "board_colour"\n' &&
        requested.includes("GET /jixgen.conf"),
        "a bad settings file fetched by data-src shows its file:line fault", `exit ${code}: ${report}`);
  // Other windows: the screen still fits, in whole pixels.
  for (const [width, height] of [[1920, 1080], [800, 600], [1366, 700]]) {
    await page.setViewport({ width, height });
    await new Promise((r) => setTimeout(r, 200));
    const fit = await page.evaluate(() => {
      const r = document.querySelector(".xterm-screen").getBoundingClientRect();
      return { cell: [r.width / 80, r.height / 25], right: r.right, bottom: r.bottom };
    });
    check(fit.cell.every(Number.isInteger) && fit.right <= width && fit.bottom <= height,
          `the screen fits ${width}x${height} in whole-pixel cells`, JSON.stringify(fit));
  }
  // Full screen takes the keyboard where the browser can lock it, and then
  // needs no second delete-word key.
  await page.click("#fullscreen");
  await waitText(page, "fullscreen", /^Leave full screen$/, 5);
  await new Promise((r) => setTimeout(r, 200));  // the keyboard lock's answer
  const full = await page.evaluate(() => ({ full: document.fullscreenElement !== null, lock: "keyboard" in navigator,
                                            label: document.getElementById("fullscreen").textContent,
                                            note: document.getElementById("keys-note").hidden }));
  check(full.full && full.label === "Leave full screen" && full.note === full.lock,
        "the full screen button enters full screen", JSON.stringify(full));
  await page.click("#fullscreen");
  check(await waitText(page, "fullscreen", /^Full screen$/, 5) &&
        await page.evaluate(() => document.fullscreenElement === null), "and leaves it again");
  await context.close();
}

async function freePort() {
  const probe = net.createServer();
  await new Promise((resolve) => probe.listen(0, "127.0.0.1", resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

async function listening(port, seconds = 10) {
  const until = Date.now() + seconds * 1000;
  while (Date.now() < until) {
    const ok = await new Promise((resolve) => {
      const socket = net.connect(port, "127.0.0.1", () => { socket.end(); resolve(true); });
      socket.on("error", () => resolve(false));
    });
    if (ok) return true;
    await new Promise((r) => setTimeout(r, 50));
  }
  return false;
}

// The page built with its settings (build-web.sh --conf) served by Debian's
// nginx with the server block of docs/web.md (gzip_static, so the browser
// gets index.html.gz); uploads go by WebDAV PUT, as the guide sets it up,
// into an inbox laid out as a maildir (new/REF/INITIALS-JIX.APP), through a
// proxy that answers the first two PUTs with 503. As root nginx's workers
// are www-data, as on a server, and a staff account that is not root (in
// the inbox's group only) lists what arrived. A phone (iPhone 13
// emulation, touch) answers the worked example with taps on the on-screen
// keys and its own text input.
async function phoneThroughNginx() {
  const nginxProgram = "/usr/sbin/nginx";
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "jixgen-nginx-"));
  fs.chmodSync(dir, 0o755);
  const root = process.getuid && process.getuid() === 0;
  // The staff's group: a number of its own, which no account here has.
  const staffGroup = 64917;
  const webUser = root ? Number(execFileSync("id", ["-u", "www-data"]).toString()) : null;
  const siteDir = path.join(dir, "www", "jixgen"), srv = path.join(dir, "srv", "jixgen");
  const inbox = path.join(srv, "inbox");
  fs.cpSync(deployedDir, siteDir, { recursive: true });
  const guide = fs.readFileSync(webGuide, "utf8");
  // The folders as the guide makes them: the web server's, in the staff's
  // group, set-group-ID.
  const made = guide.match(/^install -d -o www-data -g jixstaff -m 2770 (.*)$/m);
  check(made, "docs/web.md makes the inbox's folders for the web server");
  for (const folder of made ? made[1].split(/\s+/) : []) {
    const at = folder.replace(/^\/srv\/jixgen/, srv);
    fs.mkdirSync(at, { recursive: true });
    if (root) fs.chownSync(at, webUser, staffGroup);
    fs.chmodSync(at, 0o2770);
  }
  const server = guide.match(/```nginx\n(server \{[\s\S]*?\n\})\n```/);
  check(server, "docs/web.md has the nginx server block");
  const port = await freePort();
  const block = server[1].replace(/listen 443 ssl http2;/, `listen 127.0.0.1:${port};`)
    .replace(/^ *server_name .*\n/m, "").replace("root /srv/www/board;", `root ${path.join(dir, "www")};`)
    .replaceAll("/srv/jixgen/", `${srv}/`);
  fs.writeFileSync(path.join(dir, "nginx.conf"), `
daemon off;
worker_processes 1;
pid ${dir}/nginx.pid;
error_log ${dir}/error.log;
${root ? "user www-data;" : ""}
events { worker_connections 64; }
http {
  access_log ${dir}/access.log;
  client_body_temp_path ${dir}/body;
  proxy_temp_path ${dir}/proxy;
  fastcgi_temp_path ${dir}/fastcgi;
  uwsgi_temp_path ${dir}/uwsgi;
  scgi_temp_path ${dir}/scgi;
  default_type application/octet-stream;
${block}
}
`);
  // The umask the guide gives nginx's service, so that the folders it makes
  // for the uploads are the group's to write (to take and to tidy).
  const umask = guide.match(/^UMask=(0[0-7]{3})$/m);
  check(umask, "docs/web.md gives nginx a umask");
  const nginx = spawn("sh", ["-c", `umask ${umask ? umask[1] : "0022"} && exec "$0" "$@"`, nginxProgram, "-p", dir,
                             "-e", path.join(dir, "error.log"), "-c", path.join(dir, "nginx.conf")],
                      { stdio: "inherit" });
  if (!(await listening(port))) {
    check(false, "nginx serves the page", fs.readFileSync(path.join(dir, "error.log"), "utf8"));
    nginx.kill();
    return;
  }
  const puts = [], proxied = [];
  const proxy = http.createServer((request, response) => {
    proxied.push(`${request.method} ${request.url}`);
    if (request.method === "PUT") {
      puts.push(request.url);
      if (puts.length <= 2) {
        request.resume();
        return request.on("end", () => response.writeHead(503).end());
      }
    }
    const onward = http.request({ host: "127.0.0.1", port, method: request.method, path: request.url,
                                  headers: request.headers }, (answer) => {
      response.writeHead(answer.statusCode, answer.headers);
      answer.pipe(response);
    });
    onward.on("error", () => response.writeHead(502).end());
    request.pipe(onward);
  });
  await new Promise((resolve) => proxy.listen(0, "127.0.0.1", resolve));

  const downloads = downloadFolder();
  const context = await browser.createBrowserContext({ downloadBehavior: { policy: "allow", downloadPath: downloads } });
  const page = await context.newPage();
  page.on("pageerror", (e) => check(false, "no error in the page", e.message));
  page.on("dialog", (d) => d.accept());
  await page.emulate(KnownDevices["iPhone 13"]);
  const cdp = await page.createCDPSession();
  await cdp.send("Network.enable");
  let transferred = 0;
  const encodings = {};
  cdp.on("Network.loadingFinished", (e) => { transferred += e.encodedDataLength; });
  cdp.on("Network.responseReceived", (e) => {
    const name = path.basename(new URL(e.response.url).pathname.replace(/\/$/, "/index.html"));
    const headers = Object.fromEntries(Object.entries(e.response.headers).map(([k, v]) => [k.toLowerCase(), v]));
    encodings[name] = headers["content-encoding"] || "";
  });
  await page.goto(`http://127.0.0.1:${proxy.address().port}/jixgen/`);
  await page.waitForFunction(() => window.jixgen?.ref);
  await waitFor(page, "Application Generator v2.0 / Coded by Vorlen");
  const [firstWrite, titleDrawn] = await page.evaluate(() => ["jixgen-first-write", "jixgen-title-drawn"]
    .map((name) => performance.getEntriesByName(name)[0]?.startTime));
  console.log(`figure: through nginx (gzip_static): ${transferred} bytes over the wire, first write ` +
              `${firstWrite?.toFixed(0)} ms, title drawn ${titleDrawn?.toFixed(0)} ms`);
  // index.html too comes from its .gz: the settings the upload below needs
  // are in that copy.
  const compressed = Object.entries(encodings).filter(([, e]) => e === "gzip").map(([n]) => n);
  check(compressed.length >= 8 && compressed.includes("index.html") && !proxied.some((r) => r.includes("jixgen.conf")),
        "nginx sends the precompressed files, index.html's too, and the page asks for no jixgen.conf",
        `${JSON.stringify(encodings)} ${proxied.join(", ")}`);
  const layoutNow = () => page.evaluate(() => {
    const r = document.querySelector(".xterm-screen").getBoundingClientRect();
    const keys = document.getElementById("keys");
    return { width: r.width, bottom: r.bottom, keys: !keys.hidden, keysBottom: keys.getBoundingClientRect().bottom,
             landscapeNote: !document.getElementById("landscape").hidden, window: [innerWidth, innerHeight] };
  });
  const portrait = await layoutNow();
  check(portrait.keys && portrait.landscapeNote && portrait.width <= 390,
        "a phone upright gets the on-screen keys and the note that landscape reads best", JSON.stringify(portrait));
  await page.screenshot({ path: path.join(outDir, "phone-390x844.png") });
  await page.emulate(KnownDevices["iPhone 13 landscape"]);
  await new Promise((r) => setTimeout(r, 300));
  const wide = await layoutNow();
  check(wide.keys && !wide.landscapeNote && wide.width >= 0.9 * wide.window[0] && wide.keysBottom <= wide.window[1] + 1,
        "a phone on its side: the screen takes the whole width, the keys stay in sight", JSON.stringify(wide));
  await typeFirstSection(page, "QX", tap);
  await page.screenshot({ path: path.join(outDir, "phone-844x390.png") });
  await tap(page, restOfWorkedExample);
  const code = await page.evaluate(() => window.jixgen.done);
  const files = await waitDownload(downloads);
  check(code === 0 && files.length === 1 && fs.readFileSync(path.join(downloads, files[0])).equals(golden),
        "taps on a phone give the golden worked example", `exit ${code}: ${files.join(", ")}`);
  const arrived = await waitText(page, "upload", /QX-JIX\.APP reached the group\./, 20);
  const ref = await page.evaluate(() => window.jixgen.ref);
  const folders = fs.readdirSync(path.join(inbox, "new"));
  const inFolder = folders.length === 1 ? fs.readdirSync(path.join(inbox, "new", folders[0])) : [];
  const target = `/dav/inbox/new/${ref}/QX-JIX.APP`;
  check(arrived && puts.length === 3 && puts.every((u) => u === target) && folders.length === 1 &&
        folders[0] === ref && inFolder.join() === "QX-JIX.APP" &&
        fs.readFileSync(path.join(inbox, "new", ref, "QX-JIX.APP")).equals(golden),
        "the PUT refused twice arrives once, byte for byte, in new/REF/QX-JIX.APP",
        `${puts.join(", ")} / ${folders.join(", ")} / ${inFolder.join(", ")} / ` +
        await page.evaluate(() => document.getElementById("upload").textContent));
  // The staff's reader lists it as it lists the terminal's runs: as root,
  // and as a staff account that is not root, which only the group lets in.
  const listed = execFileSync(inboxReader, [`--inbox=${inbox}`, "list"]).toString();
  const row = new RegExp(`^${ref.replace(/\./g, "\\.")} .* QX .*Nightjar .* finished$`, "m");
  check(row.test(listed), "jixgen-inbox lists the uploaded run", listed);
  if (root) {
    const file = fs.statSync(path.join(inbox, "new", ref, "QX-JIX.APP"));
    const folder = fs.statSync(path.join(inbox, "new", ref));
    check(file.gid === staffGroup && (file.mode & 0o7777) === 0o660 && folder.gid === staffGroup &&
          (folder.mode & 0o7777) === 0o2770,
          "the upload is the staff group's to read (-rw-rw----, its folder drwxrws---)",
          `file ${file.gid} ${(file.mode & 0o7777).toString(8)}, folder ${folder.gid} ${(folder.mode & 0o7777).toString(8)}`);
    const reader = path.join(dir, "jixgen-inbox");
    fs.copyFileSync(inboxReader, reader);
    fs.chmodSync(reader, 0o755);
    const asStaff = (group) => spawnSync("setpriv", [`--reuid=65534`, `--regid=${group}`, "--clear-groups", "--",
                                                    reader, `--inbox=${inbox}`, "list"], { encoding: "utf8" });
    const staff = asStaff(staffGroup), outsider = asStaff(65534);
    check(staff.status === 0 && row.test(staff.stdout) && staff.stderr === "",
          "a staff account that is not root lists the upload", `${staff.status}: ${staff.stdout}${staff.stderr}`);
    check(!row.test(outsider.stdout),
          "an account outside the staff's group reads nothing", `${outsider.status}: ${outsider.stdout}`);
  } else {
    console.log("not root: the staff group's access to uploads is not tried");
  }
  await context.close();
  proxy.close();
  nginx.kill();
  await new Promise((resolve) => nginx.once("exit", resolve));
  fs.rmSync(dir, { recursive: true, force: true });
}

// --- a phone, on the page as nginx serves it, uploading by WebDAV PUT ---
await phoneThroughNginx();

// --- figures, at the original pace ---
{
  const downloads = downloadFolder();
  const { page, context } = await open(board, downloads);
  await page.waitForFunction(() => performance.getEntriesByName("jixgen-title-drawn").length > 0);
  const [firstWrite, titleDrawn] = await page.evaluate(() => ["jixgen-first-write", "jixgen-title-drawn"]
    .map((name) => performance.getEntriesByName(name)[0].startTime));
  await waitFor(page, "Application Generator v2.0 / Coded by Vorlen", 60);
  await type(page, ["x", "wait:File will be created in current directory.", "QX"]);
  await page.evaluate(() => {
    window.lastWrite = 0;
    window.writes = 0;
    window.jixgen.terminal.onWriteParsed(() => { window.lastWrite = performance.now(); window.writes++; });
  });
  const start = await page.evaluate(() => performance.now());
  await page.keyboard.press("Enter");
  await waitFor(page, "Alias:", 30);
  await new Promise((r) => setTimeout(r, 3000));  // the fade in ends and the screen rests
  const change = (await page.evaluate(() => window.lastWrite)) - start;
  const writes = await page.evaluate(() => window.writes);
  const deployed = fs.readdirSync(webDir);
  const size = (name) => fs.statSync(path.join(webDir, name)).size;
  const named = (pattern) => deployed.find((n) => pattern.test(n));
  const total = (suffix) => deployed.filter((n) => !/\.(gz|br)$/.test(n))
    .reduce((sum, n) => sum + size(n + suffix), 0);
  console.log(`figure: page load to the first write ${firstWrite.toFixed(0)} ms, to the title drawn ` +
              `${titleDrawn.toFixed(0)} ms`);
  console.log(`figure: jixgen.wasm ${size(named(/^jixgen\.[0-9a-f]+\.wasm$/))} bytes, jixgen.js ` +
              `${size(named(/^jixgen\.[0-9a-f]+\.js$/))} bytes (xterm.js ${size(named(/^xterm\.[0-9a-f]+\.js$/))} bytes)`);
  console.log(`figure: the page's files ${total("")} bytes, ${total(".gz")} with gzip, ${total(".br")} with brotli`);
  console.log(`figure: screen change (initials to details form) ${(change / 1000).toFixed(2)} s in the browser,` +
              " 2.24 s nominal");
  // Its 128 fade steps are shown as steps, not merged into a few frames
  // (the time they take is the figure above).
  console.log(`figure: the screen change drawn in ${writes} writes`);
  check(writes >= 32, "the screen change keeps its pauses", `${writes} writes`);
  await context.close();
}

// The default build carries an empty settings block, in index.html and its
// compressed copies alike, and no page that did not ask fetched jixgen.conf.
const defaultPage = [fs.readFileSync(path.join(webDir, "index.html")),
                     zlib.gunzipSync(fs.readFileSync(path.join(webDir, "index.html.gz"))),
                     zlib.brotliDecompressSync(fs.readFileSync(path.join(webDir, "index.html.br")))];
check(defaultPage.every((page) => page.toString("utf8").includes(emptyBlock)) && unasked.length === 0,
      "the default page has an empty settings block and asks for no jixgen.conf", unasked.join(", "));
const deployedConfText = fs.readFileSync(deployedConf, "utf8");
check(zlib.gunzipSync(fs.readFileSync(path.join(deployedDir, "index.html.gz"))).toString("utf8")
  .includes(`<script type="text/plain" id="jixgen-conf">\n${deployedConfText}</script>`),
      "build-web.sh --conf writes the settings into index.html.gz as into index.html");

await browser.close();
server.close();
foreign.close();
fs.rmSync(profile, { recursive: true, force: true });
console.log(`browser: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);

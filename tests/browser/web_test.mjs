// The web page in headless Chromium, typed at with real key events: the
// worked example's file byte for byte, its screens against the headless
// host's, the screenshots of the title, the details form and the role menu
// and the colours in them, Ctrl+C after one role section, the copy kept in
// the browser and offered again after a reload mid-way, a run-time error
// report, a bad settings file, and the figures (first frame, sizes, a
// screen change's wall time).
//
//   node web_test.mjs WEB_DIR GOLDEN_FILE HEADLESS_SCREEN OUT_DIR
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import puppeteer from "puppeteer-core";

const [webDir, goldenFile, headlessScreen, outDir] = process.argv.slice(2);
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

// --- a static server on loopback; jixgen.conf and the upload are the test's ---
let settings = null;
const uploads = [];
const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".css": "text/css",
                ".ttf": "font/ttf" };
const server = http.createServer((request, response) => {
  const url = new URL(request.url, "http://localhost");
  if (request.method === "POST" && url.pathname === "/upload") {
    const chunks = [];
    request.on("data", (c) => chunks.push(c));
    request.on("end", () => {
      uploads.push({ type: request.headers["content-type"] || "", body: Buffer.concat(chunks) });
      response.writeHead(200).end("ok");
    });
    return;
  }
  if (url.pathname === "/jixgen.conf") {
    if (settings === null) return response.writeHead(404).end();
    return response.writeHead(200, { "content-type": "text/plain" }).end(settings);
  }
  const file = path.join(webDir, path.normalize(url.pathname === "/" ? "/index.html" : url.pathname));
  fs.readFile(file, (error, data) => {
    if (error) return response.writeHead(404).end();
    response.writeHead(200, { "content-type": types[path.extname(file)] || "application/octet-stream" }).end(data);
  });
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const site = `http://127.0.0.1:${server.address().port}/`;

const profile = fs.mkdtempSync(path.join(os.tmpdir(), "jixgen-chromium-"));
const args = ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update",
              "--disable-sync"];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium", headless: true, args, userDataDir: profile,
});

// --- keys: what page.keyboard presses, and the bytes xterm.js sends for them ---
const named = { Enter: "\r", ArrowUp: "\x1b[A", ArrowDown: "\x1b[B", ArrowLeft: "\x1b[D", Backspace: "\x7f",
                Delete: "\x1b[3~", Home: "\x1b[H", End: "\x1b[F" };
const press = (key, times = 1) => ({ key, times });

// The worked example, with a few editing keys on the way.
const toDetails = ["x", "QX", press("Enter")];
const details = [
  "Nightjaz", press("Backspace"), "r", press("Enter"),
  "Pat Examplee", press("ArrowLeft"), press("Delete"), press("Enter"),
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
    } else {
      for (let i = 0; i < s.times; i++) await page.keyboard.press(s.key, { delay: 15 });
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
// and working folder before the run starts.
async function open(conf, downloads, beforeRun = null) {
  settings = conf;
  fs.writeFileSync(path.join(outDir, "jixgen.conf"), conf || "");
  const context = await browser.createBrowserContext({ downloadBehavior: { policy: "allow", downloadPath: downloads } });
  const page = await context.newPage();
  page.on("pageerror", (e) => check(false, "no error in the page", e.message));
  page.on("dialog", (d) => d.accept());  // leaving a run asks first
  if (beforeRun) {
    await page.evaluateOnNewDocument(`window.jixgenBeforeRun = ${beforeRun.toString()};`);
  }
  await page.setViewport({ width: 1024, height: 768 });
  await page.goto(site);
  await page.waitForFunction(() => window.jixgen !== undefined);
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

// The copy the page keeps in the browser's storage.
async function keptFile(page) {
  const kept = await page.evaluate(() => JSON.parse(localStorage.getItem(`jixgen-application:${location.pathname}`)));
  return kept && { name: kept.name, bytes: Buffer.from(kept.data, "base64"), handedOver: kept.handedOver };
}

async function waitKept(page, bytes, seconds = 20) {
  const until = Date.now() + seconds * 1000;
  let kept;
  do {
    kept = await keptFile(page);
    if (kept && kept.bytes.equals(bytes)) return kept;
    await new Promise((r) => setTimeout(r, 25));
  } while (Date.now() < until);
  check(false, "the browser keeps the file as written", kept && kept.bytes.toString("latin1"));
  return null;
}

// What the page offers below the screen from the last run here: its words,
// and the name and bytes of its link.
async function offered(page) {
  const offer = await page.evaluate(async () => {
    const kept = document.getElementById("kept");
    const link = kept.querySelector("a");
    const bytes = link && new Uint8Array(await (await fetch(link.href)).arrayBuffer());
    return { hidden: kept.hidden, text: kept.textContent, name: link?.download, bytes: bytes && Array.from(bytes) };
  });
  return { ...offer, bytes: Buffer.from(offer.bytes || []) };
}

// The worked example up to the end of its first role section.
async function typeFirstSection(page, initials) {
  await waitFor(page, "Application Generator v2.0 / Coded by Vorlen");
  await type(page, ["x", "wait:File will be created in current directory.", initials, press("Enter"), ...details]);
  for (let i = 0; i < hardware.length; i++) {
    await waitFor(page, hardwarePrompts[i]);
    await type(page, hardware[i]);
  }
  await waitFor(page, "Exit Generator");
  await type(page, ansiArtist);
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
  await waitFor(page, "Application Generator v2.0 / Coded by Vorlen");
  await page.screenshot({ path: path.join(outDir, "title.png") });
  await type(page, ["x", "wait:File will be created in current directory.", "QX", press("Enter")]);
  await sameScreen(page, toDetails, "the details form");
  await type(page, details.slice(0, 5));
  await waitFor(page, "Pat Example");
  await page.screenshot({ path: path.join(outDir, "details.png") });
  await type(page, details.slice(5));
  for (let i = 0; i < hardware.length; i++) {
    await waitFor(page, hardwarePrompts[i]);
    await type(page, hardware[i]);
  }
  await waitFor(page, "Exit Generator");
  await sameScreen(page, [...toDetails, ...details, ...hardware.flat()], "the role menu");
  await page.screenshot({ path: path.join(outDir, "role_menu.png") });
  // The menu's grey, its red bar, the skull's light red and the black around: VGA colours exact.
  const menu = await screenText(page);
  const barRow = menu.findIndex((line) => line.includes("ANSi Artist"));
  const barBlank = [menu[barRow].indexOf("ANSi Artist"), barRow + 1];  // the blank before the name
  const colours = [];
  for (const [column, row] of [[5, 11], barBlank, [52, 7], [1, 1]]) colours.push(await cellColour(page, column, row));
  check(colours.join(" ") === "aaaaaa aa0000 ff5555 000000", "the VGA colours are exact", colours.join(" "));
  await type(page, [...ansiArtist, press("ArrowDown", 3), press("Enter"), "wait:Hit Space Bar on what", " ",
                    press("ArrowDown"), " ", press("Enter"), press("ArrowDown", 4), press("Enter"),
                    "Samples on request.", press("Enter"), press("Enter"), "q"]);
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
  check(await page.evaluate(() => document.querySelector("#download a")?.download === "QX-JIX.APP"),
        "a link to the file stays below the screen");
  const kept = await keptFile(page);
  check(kept && kept.name === "QX-JIX.APP" && kept.bytes.equals(golden) && kept.handedOver,
        "the browser keeps the whole file, marked as handed over, after the run");
  await page.waitForFunction(() => /reached the group/.test(document.getElementById("upload").textContent),
                             { timeout: 10000 }).catch(() => {});
  check(uploads.length === 1 && uploads[0].type.startsWith("multipart/form-data") &&
        uploads[0].body.includes(golden) && uploads[0].body.includes('filename="QX-JIX.APP"'),
        "upload_url gets the file as multipart/form-data");
  check(await page.evaluate(() => document.getElementById("upload").textContent.includes("reached the group")),
        "the page says the file reached the group");
  await page.reload();
  await page.waitForFunction(() => window.jixgen !== undefined);
  const offer = await offered(page);
  check(!offer.hidden && /application file of your last run here/.test(offer.text) && offer.name === "QX-JIX.APP" &&
        offer.bytes.equals(golden), "the reopened page offers the file of the run that ended", offer.text);
  await context.close();
}

// --- Ctrl+C after one role section, in 24-bit colour ---
{
  const downloads = downloadFolder();
  const { page, context } = await open(fastSettings + "palette = off\n", downloads);
  // Initials beyond ASCII: the file's name is CP437 (90h), the download's its glyph.
  await typeFirstSection(page, "\u00c9X");
  // Back in the role menu once the section is written.
  await waitKept(page, oneSection);
  await waitFor(page, "Exit Generator");
  await page.keyboard.down("Control");
  await page.keyboard.press("c");
  await page.keyboard.up("Control");
  const code = await page.evaluate(() => window.jixgen.done);
  check(code === 255, "Ctrl+C ends the run with 255", `exit ${code}`);
  const files = await waitDownload(downloads);
  check(files.length === 1 && files[0] === "\u00c9X-JIX.APP" &&
        fs.readFileSync(path.join(downloads, files[0])).equals(oneSection),
        "after Ctrl+C the file offered as \u00c9X-JIX.APP holds the header and the one section", files.join(", "));
  await context.close();
}

// --- a reload after one role section: the page offers what was finished ---
{
  const downloads = downloadFolder();
  const { page, context } = await open(fastSettings, downloads);
  check((await keptFile(page)) === null, "a fresh browser keeps no file");
  check(await page.evaluate(() => document.getElementById("kept").hidden), "a fresh browser offers no file");
  await typeFirstSection(page, "QX");
  await waitKept(page, oneSection);
  await page.reload();
  await page.waitForFunction(() => window.jixgen !== undefined);
  const offer = await offered(page);
  check(!offer.hidden && /answers you finished last time/.test(offer.text) && offer.name === "QX-JIX.APP" &&
        offer.bytes.equals(oneSection),
        "the reopened page offers the header and the one section as QX-JIX.APP", JSON.stringify(offer.text));
  await waitFor(page, "Application Generator v2.0 / Coded by Vorlen");
  await page.screenshot({ path: path.join(outDir, "reopened.png") });
  check(downloaded(downloads).length === 0, "the offer starts no download by itself",
        downloaded(downloads).join(", "));
  const kept = await keptFile(page);
  check(kept && kept.bytes.equals(oneSection) && !kept.handedOver, "the copy stays kept while the new run writes nothing");
  // The new run's first section takes its place; the link in the page still gives the old one.
  await typeFirstSection(page, "QY");
  const replaced = await waitKept(page, oneSection);
  const stale = await offered(page);
  check(replaced?.name === "QY-JIX.APP" && /taken its place/.test(stale.text) && stale.name === "QX-JIX.APP" &&
        stale.bytes.equals(oneSection), "the next run's first section replaces the copy kept",
        JSON.stringify([replaced?.name, stale.text]));
  await context.close();
}

// --- a run-time error report: a folder where the file would go ---
{
  const downloads = downloadFolder();
  const { page, context } = await open(fastSettings, downloads, (FS, folder) => FS.mkdir(`${folder}/QX-JIX.APP`));
  await waitFor(page, "Application Generator v2.0 / Coded by Vorlen");
  await type(page, ["x", "wait:File will be created in current directory.", "QX", press("Enter")]);
  const code = await page.evaluate(() => window.jixgen.done);
  const shown = await page.evaluate(() => ({ hidden: document.getElementById("report").hidden,
                                             text: document.getElementById("report").textContent }));
  check(code === 5 && !shown.hidden && shown.text === "jixgen: QX-JIX.APP in /jixgen: Is a directory\n",
        "a folder at the file's name: exit 5 and the report below the screen", `exit ${code}: ${shown.text}`);
  check(/^Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\.$/.test((await screenText(page))[0].trimEnd()),
        "the terminal shows the run-time error line", (await screenText(page)).join("\n"));
  check((await keptFile(page)) === null && downloaded(downloads).length === 0, "no file is kept or handed over");
  await context.close();
}

// --- a bad settings file stops before the screen ---
{
  const downloads = downloadFolder();
  const { page, context } = await open("# the board\nboard_colour = red\n", downloads);
  const code = await page.evaluate(() => window.jixgen.done);
  const report = await page.evaluate(() => document.getElementById("report").textContent);
  check(code === 1 && report === 'jixgen.conf:2: unknown key "board_colour"\n',
        "a bad settings file shows its file:line fault", `exit ${code}: ${report}`);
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
  await context.close();
}

// --- figures, at the original pace ---
{
  const downloads = downloadFolder();
  const { page, context } = await open(board, downloads);
  await page.waitForFunction(() => performance.getEntriesByName("jixgen-first-frame").length > 0);
  const firstFrame = await page.evaluate(() => performance.getEntriesByName("jixgen-first-frame")[0].startTime);
  await waitFor(page, "Application Generator v2.0 / Coded by Vorlen", 60);
  await type(page, ["x", "wait:File will be created in current directory.", "QX"]);
  await page.evaluate(() => {
    window.lastWrite = 0;
    window.jixgen.terminal.onWriteParsed(() => { window.lastWrite = performance.now(); });
  });
  const start = await page.evaluate(() => performance.now());
  await page.keyboard.press("Enter");
  await waitFor(page, "Alias:", 30);
  await new Promise((r) => setTimeout(r, 3000));  // the fade in ends and the screen rests
  const change = (await page.evaluate(() => window.lastWrite)) - start;
  const size = (name) => fs.statSync(path.join(webDir, name)).size;
  console.log(`figure: page load to first frame ${firstFrame.toFixed(0)} ms`);
  console.log(`figure: jixgen.wasm ${size("jixgen.wasm")} bytes, jixgen.js ${size("jixgen.js")} bytes` +
              ` (xterm.js ${size("xterm.js")} bytes)`);
  console.log(`figure: screen change (initials to details form) ${(change / 1000).toFixed(2)} s in the browser,` +
              " 2.24 s nominal");
  check(change > 1000, "the screen change keeps its pauses", `${change} ms`);
  await context.close();
}

await browser.close();
server.close();
fs.rmSync(profile, { recursive: true, force: true });
console.log(`browser: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);

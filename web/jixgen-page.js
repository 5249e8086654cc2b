// The page around the program: an xterm.js terminal for the browser host
// (src/host/browser), the settings (a block in index.html, or jixgen.conf
// beside this page), on-screen keys for phones, full screen with the
// keyboard, a live region saying where the focus is, the application file
// kept in the browser as it is written, handed over and sent to the group
// when the run ends, and a new run on the same page.
"use strict";

(async () => {
  const columns = 80, rows = 25;
  const $ = (id) => document.getElementById(id);
  function say(id, text) {
    $(id).textContent = text;
    $(id).hidden = text === "";
  }

  // --- the screen's size ---
  // DejaVu Sans Mono's advance is 1233/2048 em, so a font size of about
  // width*2048/1233 gives cells width pixels wide; the browser's own
  // measure (which xterm.js takes) then settles the last fraction.
  const advance = 1233 / 2048, lineHeight = (1901 + 483) / 2048;
  const fontFamily = "JixgenMono";
  const probe = document.createElement("canvas").getContext("2d");
  function charWidth(size) {
    probe.font = `${size}px ${fontFamily}`;
    return probe.measureText("W".repeat(32)).width / 32;
  }
  function fontSizeFor(width) {
    let size = width / advance;
    for (let i = 0; i < 8; i++) {
      const error = width - charWidth(size);
      if (Math.abs(error) * columns < 0.2) break;
      size += error / advance;
    }
    return size;
  }

  // On a touch device, or in a window too narrow for 80 readable columns,
  // the keys a phone keyboard lacks are shown below the screen.
  const readableCell = 8;
  const touch = window.matchMedia("(pointer: coarse)");
  // The layout viewport's width: a phone's window does not grow with the screen.
  const windowWidth = () => document.documentElement.clientWidth;
  const touchMode = () => touch.matches || windowWidth() < columns * readableCell;
  const landscape = () => windowWidth() > window.innerHeight;

  await document.fonts.load(`16px "${fontFamily}"`);
  // The VGA's 16 colours, for anything drawn with the terminal's own palette.
  const vga = ["#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
               "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff"];
  const names = ["black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"];
  const theme = { background: "#000000", foreground: "#aaaaaa", cursor: "#aaaaaa" };
  names.forEach((name, i) => {
    theme[name] = vga[i];
    theme["bright" + name[0].toUpperCase() + name.slice(1)] = vga[i + 8];
  });
  const terminal = new Terminal({
    cols: columns, rows, fontFamily, fontSize: fontSizeFor(Math.max(3, Math.floor(windowWidth() / columns))), lineHeight: 1, letterSpacing: 0, theme, scrollback: 0,
    cursorBlink: true, drawBoldTextInBrightColors: false, minimumContrastRatio: 1, screenReaderMode: true,
  });
  terminal.open($("screen"));
  terminal.focus();

  // Cells whole pixels wide. In landscape on a phone the screen takes the
  // whole width and, where the rows would not fit, is squeezed to the
  // height (as a PC's monitor drew its 80 x 25 on a 4:3 tube).
  function layout() {
    const keys = touchMode();
    $("keys").hidden = !keys;
    $("landscape").hidden = !(keys && !landscape());
    const keysHeight = keys ? $("keys").offsetHeight : 0;
    const height = window.innerHeight - keysHeight;
    const squeeze = keys && landscape();
    const byWidth = Math.floor(windowWidth() / columns);
    const byHeight = Math.floor(height * (squeeze ? 1 : 0.85) / (rows * lineHeight / advance));
    const width = Math.max(3, squeeze ? byWidth : Math.min(byWidth, byHeight));
    terminal.options.fontSize = fontSizeFor(width);
    const inner = document.querySelector("#screen > .xterm");
    const natural = inner.offsetHeight;
    // Rows of whole pixels, so no hairline shows between them.
    const scale = squeeze && natural > height ? Math.floor(height / rows) / (natural / rows) : 1;
    inner.style.transform = scale === 1 ? "" : `scaleY(${scale})`;
    $("screen").style.height = scale === 1 ? "" : `${Math.floor(natural * scale)}px`;
  }
  layout();
  window.addEventListener("resize", layout);
  touch.addEventListener("change", layout);
  document.addEventListener("click", (event) => {
    if (!event.target.closest("a, button")) terminal.focus();
  });

  // --- keys: xterm.js's, the on-screen ones, the second delete-word key ---
  let input = () => {};
  terminal.onData((data) => input(data));
  // In screen reader mode xterm.js reads typed text from its key events
  // only; text that comes without a key (dictation, a phone keyboard's
  // suggestions, a character picker) is passed on here.
  let keyDown = false;
  terminal.textarea.addEventListener("keydown", () => { keyDown = true; }, true);
  terminal.textarea.addEventListener("keyup", () => { keyDown = false; }, true);
  terminal.textarea.addEventListener("blur", () => { keyDown = false; });
  terminal.textarea.addEventListener("input", (event) => {
    if (keyDown || event.inputType !== "insertText" || !event.data) return;
    terminal.input(event.data, true);
    terminal.textarea.value = "";
  });
  for (const button of $("keys").querySelectorAll("button")) {
    // The terminal keeps the focus, so a phone's keyboard stays up.
    button.addEventListener("pointerdown", (event) => event.preventDefault());
    button.addEventListener("click", () => {
      terminal.input(button.dataset.key, true);
      terminal.focus();
    });
  }
  // Ctrl+W, the field's delete-word key, closes the tab outside full
  // screen; Ctrl+Backspace does the same for the program.
  terminal.attachCustomKeyEventHandler((event) => {
    if (event.type === "keydown" && event.key === "Backspace" && event.ctrlKey && !event.altKey &&
        !event.metaKey) {
      event.preventDefault();
      terminal.input("\x17", true);
      return false;
    }
    return true;
  });

  // --- full screen, with the keyboard and landscape where the browser lets us ---
  $("fullscreen").hidden = !document.documentElement.requestFullscreen;
  let keyboardLocked = false;
  $("fullscreen").addEventListener("click", async () => {
    try {
      if (document.fullscreenElement) {
        await document.exitFullscreen();
        return;
      }
      await document.documentElement.requestFullscreen({ navigationUI: "hide" });
      // Ctrl+W, Alt+letters and Esc then reach the program (a long Esc
      // still leaves full screen).
      if (navigator.keyboard && navigator.keyboard.lock) {
        keyboardLocked = await navigator.keyboard.lock().then(() => true, () => false);
        showKeysNote();
      }
      if (touchMode() && screen.orientation && screen.orientation.lock) {
        await screen.orientation.lock("landscape").catch(() => {});
      }
    } catch (e) {
      // The browser said no: the page stays as it is.
    }
    terminal.focus();
  });
  // With the keyboard taken, Ctrl+W itself reaches the program.
  function showKeysNote() {
    $("keys-note").hidden = document.fullscreenElement !== null && keyboardLocked;
  }
  document.addEventListener("fullscreenchange", () => {
    const full = document.fullscreenElement !== null;
    $("fullscreen").textContent = full ? "Leave full screen" : "Full screen";
    if (!full) keyboardLocked = false;
    showKeysNote();
    layout();
  });

  // --- the settings: the block in index.html, or the file its data-src names ---
  // Nothing is fetched unless the block asks: a page without settings
  // starts without a round trip.
  const encoder = new TextEncoder();
  let settings = null;
  const block = $("jixgen-conf");
  if (block && block.dataset.src) {
    try {
      const response = await fetch(block.dataset.src, { cache: "no-store" });
      if (response.ok) settings = new Uint8Array(await response.arrayBuffer());
    } catch (e) {
      // No settings there: the defaults apply.
    }
  } else if (block && block.textContent.trim() !== "") {
    settings = encoder.encode(block.textContent.replace(/^\r?\n/, ""));
  }

  // --- copies kept in the browser, one for each run ---
  // localStorage, this site's and this page's own, under the run's
  // reference: written each time a section is, kept after the run has
  // ended. Nothing of it leaves the browser. A run going on in another tab
  // holds a lock named after its reference (or answers on a channel where
  // the browser has no locks), so its copy is neither offered nor forgotten
  // here.
  const keptPrefix = `jixgen-application:${location.pathname}:`;
  const lockPrefix = `jixgen-run:${location.pathname}:`;
  const channel = "BroadcastChannel" in window ? new BroadcastChannel(lockPrefix) : null;
  const toBase64 = (bytes) => {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };
  const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  function keptCopies() {
    const copies = [];
    try {
      for (let i = 0; i < localStorage.length; i++) {
        const key = localStorage.key(i);
        if (!key.startsWith(keptPrefix)) continue;
        const kept = JSON.parse(localStorage.getItem(key));
        if (!kept || typeof kept.name !== "string" || typeof kept.data !== "string") continue;
        copies.push({ ref: key.slice(keptPrefix.length), name: kept.name, bytes: fromBase64(kept.data),
                      handedOver: kept.handedOver === true, ended: kept.ended || "" });
      }
    } catch (e) {
      // Storage refused: nothing kept.
    }
    // Oldest first: the references sort by their start time.
    return copies.sort((a, b) => (a.ref < b.ref ? -1 : 1));
  }
  async function runsElsewhere() {
    const refs = new Set();
    if (navigator.locks) {
      const state = await navigator.locks.query();
      for (const lock of [...state.held, ...state.pending]) {
        if (lock.name.startsWith(lockPrefix)) refs.add(lock.name.slice(lockPrefix.length));
      }
    } else if (channel) {
      const listen = (event) => { if (event.data && event.data.running) refs.add(event.data.running); };
      channel.addEventListener("message", listen);
      channel.postMessage({ ask: true });
      await new Promise((resolve) => setTimeout(resolve, 300));
      channel.removeEventListener("message", listen);
    }
    return refs;
  }
  let current = null;  // this tab's run
  if (channel) {
    channel.addEventListener("message", (event) => {
      if (event.data && event.data.ask && current && current.running) channel.postMessage({ running: current.ref });
    });
  }

  function link(file, text) {
    const a = document.createElement("a");
    a.href = URL.createObjectURL(new Blob([file.bytes], { type: "application/octet-stream" }));
    a.download = file.name;
    a.textContent = text;
    return a;
  }

  // What earlier runs here left: every unfinished one (whose run is not
  // going on in another tab), and the file of the last run that ended. It
  // is offered, never downloaded unasked.
  async function offerKept() {
    const elsewhere = await runsElsewhere();
    const copies = keptCopies().filter((c) => !elsewhere.has(c.ref) && !(current && c.ref === current.ref));
    const unfinished = copies.filter((c) => !c.handedOver);
    const ended = copies.filter((c) => c.handedOver).slice(-1);
    const items = [];
    for (const copy of [...unfinished, ...ended]) {
      const item = document.createElement("p");
      const forget = document.createElement("button");
      forget.type = "button";
      forget.textContent = "Forget it";
      forget.addEventListener("click", async () => {
        // Looked at again: the run may have started again in another tab since.
        if (!(await runsElsewhere()).has(copy.ref)) {
          try {
            localStorage.removeItem(keptPrefix + copy.ref);
          } catch (e) {
            // Nothing kept to forget.
          }
        }
        item.remove();
        if ($("kept").children.length === 0) $("kept").hidden = true;
      });
      item.replaceChildren(copy.handedOver ? "The application file of your last run here: "
                                           : "The answers you finished in a run that did not end: ",
                           link(copy, copy.name), ` (${copy.bytes.length} bytes). `, forget);
      item.dataset.ref = copy.ref;
      items.push(item);
    }
    $("kept").replaceChildren(...items);
    $("kept").hidden = items.length === 0;
  }

  function keep(run, file, handedOver) {
    try {
      localStorage.setItem(keptPrefix + run.ref, JSON.stringify({ name: file.name, data: toBase64(file.bytes),
                                                                  handedOver, ended: run.ended || "" }));
    } catch (e) {
      say("note", "This browser keeps nothing for this page, so closing the tab before the end loses the " +
                  `answers. Ctrl+C stops the run. (${e.message})`);
      return;
    }
    if (handedOver) {
      // Only the last run that ended keeps its copy beside the unfinished ones.
      for (const copy of keptCopies()) {
        if (copy.handedOver && copy.ref !== run.ref) localStorage.removeItem(keptPrefix + copy.ref);
      }
    }
  }

  // A reference unique to the run, in the shape of the receiving side's run
  // folders (start time, a unique part, the host): the upload's name, so
  // that a retry never makes a second copy, and the key of the kept copy.
  function newReference() {
    const time = new Date().toISOString().replace(/[-:]/g, "").replace(/\.\d+Z$/, "Z");
    const random = crypto.getRandomValues(new Uint32Array(2));
    return `${time}.WR${[...random].map((n) => n.toString(16).padStart(8, "0")).join("")}.web`;
  }

  // --- the upload: with the run's reference, retried until it arrives ---
  const upload = {
    // Overridable by tests only (window.jixgenUploadTiming); the page sets none.
    timeoutMs: 30000, firstDelayMs: 1000, maxDelayMs: 30000, giveUpMs: 5 * 60000,
    ...(window.jixgenUploadTiming || {}),
  };
  function uploadRequest(run, file, url, method) {
    const fill = (text) => text.replaceAll("{ref}", encodeURIComponent(run.ref))
      .replaceAll("{name}", encodeURIComponent(file.name));
    const target = new URL(fill(url), location.href);
    const bytes = new Blob([file.bytes], { type: "application/octet-stream" });
    if (method === "put") return { target, init: { method: "PUT", body: bytes } };
    const form = new FormData();
    form.append("ref", run.ref);
    form.append("file", bytes, file.name);
    return { target, init: { method: "POST", body: form } };
  }
  // One attempt: "arrived", or why not and whether trying again may help.
  async function attempt(target, init) {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), upload.timeoutMs);
    try {
      // A redirect is not followed: only a 2xx to the upload itself means
      // the file arrived, not a page it leads to.
      const response = await fetch(target, { ...init, redirect: "manual", signal: abort.signal, cache: "no-store" });
      if (response.type === "opaqueredirect" || (response.status >= 300 && response.status < 400)) {
        return { why: "the group's server answered with a redirect instead of taking it", again: false };
      }
      if (response.ok) return { arrived: true };
      const again = response.status === 408 || response.status === 429 || response.status >= 500;
      return { why: `HTTP ${response.status}`, again };
    } catch (e) {
      if (abort.signal.aborted) return { why: `no answer in ${upload.timeoutMs / 1000} s`, again: true };
      // The browser tells a refusal by CORS from an unreachable server only
      // as a failed fetch: a request the page may not read shows whether
      // the server is there at all.
      if (target.origin !== location.origin) {
        try {
          await fetch(target, { method: "HEAD", mode: "no-cors", cache: "no-store" });
          return { why: `the group's server refused this page (its CORS settings do not let ${location.origin} ` +
                        "send to it)", again: true };
        } catch (ignored) {
          // Not there: said below.
        }
      }
      return { why: "the group's server could not be reached", again: true };
    } finally {
      clearTimeout(timer);
    }
  }
  async function send(run, file, url, method) {
    // Only http: and https: upload: any other address (data:, blob:, file:)
    // would "answer" from the browser itself and the file would seem to
    // have arrived. That is the settings' fault, and said so.
    let request = null;
    try {
      request = uploadRequest(run, file, url, method);
    } catch (e) {
      // Not an address at all.
    }
    const scheme = request ? request.target.protocol : "";
    if (scheme !== "http:" && scheme !== "https:") {
      say("upload", `Settings error: upload_url is not an http: or https: address` +
                    `${scheme ? ` (it is ${scheme})` : ""}, so ${file.name} was not sent to the group. ` +
                    "Send them the file you downloaded.");
      return;
    }
    const { target, init } = request;
    const started = Date.now();
    let delay = upload.firstDelayMs;
    for (let tries = 1; ; tries++) {
      say("upload", tries === 1 ? `Sending ${file.name} to the group...`
                                : `Sending ${file.name} to the group again (try ${tries})...`);
      const result = await attempt(target, init);
      if (result.arrived) {
        say("upload", `${file.name} reached the group.`);
        return;
      }
      if (!result.again || Date.now() - started + delay > upload.giveUpMs) {
        say("upload", `${file.name} did not reach the group (${result.why}). Send them the file you downloaded.`);
        return;
      }
      say("upload", `${file.name} has not reached the group yet (${result.why}); trying again in ` +
                    `${delay < 1000 ? (delay / 1000).toFixed(1) : Math.round(delay / 1000)} s while this page is open.`);
      await new Promise((resolve) => setTimeout(resolve, delay));
      delay = Math.min(delay * 2, upload.maxDelayMs);
    }
  }

  // --- one run of the program: a fresh instance each time ---
  let finish;
  const jixgen = { terminal, done: null, file: null, ref: null };
  window.jixgen = jixgen;
  window.addEventListener("beforeunload", (event) => {
    if (current && current.running) event.preventDefault();
  });

  const liveRegion = $("focus");
  function handOver(run, file, code, sections) {
    jixgen.file = file.bytes;
    const again = link(file, `Download ${file.name} again`);
    const size = `${file.bytes.length} bytes`;
    let words;
    if (run.ended === "finished") {
      words = `Your application file ${file.name} (${size}) is complete and was handed over. `;
    } else {
      const held = sections === 1 ? "1 of your sections" : `${sections} of your sections`;
      words = `${file.name} holds ${held}: the run was ${code === 255 ? "stopped" : "ended by an error"}. ` +
              `It was handed over (${size}). `;
    }
    $("download").replaceChildren(words, again);
    $("download").hidden = false;
    again.click();
  }

  async function startRun() {
    const run = { ref: newReference(), running: true, written: null, ended: "" };
    current = run;
    jixgen.ref = run.ref;
    jixgen.file = null;
    jixgen.done = new Promise((resolve) => { finish = resolve; });
    for (const id of ["report", "download", "upload"]) say(id, "");
    $("again").hidden = true;
    liveRegion.textContent = "";
    terminal.reset();
    if (navigator.locks) {
      navigator.locks.request(lockPrefix + run.ref, () => new Promise((resolve) => { run.release = resolve; }));
    }
    await offerKept();

    // What the browser host reads and waits for.
    let wake = null;
    // Marks for what the load costs: the program's first bytes to the
    // terminal (mode switches, nothing to see yet), and the first write
    // after which the screen holds a character (the title, drawn).
    const mark = (name) => {
      if (performance.getEntriesByName(name).length === 0) performance.mark(name);
    };
    let firstWrite = true, titleDrawn = false;
    const page = {
      input: [],
      write(bytes) {
        if (firstWrite) {
          firstWrite = false;
          mark("jixgen-first-write");
        }
        terminal.write(bytes, titleDrawn ? undefined : () => {
          if (titleDrawn) return;
          const buffer = terminal.buffer.active;
          for (let row = 0; row < terminal.rows && !titleDrawn; row++) {
            titleDrawn = buffer.getLine(buffer.viewportY + row).translateToString(true) !== "";
          }
          if (titleDrawn) mark("jixgen-title-drawn");
        });
      },
      // Resolves after ms milliseconds (never when negative) or when input comes.
      wait(ms) {
        return new Promise((resolve) => {
          let timer = null;
          // Called by the input, the timer or the channel, whichever comes first.
          const done = () => {
            if (wake !== done) return;
            wake = null;
            if (timer !== null) clearTimeout(timer);
            resolve();
          };
          if (page.input.length > 0) return resolve();
          wake = done;
          if (ms === 0) {
            // A zero wait only gives the browser its turn, without a timer's clamping.
            const channel = new MessageChannel();
            channel.port1.onmessage = done;
            channel.port2.postMessage(null);
          } else if (ms > 0) {
            timer = setTimeout(done, ms);
          }
        });
      },
      // Where the focus is, in words: for the live region.
      focus(text) {
        liveRegion.textContent = text;
      },
      // The application file as it stands, each time a section is written
      // (and once more at the end if it changed): kept in the browser at once,
      // before the page can go away.
      file(name, bytes) {
        run.written = { name, bytes };
        keep(run, run.written, false);
      },
      // The run's end: the exit code, what a terminal would print after it,
      // whether the run ran to its end and the sections the file holds. The
      // file last written is handed over.
      finished(code, out, err, uploadUrl, uploadMethod, sections) {
        run.running = false;
        if (run.release) run.release();
        if (out) terminal.write(out.replace(/\r?\n/g, "\r\n"));
        say("report", err);
        if (run.written) {
          run.ended = code === 0 ? "finished" : code === 255 ? "stopped" : "file-error";
          handOver(run, run.written, code, sections);
          keep(run, run.written, true);
          if (uploadUrl) send(run, run.written, uploadUrl, uploadMethod);
        }
        $("again").hidden = false;
        finish(code);
      },
    };
    input = (data) => {
      page.input.push(...encoder.encode(data));
      if (wake) wake();
    };

    const folder = "/jixgen";
    const wasm = $("jixgen-wasm").getAttribute("href");
    const program = await createJixgen({
      jixgenPage: page,
      locateFile: (name) => (name.endsWith(".wasm") ? wasm : name),
      preRun: [(module) => {
        module.FS.mkdir(folder);
        module.FS.chdir(folder);
        if (settings) {
          module.FS.writeFile("jixgen.conf", settings);
          module.ENV.JIXGEN_CONFIG = "jixgen.conf";
        }
        // For tests only (the page sets none): a hand in the in-memory file
        // system before the run, such as a folder where the file would go.
        if (typeof window.jixgenBeforeRun === "function") window.jixgenBeforeRun(module.FS, folder);
      }],
    });
    terminal.focus();
    program.callMain([]);
  }

  $("again").addEventListener("click", () => {
    if (current && !current.running) startRun();
  });
  startRun();
})();

// The page around the program: an xterm.js terminal for the browser host
// (src/host/browser), the settings from jixgen.conf beside this page, the
// application file kept in the browser as it is written and handed over
// when the run ends.
"use strict";

(async () => {
  const columns = 80, rows = 25;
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

  function fontSizeForWindow() {
    const width = Math.max(4, Math.floor(Math.min(window.innerWidth / columns,
                                                  window.innerHeight * 0.85 / (rows * lineHeight / advance))));
    let size = width / advance;
    for (let i = 0; i < 8; i++) {
      const error = width - charWidth(size);
      if (Math.abs(error) * columns < 0.2) break;
      size += error / advance;
    }
    return size;
  }

  const $ = (id) => document.getElementById(id);
  function say(id, text) {
    $(id).textContent = text;
    $(id).hidden = text === "";
  }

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
    cols: columns, rows, fontFamily, fontSize: fontSizeForWindow(), lineHeight: 1, letterSpacing: 0,
    theme, scrollback: 0, cursorBlink: true, drawBoldTextInBrightColors: false, minimumContrastRatio: 1,
  });
  terminal.open($("screen"));
  terminal.focus();
  window.addEventListener("resize", () => { terminal.options.fontSize = fontSizeForWindow(); });
  document.addEventListener("click", () => terminal.focus());

  let finish;
  const jixgen = { terminal, done: new Promise((resolve) => { finish = resolve; }), file: null };
  window.jixgen = jixgen;

  // What the browser host reads and waits for.
  const encoder = new TextEncoder();
  let wake = null;
  let firstFrame = true;
  const page = {
    input: [],
    write(bytes) {
      terminal.write(bytes);
      if (firstFrame) {
        firstFrame = false;
        performance.mark("jixgen-first-frame");
      }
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
    // The application file as it stands, each time a section is written
    // (and once more at the end if it changed): kept in the browser at once,
    // before the page can go away.
    file(name, bytes) {
      written = { name, bytes };
      keep(written, false);
    },
    // The run's end: the exit code and what a terminal would print after it.
    // The file last written is handed over.
    finished(code, out, err, uploadUrl) {
      running = false;
      if (out) terminal.write(out.replace(/\r?\n/g, "\r\n"));
      say("report", err);
      if (written) {
        handOver(written, uploadUrl);
        keep(written, true);
      }
      finish(code);
    },
  };
  terminal.onData((data) => {
    page.input.push(...encoder.encode(data));
    if (wake) wake();
  });

  let running = true;
  let written = null;
  window.addEventListener("beforeunload", (event) => {
    if (running) event.preventDefault();
  });

  // The copy of the application file kept in this browser (localStorage,
  // this site's and this page's own): written each time a section is, kept
  // after the run has ended, replaced when the next run here writes its first
  // section. Nothing of it leaves the browser.
  const keptKey = `jixgen-application:${location.pathname}`;
  const toBase64 = (bytes) => {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };
  const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  function readKept() {
    try {
      const kept = JSON.parse(localStorage.getItem(keptKey));
      if (!kept || typeof kept.name !== "string" || typeof kept.data !== "string") return null;
      return { name: kept.name, bytes: fromBase64(kept.data), handedOver: kept.handedOver === true };
    } catch (e) {
      return null;  // storage refused or a copy that is not ours
    }
  }
  const earlier = readKept();
  // Until this run writes its first section, the copy kept is the last run's.
  let replacing = earlier !== null;
  function keep(file, handedOver) {
    try {
      localStorage.setItem(keptKey, JSON.stringify({ name: file.name, data: toBase64(file.bytes), handedOver }));
    } catch (e) {
      say("note", "This browser keeps nothing for this page, so closing the tab before the end loses the " +
                  `answers. Ctrl+C stops the run. (${e.message})`);
      return;
    }
    if (replacing) {
      replacing = false;
      $("kept-note").textContent = " This run's answers have taken its place in the browser; the link works " +
                                   "while this page is open.";
    }
  }

  function link(file, text) {
    const a = document.createElement("a");
    a.href = URL.createObjectURL(new Blob([file.bytes], { type: "application/octet-stream" }));
    a.download = file.name;
    a.textContent = text;
    return a;
  }

  // A file kept from the last run here is offered, never downloaded unasked.
  if (earlier) {
    const forget = document.createElement("button");
    forget.type = "button";
    forget.textContent = "Forget it";
    forget.addEventListener("click", () => {
      try {
        if (replacing) localStorage.removeItem(keptKey);
      } catch (e) {
        // Nothing kept to forget.
      }
      replacing = false;
      $("kept").hidden = true;
    });
    const note = document.createElement("span");
    note.id = "kept-note";
    $("kept").replaceChildren(earlier.handedOver ? "The application file of your last run here: "
                                                 : "The answers you finished last time (the run did not end): ",
                              link(earlier, earlier.name), ` (${earlier.bytes.length} bytes). `, forget, note);
    $("kept").hidden = false;
  }

  let settings = null;
  try {
    const response = await fetch("jixgen.conf", { cache: "no-store" });
    if (response.ok) settings = new Uint8Array(await response.arrayBuffer());
  } catch (e) {
    // No settings beside the page: the defaults apply.
  }

  const folder = "/jixgen";
  const program = await createJixgen({
    jixgenPage: page,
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

  function handOver(file, uploadUrl) {
    jixgen.file = file.bytes;
    const again = link(file, `Download ${file.name} again`);
    $("download").replaceChildren(`Your application file ${file.name} (${file.bytes.length} bytes) was handed over. `,
                                  again);
    $("download").hidden = false;
    again.click();
    if (uploadUrl) upload(file, uploadUrl);
  }

  async function upload(file, url) {
    say("upload", `Sending ${file.name} to the group...`);
    const form = new FormData();
    form.append("file", new Blob([file.bytes], { type: "application/octet-stream" }), file.name);
    try {
      const response = await fetch(url, { method: "POST", body: form });
      say("upload", response.ok ? `${file.name} reached the group.`
                                : `${file.name} did not reach the group (HTTP ${response.status}): upload it yourself.`);
    } catch (e) {
      say("upload", `${file.name} did not reach the group (${e.message}): upload it yourself.`);
    }
  }

  program.callMain([]);
})();

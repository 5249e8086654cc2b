// The page around the program: an xterm.js terminal for the browser host
// (src/host/browser), the settings from jixgen.conf beside this page, and
// the application file handed over when the run ends.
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
    // The run's end: the exit code, what a terminal would print after it,
    // and the application file (no name when none was written).
    finished(code, out, err, uploadUrl, name, bytes) {
      running = false;
      if (out) terminal.write(out.replace(/\r?\n/g, "\r\n"));
      say("report", err);
      if (name) handOver({ name, bytes }, uploadUrl);
      finish(code);
    },
  };
  terminal.onData((data) => {
    page.input.push(...encoder.encode(data));
    if (wake) wake();
  });

  let running = true;
  window.addEventListener("beforeunload", (event) => {
    if (running) event.preventDefault();
  });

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
    }],
  });

  function handOver(file, uploadUrl) {
    jixgen.file = file.bytes;
    const blob = new Blob([file.bytes], { type: "application/octet-stream" });
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = file.name;
    link.textContent = `Download ${file.name} again`;
    $("download").replaceChildren(`Your application file ${file.name} (${file.bytes.length} bytes) was handed over. `,
                                  link);
    $("download").hidden = false;
    link.click();
    if (uploadUrl) upload(file, blob, uploadUrl);
  }

  async function upload(file, blob, url) {
    say("upload", `Sending ${file.name} to the group...`);
    const form = new FormData();
    form.append("file", blob, file.name);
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

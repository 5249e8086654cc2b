#!/usr/bin/env python3
"""The include check against small trees: a tree that keeps the layers
passes, and each way of breaking them is found, with the file named."""
import pathlib
import subprocess
import sys
import tempfile

check = pathlib.Path(__file__).resolve().parent.parent / "scripts" / "check-includes.py"

# A tree that keeps the rules: each file includes what its layer may.
KEPT = {
    "pc/machine.h": [],
    "host/vt/renderer.h": ["pc/machine.h"],
    "host/terminal/terminal_host.cpp": ["host/vt/renderer.h", "pc/machine.h"],
    "screen/console.h": ["pc/machine.h"],
    "roles/roles.h": [],
    "widgets/bar_menu.cpp": ["screen/console.h", "roles/roles.h", "bar_menu.h"],
    "widgets/bar_menu.h": [],
    "appfile/writer.cpp": ["screen/console.h", "roles/roles.h"],
    "flow/main_flow.cpp": ["widgets/bar_menu.h", "appfile/writer.h", "../screen/console.h"],
    "appfile/writer.h": [],
    "main.cpp": ["flow/main_flow.h", "host/terminal/terminal_host.h"],
    "flow/main_flow.h": [],
    "host/terminal/terminal_host.h": ["<string>", "<nlohmann/json.hpp>", "<host/vt/renderer.h>"],
    # Tests may include anything.
    "screen/console_test.cpp": ["flow/main_flow.h", "host/terminal/terminal_host.h"],
}

# (what is added to the kept tree, the words the fault must hold)
BROKEN = [
    ({"screen/console.cpp": ["flow/main_flow.h"]}, ["src/screen/console.cpp", "upwards"]),
    ({"screen/console.cpp": ["../flow/main_flow.h"]}, ["src/screen/console.cpp", "upwards"]),
    ({"screen/console.cpp": ["<flow/main_flow.h>"]}, ["src/screen/console.cpp", "upwards"]),
    ({"pc/x.cpp": ["<pc/machine.h>", "<host/vt/renderer.h>"]}, ["src/pc/x.cpp", "upwards"]),
    ({"widgets/menu.cpp": ["appfile/writer.h"]}, ["src/widgets/menu.cpp", "sideways"]),
    ({"host/terminal/x.cpp": ["host/headless/h.h"], "host/headless/h.h": []}, ["src/host/terminal/x.cpp", "sideways"]),
    ({"flow/x.cpp": ["host/terminal/terminal_host.h"]}, ["src/flow/x.cpp", "never meet"]),
    ({"pc/x.cpp": ["host/vt/renderer.h"]}, ["src/pc/x.cpp", "upwards"]),
    ({"gadgets/x.cpp": ["pc/machine.h"]}, ["src/gadgets/x.cpp", "no layer"]),
    ({"pc/a.h": ["pc/b.h"], "pc/b.h": ["pc/a.h"]}, ["circle", "pc/a", "pc/b"]),
]


def run(files):
    with tempfile.TemporaryDirectory() as top:
        for name, includes in files.items():
            path = pathlib.Path(top, "src", name)
            path.parent.mkdir(parents=True, exist_ok=True)
            # "<...>" is written as it stands, anything else in quotes.
            lines = (i if i.startswith("<") else f'"{i}"' for i in includes)
            path.write_text("".join(f"#include {i}\n" for i in lines), encoding="utf-8")
        done = subprocess.run([sys.executable, str(check), top], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


failures = 0
status, said = run(KEPT)
if status != 0:
    print(f"FAIL the kept tree: {said}")
    failures += 1
for added, words in BROKEN:
    status, said = run({**KEPT, **added})
    if status == 0 or not all(w in said for w in words):
        print(f"FAIL {added}: status {status}, wanted {words} in: {said}")
        failures += 1
print(f"include check: {1 + len(BROKEN) - failures} of {1 + len(BROKEN)} trees judged right")
sys.exit(1 if failures else 0)

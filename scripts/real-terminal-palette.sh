#!/usr/bin/env bash
# Palette mode in real terminals: the demo program runs in xterm and in
# rxvt-unicode on a virtual X display, both set to a theme of their own, and
# screenshots show which colours were really drawn. While the demo runs,
# every one of the 16 VGA colours is on the screen and none of the theme's;
# once it has ended, the theme's colours are back (blocks printed in
# colours 0-15) and the VGA's are gone.
#   scripts/real-terminal-palette.sh [path to term_demo]
# Skips with a message (status 0) when no X display can be started.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$top/scripts/ensure-packages.sh"
ensure_packages xvfb xterm rxvt-unicode imagemagick xdotool fonts-dejavu-core
demo="${1:-$top/build/term_demo}"
[ -x "$demo" ] || { echo "no demo program at $demo (build first)" >&2; exit 1; }

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "${KEEP:-}" ] && cp "$work"/*.png "$KEEP"/ 2>/dev/null; rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then
  echo "skipped: Xvfb did not start ($(head -c 200 "$work/xvfb.log"))"
  exit 0
fi
export DISPLAY=":$(cat "$work/display")"

vga=(000000 aa0000 00aa00 aa5500 0000aa aa00aa 00aaaa aaaaaa 555555 ff5555 55ff55 ffff55 5555ff ff55ff 55ffff ffffff)
theme=()
for i in $(seq 0 15); do theme+=("$(printf '%02x%02x%02x' $((20 + i * 9)) $((31 + i * 7)) $((47 + i * 5)))"); done

# What runs in the terminal: the demo, then blocks in the terminal's own colours.
cat >"$work/inside.sh" <<EOF
#!/bin/sh
"$demo"
for i in 0 1 2 3 4 5 6 7; do printf '\033[4%sm      \033[10%sm      ' \$i \$i; done
printf '\033[0m\n'
exec sleep 60
EOF
chmod +x "$work/inside.sh"

# Pixel counts of each colour in a screenshot, as "rrggbb count" lines.
colours() {
  import -window root "$1"
  convert "$1" -format %c histogram:info:- |
    sed -n 's/^ *\([0-9]*\):.*#\([0-9A-Fa-f]\{6\}\).*/\L\2 \1/p'
}
count() { awk -v c="$1" '$1 == c { print $2; found = 1 } END { if (!found) print 0 }' "$2"; }

failed=0
check() {  # file, colour list name, wanted present (1) or absent (0), what
  local file=$1 present=$3 what=$4
  local -n list=$2
  for c in "${list[@]}"; do
    local n
    n=$(count "$c" "$file")
    if [ "$present" = 1 ] && [ "$n" -lt 40 ]; then
      echo "FAIL $what: #$c drawn on only $n pixels"
      failed=1
    elif [ "$present" = 0 ] && [ "$n" -gt 0 ]; then
      echo "FAIL $what: #$c drawn on $n pixels"
      failed=1
    fi
  done
}

for terminal in xterm urxvt; do
  resources=()
  for i in $(seq 0 15); do resources+=(-xrm "*color$i: #${theme[$i]}"); done
  if [ "$terminal" = xterm ]; then
    LC_ALL=C.UTF-8 xterm -u8 -geometry 80x25+0+0 -b 0 -fa 'DejaVu Sans Mono' -fs 12 \
      -fg '#c0c0c0' -bg "#${theme[0]}" "${resources[@]}" -e "$work/inside.sh" &
  else
    LC_ALL=C.UTF-8 urxvt -geometry 80x25+0+0 -b 0 -fn 'xft:DejaVu Sans Mono:pixelsize=16' \
      -fg '#c0c0c0' -bg "#${theme[0]}" "${resources[@]}" -e "$work/inside.sh" &
  fi
  pids+=($!)
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$!" 2>/dev/null | head -1 || true)
  if [ -z "$window" ]; then
    echo "FAIL $terminal: no window"
    failed=1
    continue
  fi
  sleep 2
  colours "$work/$terminal-running.png" >"$work/$terminal-running.txt"
  check "$work/$terminal-running.txt" vga 1 "$terminal, demo running"
  check "$work/$terminal-running.txt" theme 0 "$terminal, demo running"
  # Keys go to the window under the pointer (no window manager).
  xdotool mousemove --window "$window" 100 100 key q
  sleep 2
  colours "$work/$terminal-after.png" >"$work/$terminal-after.txt"
  check "$work/$terminal-after.txt" theme 1 "$terminal, after the demo"
  shown=(aa0000 00aa00 0000aa 5555ff)
  check "$work/$terminal-after.txt" shown 0 "$terminal, after the demo"
  kill "${pids[-1]}" 2>/dev/null || true
  [ "$failed" = 0 ] && echo "ok $terminal: palette mode draws the VGA colours, the theme comes back"
done
exit "$failed"

#!/bin/sh
# Renders the five screens and the header logo to PNG in art-png/ with ansilove
# (Debian: apt-get install -y ansilove). Extra arguments go to ansilove, e.g. -r
# for double size. The SAUCE record is not used for the hints (-S): ansilove
# 4.1 reads the BinaryText width from it wrongly, so the width is given here.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/art-png"
command -v ansilove >/dev/null 2>&1 || { echo "ansilove not found: apt-get install -y ansilove" >&2; exit 1; }
mkdir -p "$out"
for name in title role_menu details closing notes; do
  ansilove -q -c 80 -t bin "$@" -o "$out/$name.png" "$root/src/art/$name.bin"
done
python3 "$root/tools/art/build_art.py" --logo-preview "$out/header_logo.bin"
ansilove -q -c 80 -t bin "$@" -o "$out/header_logo.png" "$out/header_logo.bin"
echo "rendered into $out"

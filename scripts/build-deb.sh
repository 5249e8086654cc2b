#!/usr/bin/env bash
# Builds the Debian package build-deb/jixgen_VERSION_ARCH.deb from this
# source tree with debhelper (debian/), and checks it with lintian, which
# must report no error. As root it installs what is missing.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$top/scripts/ensure-packages.sh"
ensure_packages debhelper dpkg-dev lintian cmake g++ make nlohmann-json3-dev
# The version is the one CMakeLists.txt gives (--version prints it).
version="$(sed -n 's/^project(jixgen VERSION \([0-9]*\.[0-9]*\)\..*/\1/p' "$top/CMakeLists.txt")"
[ -n "$version" ] || { echo "build-deb.sh: no version in CMakeLists.txt" >&2; exit 1; }
arch="$(dpkg --print-architecture)"
out="$top/build-deb"
src="$out/jixgen-$version"
rm -rf "$out"
mkdir -p "$src"
# The sources as they stand (changes not yet committed included), without
# the build folders.
if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$top" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar -cf - --no-recursion) |
    tar -xf - -C "$src"
else
  tar -C "$top" --exclude='./build' --exclude='./build-*' -cf - . | tar -xf - -C "$src"
fi
# The changelog carries the version; written here so that CMakeLists.txt
# stays the one place that says it.
cat >"$src/debian/changelog" <<CHANGES
jixgen ($version) unstable; urgency=medium

  * Release $version.

 -- $(sed -n 's/^Maintainer: //p' "$src/debian/control")  $(date -R -u -d "@$(git -C "$top" log -1 --format=%ct 2>/dev/null || date +%s)")
CHANGES
(cd "$src" && dpkg-buildpackage -b -us -uc -j"$(nproc)" >"$out/build.log" 2>&1) || {
  tail -n 40 "$out/build.log" >&2
  echo "build-deb.sh: dpkg-buildpackage failed (the whole log: $out/build.log)" >&2
  exit 1
}
deb="$out/jixgen_${version}_${arch}.deb"
[ -f "$deb" ] || { echo "build-deb.sh: no $deb" >&2; exit 1; }
# lintian's errors fail the build; its warnings are printed.
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "$deb"

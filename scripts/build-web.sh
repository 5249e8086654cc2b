#!/usr/bin/env bash
# Builds the web page into build-web/web/ with Debian's emscripten (see
# docs/web.md). As root it installs what is missing.
#
#   scripts/build-web.sh                 the page with an empty settings block
#   scripts/build-web.sh --conf FILE     FILE's settings written into the page
#   scripts/build-web.sh --conf-url URL  the page fetches its settings from URL
#
# Either way index.html and its .gz and .br copies are made together, so a
# server that sends the compressed copy sends the same settings.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
conf="" conf_url=""
while [ $# -gt 0 ]; do
  case $1 in
    --conf) [ $# -ge 2 ] || { echo "build-web.sh: --conf needs a file" >&2; exit 1; }
      [ -f "$2" ] && [ -r "$2" ] || { echo "build-web.sh: $2: not a readable file" >&2; exit 1; }
      conf="$(realpath "$2")"; shift 2 ;;
    --conf-url) [ $# -ge 2 ] || { echo "build-web.sh: --conf-url needs an address" >&2; exit 1; }
      conf_url="$2"; shift 2 ;;
    -h|--help) sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "build-web.sh: unknown argument '$1' (--conf FILE or --conf-url URL)" >&2; exit 1 ;;
  esac
done
if [ -n "$conf" ] && [ -n "$conf_url" ]; then
  echo "build-web.sh: --conf or --conf-url, not both" >&2
  exit 1
fi
. "$top/scripts/ensure-packages.sh"
ensure_packages cmake make emscripten fonts-dejavu-core fonttools gzip brotli
# npm fetches xterm.js at the version of web/package-lock.json.
command -v npm >/dev/null || ensure_packages nodejs npm
# emscripten's JavaScript optimiser needs Debian's node modules, which a node
# from elsewhere does not look in.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
cd "$top"
emcmake cmake --preset web -DJIXGEN_WEB_CONF="$conf" -DJIXGEN_WEB_CONF_URL="$conf_url" >/dev/null
cmake --build --preset web
if [ -n "$conf" ]; then
  echo "build-web/web/index.html holds the settings of $conf"
elif [ -n "$conf_url" ]; then
  echo "build-web/web/index.html fetches its settings from $conf_url"
fi

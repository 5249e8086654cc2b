#!/usr/bin/env bash
# Builds the web page into build-web/web/ with Debian's emscripten (see
# docs/web.md). As root it installs what is missing.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$top/scripts/ensure-packages.sh"
ensure_packages cmake make emscripten fonts-dejavu-core fonttools gzip brotli
# npm fetches xterm.js at the version of web/package-lock.json.
command -v npm >/dev/null || ensure_packages nodejs npm
# emscripten's JavaScript optimiser needs Debian's node modules, which a node
# from elsewhere does not look in.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
cd "$top"
emcmake cmake --preset web >/dev/null
cmake --build --preset web

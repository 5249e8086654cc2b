#!/usr/bin/env bash
# The Debian package as a sysop gets it: scripts/build-deb.sh builds it
# (lintian reporting no error), dpkg -i installs it, the installed programs
# run from where the package put them, and dpkg --purge removes it again,
# its conffile too. Needs root (dpkg).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "$(id -u)" -ne 0 ]; then
  echo "deb_package_test: needs root (dpkg -i)" >&2
  exit 1
fi
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
"$top/scripts/build-deb.sh"
version="$(sed -n 's/^project(jixgen VERSION \([0-9]*\.[0-9]*\)\..*/\1/p' "$top/CMakeLists.txt")"
deb="$top/build-deb/jixgen_${version}_$(dpkg --print-architecture).deb"
dpkg-query -W -f='${Status}' jixgen 2>/dev/null | grep -q 'install ok installed' &&
  fail "jixgen is installed here already; this test would remove it"
trap 'dpkg --purge jixgen >/dev/null 2>&1 || true' EXIT
dpkg -i "$deb" >/dev/null
[ "$(/usr/bin/jixgen --version)" = "jixgen $version" ] || fail "jixgen --version: $(/usr/bin/jixgen --version)"
[ "$(/usr/bin/jixgen-inbox --version)" = "jixgen-inbox $version" ] ||
  fail "jixgen-inbox --version: $(/usr/bin/jixgen-inbox --version)"
# The login program starts the installed jixgen (which, without a terminal, says so).
said="$(/usr/sbin/jixgen-login -c 'anything else' </dev/null 2>&1 || true)"
[ "$said" = "jixgen: standard input is not a terminal" ] || fail "jixgen-login: $said"
# Installed, the help names the installed manual page.
/usr/bin/jixgen --help | tail -n 1 | grep -qx 'The manual: man jixgen' || fail "--help's last line"
for page in man1/jixgen.1.gz man1/jixgen-inbox.1.gz man8/jixgen-login.8.gz; do
  [ -f "/usr/share/man/$page" ] || fail "no /usr/share/man/$page"
done
for doc in copyright README.md.gz docs/hosting.md.gz docs/door.md.gz docs/web.md.gz jixgen.conf.example; do
  [ -f "/usr/share/doc/jixgen/$doc" ] || fail "no /usr/share/doc/jixgen/$doc"
done
cmp -s /etc/jixgen/jixgen.conf "$top/jixgen.conf.example" || fail "/etc/jixgen/jixgen.conf is not the example"
grep -qx /etc/jixgen/jixgen.conf /var/lib/dpkg/info/jixgen.conffiles || fail "/etc/jixgen/jixgen.conf is no conffile"
dpkg --purge jixgen >/dev/null
trap - EXIT
[ ! -e /usr/bin/jixgen ] && [ ! -e /etc/jixgen/jixgen.conf ] || fail "dpkg --purge left files behind"
echo "deb_package_test: $(basename "$deb") ($(stat -c %s "$deb") bytes) built, lintian reported no error; installed, run and purged"

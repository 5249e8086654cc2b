# Sourced by ./run and ./test: makes sure the Debian packages a step needs are
# there. As root it installs what is missing; otherwise it stops with the one
# apt-get line the user needs.
ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing ${missing[*]} ..." >&2
    export DEBIAN_FRONTEND=noninteractive
    # Another install may hold the package lock for a while (two scripts at once).
    apt-get -o DPkg::Lock::Timeout=600 update -qq >&2 &&
      apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}" >&2 && return 0
    echo "Could not install: ${missing[*]}" >&2
    exit 1
  fi
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
}

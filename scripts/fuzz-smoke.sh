#!/usr/bin/env bash
# Builds the fuzz targets (clang with libFuzzer, under AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every one of them at once for a
# while, 30 seconds unless told otherwise; prints the executions per target.
# A smoke run for CI: longer runs are for hand, e.g.
#   scripts/fuzz-smoke.sh 3600
# A target that finds a fault leaves its input in build-fuzz/findings/.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$top/scripts/ensure-packages.sh"
ensure_packages cmake make clang libclang-rt-14-dev
seconds="${1:-30}"
cd "$top"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/jixgen-fuzz-XXXXXX")"
trap 'rm -rf "$work"' EXIT
findings="$top/build-fuzz/findings"
mkdir -p "$findings"

targets=()
for binary in build-fuzz/*_fuzz; do
  [ -x "$binary" ] && targets+=("$(basename "$binary")")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets were built" >&2
  exit 1
fi

pids=()
for target in "${targets[@]}"; do
  corpus="$work/$target"
  mkdir -p "$corpus"
  # The settings parser starts from the example file.
  [ "$target" = settings_fuzz ] && cp jixgen.conf.example "$corpus/"
  # The drop file parser starts from a board's DOOR32.SYS.
  [ "$target" = drop_file_fuzz ] &&
    printf '%s\r\n' 2 7 115200 'Synchronet 3.20' 42 'Pat Doe' Q-Ball 50 37 1 3 >"$corpus/door32.sys"
  # The application reader starts from the writer's golden files.
  [ "$target" = application_reader_fuzz ] && cp tests/golden/*.APP "$corpus/"
  # Every target starts from the inputs kept for it: those that once found a
  # fault in it, and for the key decoder the terminal's answers in their
  # 7-bit and 8-bit forms, whose states random bytes seldom reach.
  [ -d "tests/fuzz_corpus/$target" ] && cp "tests/fuzz_corpus/$target/"* "$corpus/"
  "build-fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$target-" "$corpus" >"$work/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
printf '%-22s %12s  %s\n' target executions result
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  result=ok
  wait "${pids[$i]}" || result=FAILED
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log" | tail -n 1)"
  printf '%-22s %12s  %s\n' "$target" "${runs:-?}" "$result"
  if [ "$result" != ok ]; then
    failed=1
    echo "--- $target:" >&2
    tail -n 40 "$work/$target.log" >&2
  fi
done
exit "$failed"

#!/usr/bin/env bash
# Runs the bench (BIN_DIR/bench_driver, bench/driver.cpp, which reads the records and makes and
# times everything) in a scratch folder that goes whatever happens, shows its table as it
# comes, and ends with the count and list of missed targets: exit status 1 when one is missed.
# With --record it also writes the table to bench/results.md, its picture to
# bench/results.svg (by bench/plot.sh) and the table into the README between its bench
# markers; else it leaves them alone and writes both beside BIN_DIR, in ../bench/. SEED and
# PAUSE in the environment are the driver's --seed and --pause.
# Usage: bench/run.sh [--record] BIN_DIR [REPEATS]
set -euo pipefail
usage() { echo "usage: bench/run.sh [--record] BIN_DIR [REPEATS]" >&2; exit 2; }
record=false
[ "${1:-}" = --record ] && { record=true; shift; }
[ $# -ge 1 ] && [ $# -le 2 ] && [ -x "${1:-}/bench_driver" ] || usage
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

options=(--summary "$work/summary")
[ -n "${SEED:-}" ] && options+=(--seed "$SEED")
[ -n "${PAUSE:-}" ] && options+=(--pause "$PAUSE")
status=0
"$bin/bench_driver" "${options[@]}" "$top" "$bin" "$work" ${2:+"$2"} | tee "$work/results.md" || status=$?
[ -f "$work/summary" ] || exit "$((status == 0 ? 1 : status))"  # the driver stopped before its table

out=$work/results.md
if $record; then
  cp "$out" "$here/results.md"
  "$here/plot.sh" "$here/results.md" "$here/results.svg"
  awk -v results="$here/results.md" '
    /<!-- bench:start -->/ { print; while ((getline line < results) > 0) print line; skip = 1; next }
    /<!-- bench:end -->/ { skip = 0 }
    !skip { print }' "$top/README.md" > "$work/README.md"
  cp "$work/README.md" "$top/README.md"
  echo
  echo "Recorded: bench/results.md, bench/results.svg and the README's table."
else
  mkdir -p "$bin/../bench"
  cp "$out" "$bin/../bench/results.md"
  "$here/plot.sh" "$bin/../bench/results.md" "$bin/../bench/results.svg"
  echo
  echo "Not recorded: bench/results.md, bench/results.svg and README.md are as they were (make"
  echo "bench-record, or bench/run.sh --record, records them). This run's table and picture:"
  echo "$(cd "$bin/../bench" && pwd)/results.md and results.svg."
fi
echo
cat "$work/summary"
exit "$status"

#!/usr/bin/env bash
# One pass's lines of `make test`'s final summary: its name and time, ctest's verdict (or why
# it did not run), every failed test, and every skipped test with the reason its GTEST_SKIP
# gave, which ctest keeps only in the tree's Testing/Temporary/LastTest.log.
# Usage: tests/support/summary.sh PASS LOG TREE SECONDS
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: tests/support/summary.sh PASS LOG TREE SECONDS" >&2; exit 2; }
pass=$1 log=$2 tree=$3 seconds=$4
head=$(printf '%-23s' "$pass ($((seconds / 60))m$(printf '%02d' $((seconds % 60)))s):")
if [ ! -f "$log" ]; then
  echo "$head did not run"
  exit 0
fi
if grep -q 'No tests were found' "$log"; then
  echo "$head no test ran (GoogleTest missing? install libgtest-dev)"
  exit 0
fi
verdict=$(grep -E 'tests passed|tests failed|^(cross-[a-z0-9]*|nehalem|sse2): not run' "$log" | tail -n 1 || true)
if [ -z "$verdict" ]; then
  echo "$head did not build or run; see $log"
  exit 0
fi
skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$log")
count=$(printf '%s' "$skipped" | grep -c . || true)
[ "$count" = 0 ] && echo "$head $verdict" || echo "$head $verdict; $count skipped:"
# Failed tests by name, with how they failed (Failed, Timeout, SEGFAULT...), as ctest lists them.
sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (\(Failed\|Timeout\|[A-Z][A-Za-z]*\))$/\1: \2/p' "$log" |
  grep -v ': Skipped$' | while IFS= read -r failed; do printf '%25s%s\n' "" "failed: $failed"; done || true
[ "$count" = 0 ] && exit 0
# The reason is the text between gtest's "file:line: Skipped" and its "[  SKIPPED ]" line.
results=$tree/Testing/Temporary/LastTest.log
while IFS= read -r name; do
  reason=""
  if [ -f "$results" ]; then
    reason=$(awk -v name="$name" '
      /^[0-9]+\/[0-9]+ Test: / { current = substr($0, index($0, ": ") + 2) }
      current == name && /: Skipped$/ { taking = 1; next }
      current == name && taking && /^\[  SKIPPED \]/ { taking = 0; exit }
      taking { text = text (text == "" ? "" : " ") $0 }
      END { print text }' "$results")
  fi
  printf '%25s%s: %s\n' "" "$name" "${reason:-no reason given}"
done <<<"$skipped"

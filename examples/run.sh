#!/usr/bin/env bash
# Runs the judge with every program of programs.txt over its task's folder of tests, showing
# first the worked example's input and the answer the program writes for it, then each test's
# verdict; the status fails when any test of any program does.
# Usage: examples/run.sh BIN_DIR
set -uo pipefail
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
status=0
while read -r program task _; do
  case $program in "#"* | "") continue ;; esac
  echo
  # The worked example, run by hand in a scratch directory as a user would.
  scratch=$(mktemp -d)
  cp "$here/$task/01-worked.in" "$scratch/$task.in"
  echo "== $program: $task.in"
  cat "$scratch/$task.in"
  (cd "$scratch" && "$bin/$program") || status=1
  echo "-- $task.out"
  cat "$scratch/$task.out" 2>/dev/null
  [ -s "$scratch/$task.out" ] && [ -n "$(tail -c 1 "$scratch/$task.out")" ] && echo "  (no line end)"
  rm -rf "$scratch"
  echo
  (cd "$here" && "$bin/judge" "$bin/$program" "$task") || status=1
done < "$here/../programs.txt"
exit $status

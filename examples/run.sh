#!/usr/bin/env bash
# Runs every program on its bundled example in a scratch directory, shows the input and the
# answer, and checks the answer against the expected file byte for byte.
# Usage: examples/run.sh BIN_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
# Every program of programs.txt, with its task word.
while read -r program task _; do
  case $program in "#"* | "") continue ;; esac
  expected=$here/$task/$program.out
  [ -f "$expected" ] || expected=$here/$task/$task.out
  rm -f "$scratch"/*
  cp "$here/$task/$task.in" "$scratch/"
  (cd "$scratch" && "$bin/$program")
  echo "== $program: $task.in"
  cat "$scratch/$task.in"
  echo "-- $task.out"
  cat "$scratch/$task.out"
  [ -n "$(tail -c 1 "$scratch/$task.out")" ] && echo "  (no line end)"
  if cmp -s "$scratch/$task.out" "$expected"; then
    echo "-- as expected"
  else
    echo "-- DIFFERS from $expected"
    status=1
  fi
done < "$here/../programs.txt"
exit $status

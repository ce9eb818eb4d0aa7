#!/usr/bin/env bash
# Runs the judge with every program of programs.txt over its task's folder of tests, showing
# each test's verdict; the status fails when any test of any program does.
# Usage: examples/run.sh BIN_DIR
set -uo pipefail
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
status=0
while read -r program task _; do
  case $program in "#"* | "") continue ;; esac
  echo
  (cd "$here" && "$bin/judge" "$bin/$program" "$task") || status=1
done < "$here/../programs.txt"
exit $status

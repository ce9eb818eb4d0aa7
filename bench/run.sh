#!/usr/bin/env bash
# Times every program on its benchmark instances against the floor, writes the table to
# bench/results.md and puts it into the README between its bench markers.
# Usage: bench/run.sh BIN_DIR [REPEATS]
set -euo pipefail
bin=$(cd "$1" && pwd)
repeats=${2:-11}
here=$(cd "$(dirname "$0")" && pwd)
instances=$(mktemp -d)
trap 'rm -rf "$instances"' EXIT

# program: the instances it is measured on
plan=(
  "distinct_totals: subsequences-1-to-n subsequences-32-bit subsequences-1-to-10"
  "window_chains: binary-random"
  "cycle_timed: maniac-1260-away maniac-420-away"
  "cycle_bounded: maniac-1260-away maniac-420-away maniac-unreachable"
  "step_direct: stair-plain stair-negative-a stair-prime-distance stair-two-large-factors"
  "step_search: stair-plain stair-negative-a stair-prime-distance stair-two-large-factors"
)

cpu=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')
{
  echo "Measured $(date -u +%Y-%m-%d) on $cpu, $(nproc) cores; median of $repeats runs."
  echo
  echo "| program | instance | answer | median wall ms | floor ms | ratio | CPU ms | peak MiB |"
  echo "|---|---|---|---|---|---|---|---|"
  for entry in "${plan[@]}"; do
    program=${entry%%:*}
    for kind in ${entry#*:}; do
      task=${kind%%-*}
      file=$instances/$kind.in
      [ -f "$file" ] || "$bin/instances" "$kind" "$file"
      "$bin/measure" "$repeats" "$task" "$file" floor "$program" > "$instances/times"
      read -r _ floor_ms _ _ _ < <(sed -n 1p "$instances/times")
      read -r _ wall_ms cpu_ms peak_kib answer < <(sed -n 2p "$instances/times")
      awk -v p="$program" -v k="$kind" -v a="$answer" -v w="$wall_ms" -v f="$floor_ms" \
          -v c="$cpu_ms" -v m="$peak_kib" \
          'BEGIN { printf "| %s | %s | %s | %.2f | %.2f | %.2f | %.1f | %.1f |\n", p, k, a, w, f, w / f, c, m / 1024 }'
    done
  done
  # A word far larger than memory, through a FIFO: what the program holds must not grow.
  fifo_dir=$(mktemp -d "$instances/fifo.XXXXXX")
  mkfifo "$fifo_dir/binary.in"
  (printf '1000000000\n'; yes 0110111 | tr -d '\n') > "$fifo_dir/binary.in" 2>/dev/null &
  writer=$!
  stats=$(cd "$fifo_dir" && /usr/bin/time -f '%e %M' "$bin/window_chains" 2>&1 >/dev/null)
  kill "$writer" 2>/dev/null || true
  read -r fifo_s fifo_kib <<<"$stats"
  echo
  echo "window_chains, n = 10^9 digits through a FIFO: answer $(cat "$fifo_dir/binary.out"), $fifo_s s (the writer's pace), peak $(awk -v m="$fifo_kib" 'BEGIN { printf "%.1f", m / 1024 }') MiB."
} | tee "$here/results.md"

readme=$here/../README.md
awk -v results="$here/results.md" '
  /<!-- bench:start -->/ { print; while ((getline line < results) > 0) print line; skip = 1; next }
  /<!-- bench:end -->/ { skip = 0 }
  !skip { print }' "$readme" > "$instances/README.md"
cp "$instances/README.md" "$readme"

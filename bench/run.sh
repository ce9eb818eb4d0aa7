#!/usr/bin/env bash
# Times every program on its benchmark instances against its yardstick (the token-counting
# floor, beside it the raw-read floor, or for the stair programs a static empty program),
# writes the table to bench/results.md, draws its ratios beside it (bench/results.svg, by
# bench/plot.sh) and puts the table into the README between its bench markers.
# Usage: bench/run.sh BIN_DIR [REPEATS]
set -euo pipefail
usage() { echo "usage: bench/run.sh BIN_DIR [REPEATS]" >&2; exit 2; }
[ $# -ge 1 ] && [ $# -le 2 ] && [ -x "${1:-}/measure" ] || usage
repeats=${2:-11}
[[ $repeats =~ ^[1-9][0-9]*$ ]] || usage
[ -x /usr/bin/time ] || { echo "bench/run.sh: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
instances=$(mktemp -d)
writer=""
cleanup() {
  [ -n "$writer" ] && kill "$writer" 2>/dev/null
  rm -rf "$instances"
}
trap cleanup EXIT

# program | yardstick | ratio target | second target | runs | instances. The second target is
# on the ratio to the raw-read floor against the token-counting floor, and on CPU time against
# the empty program ("-": none). Runs are REPEATS times the number given: the shorter a run,
# the more of it is the machine's noise.
plan=(
  "distinct_totals|floor|1.5|-|1|subsequences-1-to-n subsequences-32-bit subsequences-1-to-10 subsequences-10m-32-bit subsequences-crafted subsequences-3m-32-bit subsequences-3m-crafted"
  "window_chains|floor|1.2|3.5|3|binary-random"
  "cycle_timed|floor|1.5|3|3|maniac-1260-away maniac-420-away maniac-unreachable"
  "cycle_bounded|floor|1.2|3|3|maniac-1260-away maniac-420-away maniac-unreachable"
  "step_direct|empty|1.5|1.15|10|stair-plain stair-negative-a stair-prime-distance stair-two-large-factors"
  "step_search|empty|1.5|1.15|10|stair-plain stair-negative-a stair-prime-distance stair-two-large-factors"
)
# Runs again in the one directory, each finding the answer of the one before: program | instance.
again=("step_direct|stair-plain" "step_search|stair-plain" "window_chains|binary-random")
again_target=0.1  # ms of wall time above the runs in a fresh directory

# Every program of programs.txt must have its entry above.
while read -r program _; do
  case $program in "#"* | "") continue ;; esac
  printf '%s\n' "${plan[@]}" | grep -q "^$program|" || { echo "bench/run.sh: $program has no plan entry" >&2; exit 1; }
done < "$here/../programs.txt"

cpu=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')
{
  echo "Measured $(date -u +%Y-%m-%d) on $cpu, $(nproc) cores, $(uname -m); median of $repeats runs ($((repeats * 3)) for"
  echo "window_chains and the maniac programs, $((repeats * 10)) for the stair programs, $((repeats * 20)) for the runs"
  echo "again), programs and yardstick taking turns. Peak memory is the largest resident size of one run."
  echo
  echo "| program | instance | answer | median ms | yardstick | yardstick ms | ratio | target | raw-read ms | ratio to raw | CPU ms | peak MiB |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
  second=()  # the lines of the second targets, printed after the table
  for entry in "${plan[@]}"; do
    IFS='|' read -r program yardstick target second_target times kinds <<<"$entry"
    for kind in $kinds; do
      task=${kind%%-*}
      file=$instances/$kind.in
      [ -f "$file" ] || "$bin/instances" "$kind" "$file"
      # Beside the strict floor, the raw-read floor: bringing the bytes in and no more.
      raw=""
      [ "$yardstick" = floor ] && raw=raw_floor
      "$bin/measure" $((repeats * times)) "$task" "$file" "$yardstick" $raw "$program" > "$instances/times"
      read -r _ floor_ms floor_cpu _ _ < <(sed -n 1p "$instances/times")
      raw_ms=""
      [ -n "$raw" ] && read -r _ raw_ms _ _ _ < <(sed -n 2p "$instances/times")
      read -r _ wall_ms cpu_ms peak_kib answer < <(tail -n 1 "$instances/times")
      [ "$kind" = subsequences-32-bit ] && million_ms=$wall_ms
      [ "$kind" = subsequences-10m-32-bit ] && ten_million_ms=$wall_ms ten_million_kib=$peak_kib
      # CPU time and peak memory of each crafted instance and of the random one of its size.
      case $kind in
        subsequences-32-bit) random_1m="$cpu_ms $peak_kib" ;;
        subsequences-3m-32-bit) random_3m="$cpu_ms $peak_kib" ;;
        subsequences-crafted) crafted_1m="$cpu_ms $peak_kib" ;;
        subsequences-3m-crafted) crafted_3m="$cpu_ms $peak_kib" ;;
      esac
      awk -v p="$program" -v k="$kind" -v a="$answer" -v w="$wall_ms" -v y="$yardstick" -v f="$floor_ms" \
          -v t="$target" -v c="$cpu_ms" -v m="$peak_kib" -v raw="$raw_ms" \
          'BEGIN { r = w / f
                   verdict = k ~ /10m/ ? "per element and memory, below" : \
                             k ~ /3m|crafted/ ? "crafted against random, below" : (r <= t ? "met: <= " t : "missed: <= " t)
                   raw_cells = raw == "" ? "- | -" : sprintf("%.2f | %.2f", raw, w / raw)
                   printf "| %s | %s | %s | %.2f | %s | %.2f | %.2f | %s | %s | %.1f | %.1f |\n",
                   p, k, a, w, y, f, r, verdict, raw_cells, c, m / 1024 }'
      [ "$second_target" = - ] && continue
      second+=("$(awk -v p="$program" -v k="$kind" -v t="$second_target" -v raw="$raw_ms" -v w="$wall_ms" \
                     -v c="$cpu_ms" -v fc="$floor_cpu" 'BEGIN {
        if (raw != "") { r = w / raw; what = "times the raw-read floor, wall" }
        else { r = c / fc; what = "times the empty program, CPU" }
        printf "- %s, %s: %.2f %s (target: at most %s): %s\n", p, k, r, what, t, r <= t ? "met" : "missed" }')")
    done
  done
  echo
  printf '%s\n' "${second[@]}"

  # The same program in a fresh directory and, by turns, again and again in one directory.
  echo
  for entry in "${again[@]}"; do
    IFS='|' read -r program kind <<<"$entry"
    task=${kind%%-*}
    file=$instances/$kind.in
    [ -f "$file" ] || "$bin/instances" "$kind" "$file"
    "$bin/measure" --again $((repeats * 20)) "$task" "$file" "$program" > "$instances/times"
    read -r _ fresh_ms _ _ _ < <(sed -n 1p "$instances/times")
    read -r _ again_ms _ _ _ < <(sed -n 2p "$instances/times")
    read -r _ diff_ms _ _ _ < <(sed -n 3p "$instances/times")
    awk -v p="$program" -v k="$kind" -v f="$fresh_ms" -v a="$again_ms" -v d="$diff_ms" -v t="$again_target" 'BEGIN {
      printf "- %s, %s, run again where its last answer is: %.2f ms wall against %.2f in a fresh directory, each run %+.3f ms from the fresh one before it, median (target: at most %s above): %s\n",
             p, k, a, f, d, t, d <= t ? "met" : "missed" }'
  done

  echo
  awk -v a="$million_ms" -v b="$ten_million_ms" -v m="$ten_million_kib" 'BEGIN {
    limit = (9 * 10000000 + 8 * 1048576) / 1024
    printf "distinct_totals, 10^7 values over the 32-bit range: %.2f ns per element against %.2f at 10^6 (%.2f times; target: at most 1.3), peak %.1f MiB (target: at most %.1f MiB, 9 bytes per element and 8 MiB).\n",
           b / 10, a, (b / 10) / a, m / 1024, limit / 1024 }'

  # SIZE, then the CPU ms and peak KiB of the random instance and of the crafted one.
  crafted_line() {
    awk -v s="$1" -v rc="$2" -v rk="$3" -v cc="$4" -v ck="$5" 'BEGIN {
      printf "distinct_totals, %s values crafted against the fixed hash of earlier versions: %.2f times the CPU time of random 32-bit values (target: at most 3), peak %.1f MiB against %.1f (target: at most %.1f, 1.5 times and 8 MiB).\n",
             s, cc / rc, ck / 1024, rk / 1024, (1.5 * rk + 8192) / 1024 }'
  }
  echo
  # shellcheck disable=SC2086 # each holds two numbers
  crafted_line "10^6" $random_1m $crafted_1m
  # shellcheck disable=SC2086
  crafted_line "3*10^6" $random_3m $crafted_3m

  # A word far larger than memory, through a FIFO: what the program holds must not grow.
  fifo_dir=$(mktemp -d "$instances/fifo.XXXXXX")
  mkfifo "$fifo_dir/binary.in"
  (printf '1000000000\n'; yes 0110111 | tr -d '\n') > "$fifo_dir/binary.in" 2>/dev/null &
  writer=$!
  stats=$(cd "$fifo_dir" && /usr/bin/time -f '%e %M' "$bin/window_chains" 2>&1 >/dev/null)
  kill "$writer" 2>/dev/null || true
  writer=""
  read -r fifo_s fifo_kib <<<"$stats"
  echo
  echo "window_chains, n = 10^9 digits through a FIFO: answer $(cat "$fifo_dir/binary.out"), $fifo_s s" \
       "(the writer's pace), peak $(awk -v m="$fifo_kib" 'BEGIN { printf "%.1f", m / 1024 }') MiB (target: at most 8 MiB)."
} | tee "$here/results.md"
"$here/plot.sh" "$here/results.md" "$here/results.svg"

readme=$here/../README.md
awk -v results="$here/results.md" '
  /<!-- bench:start -->/ { print; while ((getline line < results) > 0) print line; skip = 1; next }
  /<!-- bench:end -->/ { skip = 0 }
  !skip { print }' "$readme" > "$instances/README.md"
cp "$instances/README.md" "$readme"

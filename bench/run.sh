#!/usr/bin/env bash
# Times every program of programs.txt on the instances its record names (records/, the rows
# "bench-"), in CPU time against its yardsticks (the strict floor and the raw-read floor, or
# for the stair programs the static empty program), prints the table and the lines of the
# other targets, and ends with the count and list of missed targets: exit status 1 when one is
# missed. With --record it also writes the table to bench/results.md, its picture to
# bench/results.svg (by bench/plot.sh) and the table into the README between its bench
# markers; else it leaves them alone and writes both beside BIN_DIR, in ../bench/.
# Usage: bench/run.sh [--record] BIN_DIR [REPEATS]
set -euo pipefail
usage() { echo "usage: bench/run.sh [--record] BIN_DIR [REPEATS]" >&2; exit 2; }
record=false
[ "${1:-}" = --record ] && { record=true; shift; }
[ $# -ge 1 ] && [ $# -le 2 ] && [ -x "${1:-}/measure" ] || usage
repeats=${2:-31}
[[ $repeats =~ ^[1-9][0-9]*$ ]] || usage
[ -x /usr/bin/time ] || { echo "bench/run.sh: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
instances=$(mktemp -d)
writer=""
cleanup() {
  [ -n "$writer" ] && kill "$writer" 2>/dev/null
  rm -rf "$instances"
}
trap cleanup EXIT

out=$instances/results.md
say() { printf '%s\n' "$*" | tee -a "$out"; }
targets=0
missed=()
# VALUE LIMIT WHAT: sets `said` to "met" or "missed" and counts the target, a miss as WHAT.
verdict() {
  targets=$((targets + 1))
  said=met
  awk -v v="$1" -v t="$2" 'BEGIN { exit !(v <= t) }' || { said=missed; missed+=("$3"); }
}
# PROGRAM OTHER: the median ratio of their CPU times in one turn, as measure gives it, which a
# busy spell of the machine meets on both sides alike.
paired() { awk -v n="$1/$2" '$1 == n { printf "%.2f", $2 }' "$instances/times"; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# The rows of KEY in PROGRAM's record, without their keys.
rows() { sed -n "s/^$1: //p" "$top/records/$2.txt"; }

# Sets `file` to the instance NAME, made by the generator and its numbers, RECIPE, the first time.
declare -A made_by
instance() {
  file=$instances/$1.in
  if [ -z "${made_by[$1]:-}" ]; then
    # shellcheck disable=SC2086 # the generator and its numbers
    "$bin/instances" "$file" $2
    made_by[$1]=$2
  elif [ "${made_by[$1]}" != "$2" ]; then
    echo "bench/run.sh: $1 is made as '${made_by[$1]}' and as '$2'" >&2
    exit 1
  fi
}

programs=()
declare -A task_of
while read -r program task _; do
  case $program in "#"* | "") continue ;; esac
  [ -f "$top/records/$program.txt" ] && [ -n "$(rows bench-yardstick "$program")" ] && [ -n "$(rows bench-runs "$program")" ] ||
    { echo "bench/run.sh: $program has no record with bench rows (records/$program.txt)" >&2; exit 1; }
  [[ $(rows bench-yardstick "$program") =~ ^(floor|empty)$ ]] ||
    { echo "bench/run.sh: records/$program.txt: bench-yardstick '$(rows bench-yardstick "$program")', expected floor or empty" >&2; exit 1; }
  programs+=("$program")
  task_of[$program]=$task
done < "$top/programs.txt"

declare -A yard_name=([floor]="strict floor" [empty]="empty program")

# The measurements, each a job: ID, then the arguments of measure with the whole number of
# turns. All jobs run in $passes passes, each with its share of the turns, so that every figure
# is sampled across the whole bench: a spell of a busy machine that lasts longer than one
# measure falls on a share only. A figure is the median of the passes' (peak memory: the
# largest).
passes=3
jobs=()
job() { jobs+=("$*"); }
run_jobs() {
  local pass entry id again count
  mkdir -p "$instances/m"
  for ((pass = 1; pass <= passes; pass++)); do
    for entry in "${jobs[@]}"; do
      set -- $entry
      id=$1 again=""
      shift
      [ "$1" = --again ] && { again=--again; shift; }
      count=$(((${1} + passes - 1) / passes))
      shift
      # shellcheck disable=SC2086
      "$bin/measure" $again "$count" "$@" > "$instances/m/$id.$pass"
    done
  done
}
# Sets $instances/times to the lines of job ID as measure gives them, each number the median
# of the passes', the peak memory (the fourth word of a program's line) their largest.
results() {
  cat "$instances/m/$1".* | awk '
    function middle(list,    v, n, i, j, x) {
      n = split(list, v, " ")
      for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) { x = v[j]; v[j] = v[j - 1]; v[j - 1] = x }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    !($1 in seen) { seen[$1] = 1; order[++labels] = $1; width[$1] = NF; answer[$1] = $0 }
    { for (c = 2; c <= NF && c <= 4; c++) {
        if (c == 4 && NF >= 5) { if ($c + 0 > peak[$1] + 0) peak[$1] = $c }
        else values[$1, c] = values[$1, c] " " $c } }
    END {
      for (k = 1; k <= labels; k++) {
        l = order[k]; line = l
        for (c = 2; c <= width[l] && c <= 4; c++) line = line " " (c == 4 && width[l] >= 5 ? peak[l] : middle(values[l, c]))
        if (width[l] >= 5) { split(answer[l], words, " "); rest = ""; for (w = 5; w <= width[l]; w++) rest = rest " " words[w]; line = line rest }
        print line
      }
    }' > "$instances/times"
}

# PROGRAM YARDSTICK NAME TARGET...: a row's targets are '-' alone or pairs of a yardstick of
# the program (the raw-read floor beside the strict one) and a ratio; a row of any other words
# would be timed without its target, so it ends the bench before anything is measured.
check_targets() {
  local program=$1 yardstick=$2 name=$3 allowed=$2 words
  shift 3
  words="$*"
  [ "$yardstick" = floor ] && allowed="floor|raw"
  [ "$words" = - ] && return
  [ $# -gt 0 ] || set -- "(none)"
  while [ $# -gt 0 ]; do
    [[ $1 =~ ^($allowed)$ && ${2:-} =~ ^[0-9]+(\.[0-9]+)?$ ]] || {
      echo "bench/run.sh: records/$program.txt: bench-instance $name: targets '$words', expected - or pairs of $allowed and a ratio" >&2
      exit 1
    }
    shift 2
  done
}

# The jobs of every record's bench rows, and the instances they run on.
declare -A goals
plan() {
  local program task yardstick times name generator rest recipe floors
  for program in "${programs[@]}"; do
    task=${task_of[$program]} yardstick=$(rows bench-yardstick "$program") times=$(rows bench-runs "$program")
    floors=empty
    [ "$yardstick" = floor ] && floors="floor raw_floor"
    while read -r name generator rest; do
      recipe=$generator
      set -- $rest
      while [ $# -gt 0 ] && [[ $1 =~ ^-?[0-9]+$ ]]; do recipe+=" $1"; shift; done
      check_targets "$program" "$yardstick" "$name" "$@"
      goals[$program/$name]="$*"
      instance "$name" "$recipe"
      job "row.$program.$name" $((repeats * times)) "$task" "$file" $floors "$program"
    done < <(rows bench-instance "$program")
    while read -r name small _; do
      job "per.$program.$name" $((repeats * times)) "$task" "$instances/$small.in" "$program" "$program@$instances/$name.in"
    done < <(rows bench-per-element "$program")
    while read -r name random _; do
      job "like.$program.$name" $((repeats * times)) "$task" "$instances/$random.in" "$program" "$program@$instances/$name.in"
    done < <(rows bench-like "$program")
    while read -r name; do
      job "again.$program.$name" --again $((repeats * 20)) "$task" "$instances/$name.in" "$program"
    done < <(rows bench-again "$program")
  done
}

# PROGRAM NAME: one row of the table, with its targets ("floor R", "raw R", "empty R").
row() {
  local program=$1 name=$2 yardstick
  yardstick=$(rows bench-yardstick "$program")
  local -A goal=()
  set -- ${goals[$program/$name]}
  while [ $# -ge 2 ]; do goal[$1]=$2; shift 2; done
  results "row.$program.$name"
  local yard_cpu raw_cpu="" wall_ms cpu_ms peak_kib answer r target=- raw_cells="- | - | -"
  read -r _ _ yard_cpu _ _ < <(sed -n 1p "$instances/times")
  [ "$yardstick" = floor ] && read -r _ _ raw_cpu _ _ < <(sed -n 2p "$instances/times")
  read -r _ wall_ms cpu_ms peak_kib answer < <(grep "^$program " "$instances/times")
  r=$(paired "$program" "$([ "$yardstick" = floor ] && echo floor || echo empty)")
  if [ -n "${goal[$yardstick]:-}" ]; then
    verdict "$r" "${goal[$yardstick]}" "$program, $name: $r times the ${yard_name[$yardstick]} (at most ${goal[$yardstick]})"
    target="$said: <= ${goal[$yardstick]}"
  fi
  if [ -n "$raw_cpu" ]; then
    local rr raw_target=-
    rr=$(paired "$program" raw_floor)
    if [ -n "${goal[raw]:-}" ]; then
      verdict "$rr" "${goal[raw]}" "$program, $name: $rr times the raw-read floor (at most ${goal[raw]})"
      raw_target="$said: <= ${goal[raw]}"
    fi
    raw_cells="$raw_cpu | $rr | $raw_target"
  fi
  say "| $program | $name | $answer | $cpu_ms | $yardstick | $yard_cpu | $r | $target | $raw_cells | $(mib "$peak_kib") | $wall_ms |"
}

# PROGRAM LARGE SMALL RATIO BYTES: CPU time per element on the large instance against the
# small one, the two taking turns, and the large one's peak memory against BYTES per element
# and 8 MiB.
per_element() {
  local program=$1 large=$2 small=$3 most=$4 bytes=$5 n_large n_small r limit peak_kib
  read -r n_large _ < "$instances/$large.in"
  read -r n_small _ < "$instances/$small.in"
  results "per.$program.$large"
  r=$(awk -v r="$(paired "$program@$instances/$large.in" "$program")" -v l="$n_large" -v s="$n_small" \
        'BEGIN { printf "%.2f", r * s / l }')
  read -r _ _ _ peak_kib _ < <(grep "^$program@" "$instances/times")
  verdict "$r" "$most" "$program, $large: $r times the CPU time per element of $small (at most $most)"
  local time_said=$said
  limit=$(awk -v b="$bytes" -v n="$n_large" 'BEGIN { printf "%.1f", (b * n / 1024 + 8192) / 1024 }')
  verdict "$(mib "$peak_kib")" "$limit" "$program, $large: peak $(mib "$peak_kib") MiB (at most $limit)"
  say "- $program, $large: $r times the CPU time per element of $small, by turns (target: at most $most): $time_said; peak $(mib "$peak_kib") MiB (target: at most $limit MiB, $bytes bytes per element and 8 MiB): $said"
}

# PROGRAM INSTANCE RANDOM CPU MEMORY: CPU time and peak memory against random values of the
# same size, the two taking turns.
like() {
  local program=$1 name=$2 random=$3 most_cpu=$4 most_memory=$5 r limit peak_name peak_random
  results "like.$program.$name"
  r=$(paired "$program@$instances/$name.in" "$program")
  read -r _ _ _ peak_random _ < <(grep "^$program " "$instances/times")
  read -r _ _ _ peak_name _ < <(grep "^$program@" "$instances/times")
  verdict "$r" "$most_cpu" "$program, $name: $r times the CPU time of $random (at most $most_cpu)"
  local time_said=$said
  limit=$(awk -v f="$most_memory" -v k="$peak_random" 'BEGIN { printf "%.1f", (f * k + 8192) / 1024 }')
  verdict "$(mib "$peak_name")" "$limit" "$program, $name: peak $(mib "$peak_name") MiB (at most $limit)"
  say "- $program, $name: $r times the CPU time of $random, by turns (target: at most $most_cpu): $time_said; peak $(mib "$peak_name") MiB against $(mib "$peak_random") (target: at most $limit, $most_memory times and 8 MiB): $said"
}

# PROGRAM INSTANCE: the same program in a fresh directory and, by turns, again and again in
# one directory, each run finding the answer of the one before, as a judge's loop runs them.
again() {
  local program=$1 name=$2 fresh_ms again_ms diff_ms
  results "again.$program.$name"
  read -r _ fresh_ms _ _ _ < <(sed -n 1p "$instances/times")
  read -r _ again_ms _ _ _ < <(sed -n 2p "$instances/times")
  read -r _ diff_ms _ _ _ < <(sed -n 3p "$instances/times")
  verdict "$diff_ms" 0.1 "$program, $name run again: $diff_ms ms above a fresh directory (at most 0.1)"
  say "- $program, $name, run again where its last answer is: $again_ms ms wall against $fresh_ms in a fresh directory, each run $diff_ms ms from the fresh one before it, median (target: at most 0.1 above): $said"
}

# PROGRAM N PATTERN MIB: n digits of the pattern through a FIFO, far more than memory holds:
# what the program holds must not grow.
fifo() {
  local program=$1 n=$2 pattern=$3 most=$4 fifo_dir stats fifo_s fifo_kib task
  task=${task_of[$program]}
  fifo_dir=$(mktemp -d "$instances/fifo.XXXXXX")
  mkfifo "$fifo_dir/$task.in"
  (printf '%s\n' "$n"; yes "$pattern" | tr -d '\n') > "$fifo_dir/$task.in" 2>/dev/null &
  writer=$!
  stats=$(cd "$fifo_dir" && /usr/bin/time -f '%e %M' "$bin/$program" 2>&1 >/dev/null) ||
    { echo "bench/run.sh: $program, $n digits through a FIFO failed: $(head -n 1 <<<"$stats")" >&2; exit 1; }
  kill "$writer" 2>/dev/null || true
  writer=""
  read -r fifo_s fifo_kib <<<"$stats"
  verdict "$(mib "$fifo_kib")" "$most" "$program, $n digits through a FIFO: peak $(mib "$fifo_kib") MiB (at most $most)"
  say "- $program, n = $n through a FIFO: answer $(cat "$fifo_dir/$task.out"), $fifo_s s wall (the writer's pace), peak $(mib "$fifo_kib") MiB (target: at most $most MiB): $said"
}

plan
run_jobs
cpu_name=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')
say "Measured $(date -u +%Y-%m-%d) on $cpu_name, $(nproc) cores, $(uname -m)."
say "Every figure is the median CPU time (user and system) of a run, over $repeats runs times the"
say "program's bench-runs (records/) in $passes passes of the whole bench, programs and yardsticks"
say "taking turns, unless it says wall; peak memory is the largest resident size of one run."
say
say "| program | instance | answer | CPU ms | yardstick | its CPU ms | ratio | target | raw-read CPU ms | ratio to raw | target | peak MiB | wall ms |"
say "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for program in "${programs[@]}"; do
  while read -r name _; do row "$program" "$name"; done < <(rows bench-instance "$program")
done
say
for program in "${programs[@]}"; do
  while read -r -a words; do per_element "$program" "${words[@]}"; done < <(rows bench-per-element "$program")
  while read -r -a words; do like "$program" "${words[@]}"; done < <(rows bench-like "$program")
  while read -r -a words; do again "$program" "${words[@]}"; done < <(rows bench-again "$program")
  while read -r -a words; do fifo "$program" "${words[@]}"; done < <(rows bench-fifo "$program")
done

# The count and list of misses, last in the table and last on the screen, after the note of
# what was recorded.
{
  echo
  if [ ${#missed[@]} -eq 0 ]; then
    echo "All $targets targets met."
  else
    echo "${#missed[@]} of $targets targets missed:"
    for miss in "${missed[@]}"; do echo "- $miss"; done
  fi
} > "$instances/summary"
cat "$instances/summary" >> "$out"

if $record; then
  cp "$out" "$here/results.md"
  "$here/plot.sh" "$here/results.md" "$here/results.svg"
  awk -v results="$here/results.md" '
    /<!-- bench:start -->/ { print; while ((getline line < results) > 0) print line; skip = 1; next }
    /<!-- bench:end -->/ { skip = 0 }
    !skip { print }' "$top/README.md" > "$instances/README.md"
  cp "$instances/README.md" "$top/README.md"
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
cat "$instances/summary"
[ ${#missed[@]} -eq 0 ]

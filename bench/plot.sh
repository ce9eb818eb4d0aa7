#!/usr/bin/env bash
# Draws the ratios of a table of bench/run.sh as an SVG: one row per program and instance, on
# the left its CPU time against its yardstick (the strict floor, or the empty program for the
# stair programs), on the right against the raw-read floor, each with its target as a mark
# where it has one and a bar that misses it in orange. It reads only the table, so the picture
# always shows the figures of the table it is given. Usage: bench/plot.sh RESULTS_MD SVG
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: bench/plot.sh RESULTS_MD SVG" >&2; exit 2; }
awk '
  function esc(t) { gsub(/&/, "\\&amp;", t); gsub(/</, "\\&lt;", t); gsub(/>/, "\\&gt;", t); return t }
  function trim(t) { gsub(/^ +| +$/, "", t); return t }
  # The R of a target cell "met: <= R" or "missed: <= R"; empty for none.
  function cap(t) { return match(t, /<= [0-9.]+/) ? substr(t, RSTART + 3, RLENGTH - 3) : "" }
  # A table row: | program | instance | answer | CPU ms | yardstick | its ms | ratio | target |
  # raw-read ms | ratio to raw | target | ...
  /^\| [a-z_]+ \| [a-z0-9-]+ \|/ {
    split($0, c, "|")
    n++
    name[n] = trim(c[2]) ", " trim(c[3]); yard[n] = trim(c[6]); ratio[n] = trim(c[8]); raw[n] = trim(c[11])
    goal[n] = cap(trim(c[9])); miss[n] = trim(c[9]) ~ /^missed/
    raw_goal[n] = cap(trim(c[12])); raw_miss[n] = trim(c[12]) ~ /^missed/
    next
  }
  /^Measured / { measured = $0 }
  END {
    if (n == 0) { print "bench/plot.sh: no table rows" > "/dev/stderr"; exit 1 }
    label = 300; pw = 330; gap = 40; top = 70; rh = 20
    lmax = 2; rmax = 16  # the scales: ratios to the floor stay near 1, to the raw read up to ~15
    x1 = label; x2 = label + pw + gap
    w = x2 + pw + 20; h = top + n * rh + 40
    printf "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" font-family=\"sans-serif\" font-size=\"12\">\n", w, h
    printf "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n"
    printf "<text x=\"10\" y=\"20\" font-size=\"14\" font-weight=\"bold\">CPU time of each program against its yardsticks</text>\n"
    printf "<text x=\"10\" y=\"38\" fill=\"#555\">%s</text>\n", esc(substr(measured, 1, index(measured ";", ";") - 1))
    printf "<text x=\"%d\" y=\"%d\">against the strict floor (stair: the empty program)</text>\n", x1, top - 12
    printf "<text x=\"%d\" y=\"%d\">against the raw-read floor</text>\n", x2, top - 12
    # Grid lines with their values, then one row per instance.
    for (v = 0; v <= lmax; v += 0.5) grid(x1 + v / lmax * pw, v)
    for (v = 0; v <= rmax; v += 4) grid(x2 + v / rmax * pw, v)
    for (i = 1; i <= n; i++) {
      y = top + (i - 1) * rh
      printf "<text x=\"%d\" y=\"%d\" text-anchor=\"end\">%s</text>\n", label - 8, y + 14, esc(name[i])
      bar(x1, y, ratio[i], lmax, miss[i] ? "#d95f02" : "#1b9e77")
      if (goal[i] != "") tick(x1 + goal[i] / lmax * pw, y)
      if (raw[i] != "-" && raw[i] != "") {
        bar(x2, y, raw[i], rmax, raw_miss[i] ? "#d95f02" : "#7570b3")
        if (raw_goal[i] != "") tick(x2 + raw_goal[i] / rmax * pw, y)
      } else {
        printf "<text x=\"%d\" y=\"%d\" fill=\"#888\">no raw-read floor (%s)</text>\n", x2 + 4, y + 14, esc(yard[i])
      }
    }
    ly = top + n * rh + 25
    printf "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#e7298a\" stroke-width=\"3\"/>\n", x1, ly - 4, x1, ly + 8
    printf "<text x=\"%d\" y=\"%d\">target where the instance has one; a bar past it is orange</text>\n", x1 + 8, ly + 6
    print "</svg>"
  }
  function grid(x, v) {
    printf "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#ddd\"/>\n", x, top - 4, x, top + n * rh
    printf "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\" fill=\"#555\">%s</text>\n", x, top + n * rh + 12, v
  }
  function bar(x, y, r, max, colour,    len) {
    len = (r + 0 > max ? max : r + 0) / max * pw
    printf "<rect x=\"%d\" y=\"%d\" width=\"%.1f\" height=\"%d\" fill=\"%s\"/>\n", x, y + 3, len, rh - 6, colour
    printf "<text x=\"%.1f\" y=\"%d\" font-size=\"10\">%s</text>\n", x + len + 3, y + 14, r
  }
  function tick(x, y) {
    printf "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#e7298a\" stroke-width=\"3\"/>\n", x, y + 1, x, y + rh - 1
  }
' "$1" > "$2"

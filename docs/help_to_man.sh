#!/bin/sh
# Makes a program's manual page from its --help and --version, gzipped (-9n) as Debian wants:
# the usage line is the synopsis, the lines up to the first blank one the name and description,
# a line ending in ':' a section, an indented line starting with '-' an option, as is one
# indented by two that holds a gap of two blanks (a term and its text). Linear in the
# help; needs only sh, sed, awk and gzip; checked by environment_test (ManualPageHoldsTheHelp).
# Usage: docs/help_to_man.sh PAGE.1.gz [EMULATOR ARGS...] PROGRAM
set -eu
[ $# -ge 2 ] || { echo "usage: docs/help_to_man.sh PAGE.1.gz [EMULATOR ARGS...] PROGRAM" >&2; exit 2; }
page=$1
shift
help=$("$@" --help)
version=$("$@" --version)
# troff's escape character and its minus sign, and a control character starting a line,
# made literal before the structure is read.
printf '%s\n' "$help" | sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/" |
  awk -v version="${version#* }" '
    NR == 1 { sub(/^Usage: /, ""); program = $1; synopsis = substr($0, length(program) + 2); next }
    !described && $0 == "" {
      described = 1
      print ".TH " toupper(program) " 1 \"\" \"contest-batch " version "\" \"User Commands\""
      print ".SH NAME"; print program " \\- " summary
      print ".SH SYNOPSIS"; print ".B " program; print synopsis
      print ".SH DESCRIPTION"; print summary
      next
    }
    !described { summary = summary (summary == "" ? "" : " ") $0; next }
    /^[A-Z][^:]*:$/ { sub(/:$/, ""); print ".SH " toupper($0); next }
    /^  \\-/ || /^  [^ ].*[^ ]  +[^ ]/ {
      sub(/^  /, ""); split_at = index($0, "  ")
      print ".TP"; print "\\fB" substr($0, 1, split_at - 1) "\\fR"
      text = substr($0, split_at); sub(/^ +/, "", text); print text
      next
    }
    { sub(/^ +/, ""); print }
  ' | gzip -9n > "$page"

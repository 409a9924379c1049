#!/usr/bin/env bash
# Each program's manual page describes every option its --help names (as the
# tag of an entry of its OPTIONS section), and groff renders it without a
# warning.
#   man_pages_check.sh MAN_DIR PROGRAM...
set -uo pipefail
man_dir=$1
shift
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for program in "$@"; do
  name=$(basename "$program")
  page="$man_dir/$name.1"
  [[ -s "$page" ]] || { fail "no manual page $page"; continue; }
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [[ -z "$warnings" ]] || fail "groff warns on $name.1: $warnings"
  # The tags of the OPTIONS section's entries (the line after each .TP),
  # roff's minus signs and font changes undone.
  text=$(awk '/^\.SH/ {in_options = ($2 == "OPTIONS")} in_options && tag {print} {tag = ($0 == ".TP")}' "$page" |
         sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g')
  options=$(env -u DISPLAY "$program" --help | grep -oE '(^|[ [])(-o|--[a-z][a-z-]*)' | tr -d ' [' | sort -u)
  [[ -n "$options" ]] || fail "$name --help names no option"
  for option in $options; do
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$text" || fail "$name.1 does not describe $option"
  done
  echo "$name.1: $(wc -w <<<"$options") options"
done
[[ $failures -eq 0 ]]

#!/usr/bin/env bash
# Every program answers --version with one line, "NAME VERSION", and --help
# with its text, exit status 0 and nothing on standard error; without a
# display, so neither opens a window or touches the screen mode. The help
# names the formats the build reads: with the assimp loader, the viewer's
# and the snapshot tool's help say so.
#   programs_version_help.sh VERSION WITH_ASSIMP PROGRAM...
set -uo pipefail
errfile=$(mktemp)
trap 'rm -f "$errfile"' EXIT
version=$1 with_assimp=$2
shift 2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for program in "$@"; do
  name=$(basename "$program")
  for option in --version --help; do
    out=$(env -u DISPLAY timeout 20 "$program" "$option" 2>"$errfile")
    status=$?
    err=$(cat "$errfile")
    [[ $status -eq 0 ]] || fail "$name $option exited $status"
    [[ -z "$err" ]] || fail "$name $option wrote to standard error: $err"
    case $option in
      --version)
        [[ "$out" == "$name $version" ]] || fail "$name --version printed '$out', expected '$name $version'" ;;
      --help)
        head -n1 <<<"$out" | grep -qi "^usage: $name" || fail "$name --help does not begin with its usage line"
        grep -q -- "--version" <<<"$out" || fail "$name --help does not list --version"
        if [[ $with_assimp == 1 && $name != liver_viewer ]]; then
          grep -q "assimp" <<<"$out" || fail "$name --help does not name the assimp loader's formats"
        fi
        if tr '\n' ' ' <<<"$out" | grep -q "a 3DS model or a scene description file"; then
          fail "$name --help says it reads only 3DS models and scene files"
        fi ;;
    esac
  done
done
[[ $failures -eq 0 ]] || exit 1
echo "--version and --help of $# programs"

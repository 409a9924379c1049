#!/usr/bin/env bash
# What `make run` does without a display: tools/run-viewer.sh starts a
# private Xvnc, runs the viewer there, saves a 640 x 480 screenshot and the
# console, ends the viewer with Escape (status 0) and the screen is back at
# the server's own size.
#
#   make_run_check.sh BUILD_DIR RUN_VIEWER_SCRIPT
set -euo pipefail
build=$1
script=$2
fail() { echo "make_run_check: FAILED: $*" >&2; exit 1; }

out=$(env -u DISPLAY KELTA_RUN_SECONDS=3 bash "$script" "$build" 2>&1) || { echo "$out"; fail "run-viewer.sh ended with an error"; }
echo "$out"
shot="$build/viewer-run/liver_viewer.png"
console="$build/viewer-run/console.txt"
grep -q "^run-viewer: screenshot *$(realpath "$shot")$" <<<"$out" || fail "the screenshot's path is not reported"
[[ "$(identify -format '%wx%h' "$shot")" == 640x480 ]] || fail "$shot is not a 640 x 480 picture"
grep -q "^Resolution successfully changed!$" "$console" || fail "the console output lacks the mode switch"
grep -q "ended on Escape with status 0; the screen is back at 1400x1050$" <<<"$out" ||
  fail "the viewer did not end on Escape with the screen put back"
echo "make_run_check: passed"

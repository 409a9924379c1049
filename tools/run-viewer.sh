#!/usr/bin/env bash
# Runs the liver viewer from a build folder (what `make run` calls).
#
#   tools/run-viewer.sh [BUILD_DIR]
#
# With $DISPLAY set, the viewer starts on that display, in the folder that
# holds its two models, and runs until Escape. Without a display, a private
# Xvnc starts on a free display number; the viewer runs there for a few
# seconds, a screenshot (PNG) and the console output are saved, the viewer
# is ended with Escape and the server is stopped.
set -euo pipefail

build=${1:-build}
viewer_dir="$build/apps/liver_viewer"
viewer="$viewer_dir/liver_viewer"
for f in "$viewer" "$viewer_dir/SomenteParenquima.3ds" "$viewer_dir/SomenteVeiasLight.3ds"; do
  if [[ ! -e "$f" ]]; then
    echo "run-viewer: $f is missing; build first (make build)" >&2
    exit 1
  fi
done

if [[ -n "${DISPLAY:-}" ]]; then
  cd "$viewer_dir"
  exec ./liver_viewer "$@"
fi

seconds=${KELTA_RUN_SECONDS:-5}
out="$build/viewer-run"
mkdir -p "$out"
out=$(cd "$out" && pwd)
shot="$out/liver_viewer.png"
console="$out/console.txt"
rm -f "$shot" "$console"

xvnc_pid=""
viewer_pid=""
cleanup() {
  [[ -n "$viewer_pid" ]] && kill "$viewer_pid" 2>/dev/null || true
  [[ -n "$xvnc_pid" ]] && kill "$xvnc_pid" 2>/dev/null || true
  [[ -n "$xvnc_pid" ]] && wait "$xvnc_pid" 2>/dev/null || true
}
trap cleanup EXIT

source "$(dirname "$0")/private-xvnc.sh"
if ! start_private_xvnc "$out"; then
  echo "run-viewer: Xvnc did not start (see $out/xvnc.log)" >&2
  exit 1
fi
display=$xvnc_display
export DISPLAY="$display"
echo "run-viewer: no \$DISPLAY; running the viewer on a private Xvnc at $display for ${seconds}s"

(cd "$viewer_dir" && exec ./liver_viewer) >"$console" 2>&1 &
viewer_pid=$!
sleep "$seconds"
if ! kill -0 "$viewer_pid" 2>/dev/null; then
  wait "$viewer_pid" && status=0 || status=$?
  viewer_pid=""
  echo "run-viewer: the viewer ended early with status $status; console output:" >&2
  cat "$console" >&2
  exit 1
fi
import -window root "$shot"
xdotool key Escape
status=0
for _ in $(seq 100); do
  kill -0 "$viewer_pid" 2>/dev/null || break
  sleep 0.1
done
wait "$viewer_pid" || status=$?
viewer_pid=""

echo "run-viewer: screenshot      $shot"
echo "run-viewer: console output  $console"
echo "run-viewer: the viewer ended on Escape with status $status; the screen is back at $(xrandr | sed -n 's/.*current \([0-9]*\) x \([0-9]*\).*/\1x\2/p')"
exit "$status"

#!/usr/bin/env bash
# Long run of the liver viewer on a private Xvnc: watches its resident memory
# and its console for sanitizer reports.
#
#   tools/viewer-soak.sh [--build DIR] [--early FRAME] [--bound KIB] [FRAMES]
#
#   FRAMES   frames to run (default 10000)
#   --build  build folder holding viewer/liver_viewer and its two models
#            (default build-sanitize, the AddressSanitizer and UBSan build)
#   --early  the frame whose resident memory is the reference (default 1000)
#   --bound  the growth allowed from the early to the last frame, in KiB
#            (default 1024)
#
# The viewer prints "FPS : ..." every 51 frames, the k-th line (from 0) after
# frame 52 + 51k; the resident memory (VmRSS) is read as the lines nearest the
# early frame and FRAMES appear. Then the viewer is ended with Escape. Fails
# when the viewer ends early or not on Escape, when its console holds a
# sanitizer report, or when memory grew by more than the bound.
#
# LeakSanitizer is off for the viewer: GLX unloads Mesa's driver while the
# program ends, before the leak check, which then reports the driver's live
# allocations. Address and undefined-behaviour checks stay on.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-sanitize
early=1000
bound=1024
frames=10000
while [[ $# -gt 0 ]]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --early) early=$2; shift 2 ;;
    --bound) bound=$2; shift 2 ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    *) frames=$1; shift ;;
  esac
done

say() { echo "viewer-soak: $*"; }
fail() { echo "viewer-soak: FAILED: $*" >&2; exit 1; }

viewer_dir=$(cd "$build/viewer" 2>/dev/null && pwd) || fail "no folder $build/viewer; build first"
for f in liver_viewer SomenteParenquima.3ds SomenteVeiasLight.3ds; do
  [[ -e "$viewer_dir/$f" ]] || fail "$viewer_dir/$f is missing; build first"
done

# The FPS line nearest a frame, counted from 0.
line_for_frame() {
  local k=$(( ($1 - 52 + 25) / 51 ))
  (( k < 0 )) && k=0
  echo "$k"
}
frame_of_line() { echo $(( 52 + 51 * $1 )); }

early_line=$(line_for_frame "$early")
last_line=$(line_for_frame "$frames")
(( last_line > early_line )) || fail "FRAMES ($frames) must lie well after the early frame ($early)"

out=$(mktemp -d /tmp/kelta-viewer-soak-XXXXXX)
console="$out/console.txt"
xvnc_pid=""
viewer_pid=""
cleanup() {
  [[ -n "$viewer_pid" ]] && kill "$viewer_pid" 2>/dev/null || true
  [[ -n "$xvnc_pid" ]] && kill "$xvnc_pid" 2>/dev/null || true
  [[ -n "$xvnc_pid" ]] && wait "$xvnc_pid" 2>/dev/null || true
  if [[ -n "${keep_output:-}" ]]; then
    say "console output kept in $console"
  else
    rm -rf "$out"
  fi
}
trap cleanup EXIT

# The server picks a free display number itself and writes it to fd 3 once
# it accepts connections.
: > "$out/displayfd"
Xvnc -displayfd 3 -geometry 1400x1050 -depth 24 -SecurityTypes None -rfbport -1 \
     -nolisten tcp 3>"$out/displayfd" >"$out/xvnc.log" 2>&1 &
xvnc_pid=$!
for _ in $(seq 100); do
  [[ -s "$out/displayfd" ]] && break
  sleep 0.1
done
[[ -s "$out/displayfd" ]] || { keep_output=1; fail "Xvnc did not start (see $out/xvnc.log)"; }
export DISPLAY=":$(head -n1 "$out/displayfd")"

asan=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
say "$frames frames of $viewer_dir/liver_viewer on a private Xvnc at $DISPLAY"
(cd "$viewer_dir" && ASAN_OPTIONS=$asan exec ./liver_viewer) >"$console" 2>&1 &
viewer_pid=$!

# Resident memory in KiB, and the frame it was read at, once the FPS line
# numbered $1 has appeared.
rss_at_line() {
  local want=$(( $1 + 1 )) lines
  while :; do
    kill -0 "$viewer_pid" 2>/dev/null || return 1
    lines=$(grep -c '^FPS : ' "$console" || true)
    if (( lines >= want )); then
      awk '/^VmRSS:/ { print $2 }' "/proc/$viewer_pid/status"
      return 0
    fi
    sleep 0.02
  done
}

report_sanitizers() {
  grep -E 'ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: .*Sanitizer' "$console" || true
}

ended_early() {
  keep_output=1
  wait "$viewer_pid" && status=0 || status=$?
  viewer_pid=""
  fail "the viewer ended before frame $1 with status $status: $(report_sanitizers | head -n 3)"
}

start=$SECONDS
early_rss=$(rss_at_line "$early_line") || ended_early "$(frame_of_line "$early_line")"
say "frame $(frame_of_line "$early_line"): VmRSS $early_rss KiB ($(( SECONDS - start )) s after the start)"
early_at=$SECONDS
last_rss=$(rss_at_line "$last_line") || ended_early "$(frame_of_line "$last_line")"
say "frame $(frame_of_line "$last_line"): VmRSS $last_rss KiB ($(( SECONDS - early_at )) s later)"

xdotool key Escape
status=""
for _ in $(seq 200); do
  if ! kill -0 "$viewer_pid" 2>/dev/null; then
    wait "$viewer_pid" && status=0 || status=$?
    viewer_pid=""
    break
  fi
  sleep 0.05
done
[[ -n "$status" ]] || { keep_output=1; fail "the viewer did not end on Escape"; }

growth=$(( last_rss - early_rss ))
say "growth $growth KiB (bound $bound KiB); the viewer ended on Escape with status $status"
reports=$(report_sanitizers)
[[ -z "$reports" ]] || { keep_output=1; fail "sanitizer report: $(head -n 3 <<<"$reports")"; }
[[ "$status" == 0 ]] || { keep_output=1; fail "the viewer ended with status $status"; }
(( growth <= bound )) || fail "resident memory grew by $growth KiB, more than $bound KiB"
say "passed"

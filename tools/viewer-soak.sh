#!/usr/bin/env bash
# Long run of the liver viewer on a private Xvnc: watches its resident memory
# and its console for sanitizer reports.
#
#   tools/viewer-soak.sh [--build DIR] [--early FRAME] [--bound KIB] [FRAMES]
#
#   FRAMES   frames to run (default 10000)
#   --build  build folder holding apps/liver_viewer/liver_viewer and its two models
#            (default build-sanitize, the AddressSanitizer and UBSan build)
#   --early  the frame whose resident memory is the reference (default 1000)
#   --bound  the growth allowed from the early to the last frame, in KiB
#            (default 1024)
#
# The viewer prints "FPS : ..." every 51 frames, the k-th line (from 0) after
# frame 52 + 51k. The resident memory (VmRSS) is read many times over about
# 200 frames from the line nearest the early frame, and again over the 200
# frames up to the line nearest FRAMES; its level in each window is compared
# (see rss_window). Then the viewer is ended with Escape. Fails when the
# viewer ends early or not on Escape, when its console holds a sanitizer
# report, or when memory grew by more than the bound.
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

viewer_dir=$(cd "$build/apps/liver_viewer" 2>/dev/null && pwd) || fail "no folder $build/apps/liver_viewer; build first"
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

source "$(dirname "$0")/private-xvnc.sh"
start_private_xvnc "$out" || { keep_output=1; fail "Xvnc did not start (see $out/xvnc.log)"; }
export DISPLAY=$xvnc_display

asan=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
say "$frames frames of $viewer_dir/liver_viewer on a private Xvnc at $DISPLAY"
(cd "$viewer_dir" && ASAN_OPTIONS=$asan exec ./liver_viewer) >"$console" 2>&1 &
viewer_pid=$!

# Resident memory (VmRSS, KiB) over a window of frames: read every 20 ms from
# the FPS line numbered $1 until $window more lines have appeared. Prints the
# lowest and the median reading. A single reading is no measure: the heaps of
# the driver's threads hand memory back to the system and take it again
# within a frame, so that readings of one run swing by up to 4 MiB around a
# level that stays put over thousands of frames. A leak raises that level,
# and with it the lowest reading and the median of a window alike.
window=4
rss_window() {
  local from=$(( $1 + 1 )) to=$(( $1 + 1 + window )) lines rss samples=()
  while :; do
    kill -0 "$viewer_pid" 2>/dev/null || return 1
    lines=$(grep -c '^FPS : ' "$console" || true)
    if (( lines >= from )); then
      rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$viewer_pid/status" 2>/dev/null) || return 1
      [[ -n "$rss" ]] && samples+=("$rss")
    fi
    (( lines >= to )) && break
    sleep 0.02
  done
  (( ${#samples[@]} > 0 )) || return 1
  printf '%s\n' "${samples[@]}" | sort -n |
    awk '{ v[NR] = $1 } END { print v[1], v[int((NR + 1) / 2)], NR }'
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
read -r early_low early_median early_n < <(rss_window "$early_line") ||
  ended_early "$(frame_of_line "$early_line")"
[[ -n "${early_n:-}" ]] || ended_early "$(frame_of_line "$early_line")"
say "frames $(frame_of_line "$early_line")-$(frame_of_line $(( early_line + window ))): VmRSS lowest $early_low KiB, median $early_median KiB ($early_n readings, $(( SECONDS - start )) s after the start)"
early_at=$SECONDS
last_from=$(( last_line - window ))
read -r last_low last_median last_n < <(rss_window "$last_from") ||
  ended_early "$(frame_of_line "$last_line")"
[[ -n "${last_n:-}" ]] || ended_early "$(frame_of_line "$last_line")"
say "frames $(frame_of_line "$last_from")-$(frame_of_line "$last_line"): VmRSS lowest $last_low KiB, median $last_median KiB ($last_n readings, $(( SECONDS - early_at )) s later)"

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

# Growth of the level: the smaller of the two measures' growths, since a
# leak moves both while a stray reading moves only one.
growth_low=$(( last_low - early_low ))
growth_median=$(( last_median - early_median ))
growth=$(( growth_low < growth_median ? growth_low : growth_median ))
say "growth $growth KiB (lowest $growth_low KiB, median $growth_median KiB; bound $bound KiB); the viewer ended on Escape with status $status"
reports=$(report_sanitizers)
[[ -z "$reports" ]] || { keep_output=1; fail "sanitizer report: $(head -n 3 <<<"$reports")"; }
[[ "$status" == 0 ]] || { keep_output=1; fail "the viewer ended with status $status"; }
(( growth <= bound )) || fail "resident memory grew by $growth KiB, more than $bound KiB"
say "passed"

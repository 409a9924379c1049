#!/usr/bin/env bash
# Runs every benchmark executable of a build folder in one run and prints
# one table of all figures with their ratios to peers and floors.
#
#   tools/run-bench.sh [BUILD_DIR]        (default build-bench)
#
# The drawing benchmarks need windows: the script starts a private Xvnc
# (2880x1600, depth 24, GLX: as large as kelta_view's side-by-side window
# beside its --xr frame, so that all of that window shows) on a free
# display for them and ends it when done, so the toolkit and the
# OpenSceneGraph peer draw on the same server.
# Each benchmark's JSON and console output go to BUILD_DIR/bench-results/;
# the table is written there too (table.md).
#
# Environment: KELTA_BENCH_REPETITIONS (default 3) repetitions of each
# benchmark, of which the table shows the median; KELTA_BENCH_FILTER a
# --benchmark_filter for every executable.
set -euo pipefail
build=${1:-build-bench}
here=$(cd "$(dirname "$0")" && pwd)
out="$build/bench-results"
reps=${KELTA_BENCH_REPETITIONS:-3}
filter=${KELTA_BENCH_FILTER:-.}
mkdir -p "$out"
rm -f "$out"/*.json

xvnc_pid=""
cleanup() {
  if [[ -n "$xvnc_pid" ]]; then
    kill "$xvnc_pid" 2>/dev/null || true
    wait "$xvnc_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

source "$(dirname "$0")/private-xvnc.sh"
start_xvnc() {
  if ! command -v Xvnc >/dev/null; then
    echo "run-bench: Xvnc not found (tools/install-deps.sh installs it); drawing is not measured" >&2
    return 1
  fi
  if start_private_xvnc "$out" 2880x1600; then
    display=$xvnc_display
    return 0
  fi
  echo "run-bench: Xvnc did not start (see $out/xvnc.log)" >&2
  return 1
}

display=""
start_xvnc || true

status=0
for b in "$build"/bench/bench_*; do
  [[ -x "$b" && -f "$b" ]] || continue
  name=$(basename "$b")
  echo "run-bench: $name" >&2
  if [[ -n "$display" ]]; then
    env=(env DISPLAY="$display")
  else
    env=(env -u DISPLAY)
  fi
  if ! "${env[@]}" "$b" --benchmark_filter="$filter" \
      --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
      --benchmark_out="$out/$name.json" --benchmark_out_format=json >"$out/$name.log" 2>&1; then
    echo "run-bench: $name failed (see $out/$name.log)" >&2
    status=1
  fi
done

python3 "$here/bench_table.py" "$out"/*.json | tee "$out/table.md"
exit $status

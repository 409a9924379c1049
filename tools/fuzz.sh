#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (AddressSanitizer, UBSan) and
# runs them.
#
#   tools/fuzz.sh build                     configure and build build-fuzz/
#   tools/fuzz.sh run HARNESS [SECONDS] [RUNS] [-- libFuzzer flags...]
#       fuzzes one harness until SECONDS (default 600) or RUNS executions
#       (default 5000000), whichever comes first
#   tools/fuzz.sh all [SECONDS] [RUNS]      every harness, at most $KELTA_FUZZ_JOBS
#                                           (default 4) at once
#
# Each run starts from a scratch corpus in build-fuzz/corpus/<harness>/: the
# generated seeds, plus for the model harnesses the real-world models of
# ../shared/models/3ds (and its JPEG images for the JPEG harness; for the
# assimp harness the small models of ../shared/models/other), copied at
# run time and never committed. Findings land in build-fuzz/findings/<harness>/;
# a finding that is fixed is kept, minimised, in fuzz/regressions/<harness>/.
# One input taking over a second counts as a hang. Logs: build-fuzz/logs/.
#
# KELTA_FUZZ_READER=PROGRAM makes the assimp harness read through the reader
# process PROGRAM (a kelta_model_reader of a build without sanitizers), as
# kelta_view does; then an input only counts when it ends or hangs the
# harness itself, past the reader's 5 s (libFuzzer's -timeout=10 given after --).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${KELTA_FUZZ_BUILD:-build-fuzz}")   # absolute: harnesses may change directory
shared=${KELTA_SHARED_DIR:-$root/../shared}

build_fuzz() {
  tools/install-deps.sh --fuzz
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELTA_BUILD_FUZZ=ON -DKELTA_BUILD_TESTS=OFF -DKELTA_BUILD_VIEWER=OFF
  cmake --build "$build" -j "${KELTA_FUZZ_BUILD_JOBS:-4}"
}

# Writes every harness's generated seeds into $build/seeds/<harness>/. Runs
# once before any harness starts: runs side by side only read the seeds.
make_seeds() {
  local exe=$build/fuzz/kelta_fuzz_seeds
  [[ -x "$exe" ]] || { echo "fuzz.sh: no seed writer $exe (run tools/fuzz.sh build)"; return 2; }
  "$exe" "$build/seeds"
}

# The seeds of one harness and the real-world files that suit it.
make_corpus() {
  local harness=$1 corpus=$build/corpus/$1
  mkdir -p "$corpus"
  cp -f "$build/seeds/$harness"/* "$corpus"/ 2>/dev/null || true
  if [[ $harness == assimp && -d "$shared/models/other" ]]; then
    find "$shared/models/other" -maxdepth 1 -type f -size -128k \( -iname '*.obj' -o -iname '*.stl' \
         -o -iname '*.ply' -o -iname '*.off' -o -iname '*.gltf' -o -iname '*.glb' \) -exec cp -f {} "$corpus"/ \;
  fi
  if [[ -d "$shared/models/3ds" ]]; then
    case $harness in
      model3ds|lib3ds) find "$shared/models/3ds" -maxdepth 1 -type f -iname '*.3ds' -size +0 \
                               -exec cp -f {} "$corpus"/ \; ;;
      jpeg) find "$shared/models/3ds" -maxdepth 1 -type f -iname '*.jpg' -exec cp -f {} "$corpus"/ \; ;;
    esac
  fi
}

run_one() {
  local harness=$1 seconds=${2:-600} runs=${3:-5000000}
  shift $(( $# < 3 ? $# : 3 ))
  [[ "${1:-}" == "--" ]] && shift
  local exe=$build/fuzz/fuzz_$harness
  [[ -x "$exe" ]] || { echo "fuzz.sh: no harness $exe (run tools/fuzz.sh build)"; return 2; }
  make_corpus "$harness"
  mkdir -p "$build/findings/$harness" "$build/logs"
  local log=$build/logs/$harness.log
  echo "fuzz.sh: $harness for ${seconds}s or $runs runs, log $log"
  # The program's own output is closed (-close_fd_mask=3; libFuzzer and the
  # sanitizers keep theirs): the readers' messages would only slow the run.
  # Leaks are looked for once, when the run ends (detect_leaks=1 of
  # ASAN_OPTIONS), not after every input (-detect_leaks=0 of libFuzzer).
  # Real models are a few kB; larger inputs do not reach new code.
  local status=0
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  "$exe" -max_total_time="$seconds" -runs="$runs" -timeout=1 -rss_limit_mb=4096 \
    -max_len="${KELTA_FUZZ_MAX_LEN:-65536}" -close_fd_mask=3 -detect_leaks=0 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$harness/" "$@" "$build/corpus/$harness" </dev/null >"$log" 2>&1 || status=$?
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done )' "$log" || true
  if grep -qE '^==[0-9]+==ERROR|^SUMMARY|runtime error|broken promise' "$log"; then
    echo "fuzz.sh: $harness: FINDINGS, see $log and $build/findings/$harness/"
    status=1
  fi
  return $status
}

case ${1:-} in
  build) build_fuzz ;;
  run) shift; make_seeds; run_one "$@" ;;
  all)
    shift
    jobs_max=${KELTA_FUZZ_JOBS:-4}
    status=0
    make_seeds
    for exe in "$build"/fuzz/fuzz_*; do
      while (( $(jobs -rp | wc -l) >= jobs_max )); do wait -n || status=1; done
      run_one "${exe##*/fuzz_}" "$@" &
    done
    while (( $(jobs -rp | wc -l) > 0 )); do wait -n || status=1; done
    exit $status ;;
  *) sed -n '2,20p' "$0"; exit 2 ;;
esac

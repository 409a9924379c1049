#!/usr/bin/env bash
# The README's "Building a graph" program, taken from the README's own text:
# built against an installed SDK with the README's CMakeLists.txt and with
# its pkg-config line, and each build run on a private Xvnc beside the
# liver model the build makes, until its window shows the liver; Escape
# then ends it with status 0.
#
#   readme_example.sh BUILD_DIR SOURCE_DIR WORK_DIR MODELS_DIR CXX [SANITIZER_FLAGS]
set -euo pipefail
build=$1 source=$2 work=$3 models=$4 cxx=$5 san=${6:-}
fail() { echo "readme_example: FAILED: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/src" "$work/run"
work=$(cd "$work" && pwd)

# The fenced blocks of one language in the README's "Building a graph"
# section, in order, each line as written.
block() {
  awk -v lang="$1" '
    /^## / { inside = ($0 == "## Building a graph") }
    inside && /^```/ { if (fence) { fence = 0; next } if ($0 == "```" lang) { fence = 1; next } }
    inside && fence { print }' "$source/README.md"
}
block cpp >"$work/src/app.cpp"
block cmake >"$work/src/CMakeLists.txt"
pc_line=$(block sh)
[[ -s "$work/src/app.cpp" && -s "$work/src/CMakeLists.txt" && -n "$pc_line" ]] ||
  fail "the README's section lacks its cpp, cmake or sh block"

cmake --install "$build" --prefix "$work/prefix" >/dev/null

# With CMake, as the README's CMakeLists.txt says.
cmake -S "$work/src" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_CXX_COMPILER="$cxx" \
      "-DCMAKE_CXX_FLAGS=$san" "-DCMAKE_EXE_LINKER_FLAGS=$san" >"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log"; fail "configuring the README's CMakeLists.txt"; }
cmake --build "$work/cmake-build" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "building with CMake"; }

# With pkg-config, the README's line run as it stands (c++ is the build's
# compiler, with the build's sanitizer flags).
(cd "$work/src" && PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" \
   bash -c "c++() { \"$cxx\" $san \"\$@\"; }; $pc_line") >"$work/pc.log" 2>&1 ||
  { cat "$work/pc.log"; fail "building with: $pc_line"; }

cp "$models/SomenteParenquima.3ds" "$work/run/"
xvnc_pid="" app_pid=""
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n "$xvnc_pid" ]] && kill "$xvnc_pid" 2>/dev/null || true
  [[ -n "$xvnc_pid" ]] && wait "$xvnc_pid" 2>/dev/null || true
}
trap cleanup EXIT
source "$source/tools/private-xvnc.sh"
start_private_xvnc "$work" || fail "Xvnc did not start (see $work/xvnc.log)"
export DISPLAY=$xvnc_display
# GLX unloads Mesa's driver before LeakSanitizer looks, as in the viewer tests.
export ASAN_OPTIONS=detect_leaks=0

# The share of the window's pixels that are the liver's red.
red_share() {
  import -window "$1" "$work/shot.png" 2>/dev/null || { echo 0; return; }
  convert "$work/shot.png" -separate -delete 2 -compose minus_src -composite -threshold 15% -format "%[fx:mean]" info:
}

run_app() {
  local program=$1 name=$2 wid="" share=0 status=0
  (cd "$work/run" && exec "$program") >"$work/$name-console.txt" 2>&1 &
  app_pid=$!
  wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Kelta app$' | head -n1) ||
    fail "$name: no window (console: $(cat "$work/$name-console.txt"))"
  # Frames are drawn once the liver shows in the window.
  for _ in $(seq 300); do
    share=$(red_share "$wid")
    awk -v s="$share" 'BEGIN { exit !(s > 0.01) }' && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  awk -v s="$share" 'BEGIN { exit !(s > 0.01) }' ||
    fail "$name: the liver does not show (red share $share; console: $(cat "$work/$name-console.txt"))"
  kill -0 "$app_pid" 2>/dev/null || fail "$name: ended before Escape"
  xdotool windowfocus --sync "$wid" key Escape
  for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "$name: still running 10 s after Escape"
  wait "$app_pid" || status=$?
  app_pid=""
  [[ $status == 0 ]] || fail "$name: ended with status $status (console: $(cat "$work/$name-console.txt"))"
  # Written to a file, standard output reaches it when the program ends.
  grep -q "Kelta Toolkit" "$work/$name-console.txt" || fail "$name: no banner on the console"
  echo "readme_example: $name: built, showed the liver (red share $share), ended on Escape with status 0"
}
run_app "$work/cmake-build/app" cmake
run_app "$work/src/app" pkg-config
echo "readme_example: passed"

#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Kelta need.
# This is the one place that lists them. Idempotent: packages already present
# are left alone, and nothing is fetched when everything is installed.
#
#   tools/install-deps.sh            build, test and run dependencies
#   tools/install-deps.sh --bench    the same plus the benchmark-only peers
#   tools/install-deps.sh --fuzz     the same plus clang and its libFuzzer and
#                                    sanitizer runtimes (tools/fuzz.sh)
#   tools/install-deps.sh --package  the same plus what `make package` and the
#                                    package's check need (tools/check-package.sh)
#   tools/install-deps.sh --list [MODE]
#                                    prints the packages of that mode, one a
#                                    line, and installs nothing
#                                    (tools/check-install-list.py reads it)
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake pkg-config
  # OpenGL, GLU, EGL and Mesa's software rasteriser (llvmpipe), OSMesa fallback
  libgl-dev libglu1-mesa-dev libegl-dev libegl-mesa0 libgl1-mesa-dri libosmesa6-dev
  # windowing: GLUT and the X11 display-mode layer
  freeglut3-dev libx11-dev libxrandr-dev
  # model and image libraries; assimp's CMake package links zlib's
  # development library, which libassimp-dev does not bring
  lib3ds-dev libjpeg62-turbo-dev libstb-dev libassimp-dev zlib1g-dev
  # head-mounted displays: the Khronos OpenXR loader and headers
  libopenxr-dev
  # the display description files of physical stereo (JSON)
  nlohmann-json3-dev
  # walls under mpirun: kelta_view's MPI plug-in, and mpirun for running and testing them
  libopenmpi-dev openmpi-bin
  # tests and benchmarks; the Khronos core validation layer checks the
  # OpenXR component's calls in its tests
  libgtest-dev libgmock-dev libbenchmark-dev openxr-layer-corevalidation
  # the list of skipped tests after ctest (tools/skipped-tests.py), the
  # manual pages made from the README (tools/man/make-man.py)
  python3
  # the manual pages' and the desktop entry's checks
  groff-base desktop-file-utils
  # end-to-end viewer tests: a private X server with RandR and GLX, keys, screenshots
  tigervnc-standalone-server xdotool x11-utils x11-xserver-utils x11-apps imagemagick
)

list_only=0
mode=
for arg in "$@"; do
  case "$arg" in
    --list) list_only=1 ;;
    --bench | --fuzz | --package) mode=$arg ;;
    *) echo "install-deps: unknown argument '$arg'" >&2; exit 2 ;;
  esac
done

case "$mode" in
  --bench) packages+=(openscenegraph libopenscenegraph-dev f3d) ;;
  --fuzz) packages+=(clang) ;;
  # dpkg-shlibdeps (dpkg-dev) and file are what CPack's Debian generator
  # runs to find the package's dependencies; lintian checks the package.
  --package) packages+=(dpkg-dev file lintian) ;;
esac

# libFuzzer and the sanitizer runtimes must be those of the clang that
# `clang` runs, whichever version the system gives it: its major version
# names their package. Empty while clang is not installed.
clang_runtime() {
  local version
  version=$(clang -dumpversion 2>/dev/null) || return 0
  echo "libclang-rt-${version%%.*}-dev"
}

if [[ $list_only -eq 1 ]]; then
  printf '%s\n' "${packages[@]}"
  [[ "$mode" != --fuzz ]] || clang_runtime
  exit 0
fi

# Installs those of the given packages that are not installed yet.
install_missing() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [[ ${#missing[@]} -eq 0 ]]; then
    echo "install-deps: all $# packages present"
    return 0
  fi
  echo "install-deps: installing ${missing[*]}"
  local sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

install_missing "${packages[@]}"

if [[ "$mode" == --fuzz ]]; then
  runtime=$(clang_runtime)
  [[ -n "$runtime" ]] || { echo "install-deps: clang does not run" >&2; exit 1; }
  install_missing "$runtime"
fi

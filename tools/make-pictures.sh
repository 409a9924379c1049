#!/usr/bin/env bash
# Makes the pictures of README.md and docs/ with kelta_snapshot (what `make
# pictures` calls): the liver, from the models the build generates, and the
# real-world models of the shared folder when it is there.
#
#   tools/make-pictures.sh [BUILD_DIR]
#
# The viewer turns its liver by 180 degrees about x and then -90 degrees
# about y; --pitch 180 --yaw -90 turns a model the same way in its own frame.
set -euo pipefail

build=${1:-build}
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
snapshot="$build/tools/kelta_snapshot"
models="$build/viewer"
docs="$repo/docs"
for f in "$snapshot" "$models/SomenteParenquima.3ds" "$models/SomenteVeiasLight.3ds"; do
  if [[ ! -e "$f" ]]; then
    echo "make-pictures: $f is missing; build first (make build)" >&2
    exit 1
  fi
done

turn=(--pitch 180 --yaw -90)
snap() {
  # The toolkit's banner and loader lines are left out; the tool's own
  # line says what it wrote, and errors go to standard error.
  local out status=0
  out=$("$snapshot" "$@") || status=$?
  grep -o 'kelta_snapshot: .*' <<<"$out" || true
  return "$status"
}

cd "$models"
snap SomenteParenquima.3ds "${turn[@]}" --view interlaced -o "$docs/liver.jpg"
snap SomenteParenquima.3ds "${turn[@]}" --view pair -o "$docs/liver-eyes.jpg"
snap SomenteVeiasLight.3ds "${turn[@]}" --view mono -o "$docs/liver-veins.jpg"
# The scene file places both models as the viewer does; scene files load
# through lib3ds, which lights the models by their own materials.
snap "$repo/assets/liver.scene" --no-frame --view mono -o "$docs/liver-scene.jpg"
# The liver in every stereo mode that an offscreen context can show, each
# frame as a display of that kind receives it; PNG keeps the interlaced
# patterns exact.
mkdir -p "$docs/stereo"
for mode in mono left right rows columns checkerboard anaglyph-red-cyan anaglyph-green-magenta \
            anaglyph-yellow-blue anaglyph-dubois side-by-side side-by-side-half top-bottom top-bottom-half; do
  snap SomenteParenquima.3ds "${turn[@]}" --stereo "$mode" --size 320x240 -o "$docs/stereo/$mode.png"
done

# The real-world models of the shared folder (the build's KELTA_SHARED_DIR,
# or $KELTA_SHARED_DIR), each seen from its broad side with --turn auto.
shared=${KELTA_SHARED_DIR:-$(sed -n 's/^KELTA_SHARED_DIR:PATH=//p' "$build/CMakeCache.txt")}
if [[ -d "$shared/models/3ds" ]]; then
  mkdir -p "$docs/models"
  cd "$shared/models/3ds"
  for model in *.3ds *.3DS testFormatDetection; do
    [[ -s "$model" ]] || continue  # empty.3ds holds nothing to draw
    snap "$model" --turn auto --view mono --size 400x300 -o "$docs/models/${model%.*}.jpg"
  done
else
  echo "make-pictures: $shared/models/3ds is absent; the real models' pictures are left as they are" >&2
fi

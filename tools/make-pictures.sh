#!/usr/bin/env bash
# Makes every picture of README.md and docs/ (what `make pictures` calls):
# the liver with kelta_snapshot, from the models the build generates; the
# real-world models of the shared folder, when it is there; and the running
# liver viewer's and kelta_view's screenshots, on a private Xvnc.
#
#   tools/make-pictures.sh [BUILD_DIR]
#
# The pictures go to docs/, or to $KELTA_PICTURES_DIR when set (the test of
# this script writes them elsewhere). Pictures left out because what they
# show is absent are named on a line "make-pictures: ... left as they are:
# PATTERN" (a pattern of names below docs/), which that test reads.
#
# The viewer turns its liver by 180 degrees about x and then -90 degrees
# about y; --pitch 180 --yaw -90 turns a model the same way in its own frame.
set -euo pipefail

build=${1:-build}
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
snapshot="$build/apps/kelta_snapshot/kelta_snapshot"
models="$build/apps/liver_viewer"
docs=${KELTA_PICTURES_DIR:-$repo/docs}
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

# The liver on the shipped displays (assets/displays), each screen as its
# window shows it, shrunk for the README: the 27-inch monitor and the
# projector wall as they ship; the CAVE's left, front and right walls side
# by side, a grey line between them, with the liver grown to 2.6 m across,
# its middle 1.1 m in front of the head, so that it runs across both
# corners.
mkdir -p "$docs/displays"
displays=$repo/assets/displays
scratch=$(mktemp -d)
for d in monitor-27in projector-wall-3x2m; do
  snap SomenteParenquima.3ds "${turn[@]}" --display "$displays/$d.json" -o "$scratch/$d.png"
  convert "$scratch/$d.png" -resize 640x -quality 90 "$docs/displays/$d.jpg"
done
sed 's/"model": {[^}]*}/"model": {"centre": [0, 1.6, -1.1], "size": 2.6}/' "$displays/cave-3-walls-2.4m.json" \
  >"$scratch/cave.json"
snap SomenteParenquima.3ds "${turn[@]}" --display "$scratch/cave.json" -o "$scratch/cave.png"
convert "$scratch/cave-left.png" "$scratch/cave-front.png" "$scratch/cave-right.png" -resize 320x \
  -bordercolor '#505050' -border 1 +append \
  -quality 90 "$docs/displays/cave-3-walls-2.4m.jpg"
rm -rf "$scratch"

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
  echo "make-pictures: $shared/models/3ds is absent; left as they are: models/*"
fi

# The assimp component's test models (../shared/models/other), each in the
# left eye's view, as one sheet of 3 x 2 in the order of `files`; left out
# when the folder is absent.
other=$shared/models/other
if [[ -d "$other" ]] && command -v montage >/dev/null; then
  sheet=$(mktemp -d)
  files=(spider.obj Spider_binary.stl triangle_with_two_solids.stl BoxTextured.glb cube_uv.ply Cube.off)
  for f in "${files[@]}"; do
    snap "$other/$f" --yaw 30 --pitch 20 --view left --size 320x240 -o "$sheet/$f.png"
  done
  (cd "$sheet" && montage "${files[@]/%/.png}" -tile 3x2 -geometry +4+4 -background '#202020' \
     "$docs/models-other.jpg")
  rm -rf "$sheet"
  echo "kelta_snapshot: wrote $docs/models-other.jpg (montage)"
else
  echo "make-pictures: $other is absent; left as they are: models-other.jpg"
fi

# How the assimp loader's files look: generated models (a torus wound
# inside out, an old writer's PLY, a vertex-coloured PLY, a point cloud) as
# one sheet of 4 x 1.
if command -v montage >/dev/null; then
  sheet=$(mktemp -d)
  python3 "$repo/tools/appearance-models.py" "$sheet"
  files=(inside-out.off old-writer.ply vertex-coloured.ply point-cloud.ply)
  for f in "${files[@]}"; do
    snap "$sheet/$f" --yaw 30 --pitch 30 --view mono --size 320x240 -o "$sheet/$f.png"
  done
  (cd "$sheet" && montage "${files[@]/%/.png}" -tile 4x1 -geometry +4+4 -background '#202020' \
     "$docs/models-appearance.jpg")
  rm -rf "$sheet"
  echo "kelta_snapshot: wrote $docs/models-appearance.jpg (montage)"
fi

# The running viewer, read back from a private X server: the screen as the
# viewer draws it (docs/viewer.png), its two sets of rows line-doubled side
# by side (docs/viewer-eyes.png), and the veins alone after "p", one eye
# (docs/viewer-veins.png).
viewer_out=$(mktemp -d /tmp/kelta-pictures-XXXXXX)
xvnc_pid="" viewer_pid=""
stop_viewer() {
  [[ -n "$viewer_pid" ]] && kill "$viewer_pid" 2>/dev/null || true
  [[ -n "$xvnc_pid" ]] && kill "$xvnc_pid" 2>/dev/null || true
  [[ -n "$xvnc_pid" ]] && wait "$xvnc_pid" 2>/dev/null || true
  rm -rf "$viewer_out"
}
trap stop_viewer EXIT
fail() {
  echo "make-pictures: $*" >&2
  [[ -s "$viewer_out/console.txt" ]] && { echo "the viewer's console:" >&2; cat "$viewer_out/console.txt" >&2; }
  exit 1
}
source "$repo/tools/private-xvnc.sh"
start_private_xvnc "$viewer_out" || fail "Xvnc did not start: $(cat "$viewer_out/xvnc.log")"
export DISPLAY=$xvnc_display
(cd "$models" && exec ./liver_viewer) >"$viewer_out/console.txt" 2>&1 &
viewer_pid=$!

shot="$viewer_out/screen.png"
# Written without time stamps, so the same pictures make the same files.
same="-strip -define png:exclude-chunks=date,time"
# The share of the screen's pixels in the liver's red, once the viewer has
# switched the screen to its 640 x 480.
red_share() {
  import -window root "$shot" 2>/dev/null && [[ "$(identify -format %wx%h "$shot")" == 640x480 ]] || { echo 0; return; }
  convert "$shot" -separate -delete 2 -compose minus_src -composite -threshold 15% -format "%[fx:mean]" info:
}
# Waits (up to 30 s) until the red share passes or falls below a bound.
wait_for_red() {
  local test=$1 share=0
  for _ in $(seq 300); do
    share=$(red_share)
    awk -v s="$share" "BEGIN { exit !(s $test) }" && return 0
    kill -0 "$viewer_pid" 2>/dev/null || fail "the viewer ended"
    sleep 0.1
  done
  fail "the viewer's screen never had a red share $test (last $share)"
}
# The even (0, 2, ...) or odd rows of a picture, each drawn twice.
rows() { convert "$1" $([[ $2 == odd ]] && echo -roll +0-1) -sample 100%x50% -sample 100%x200% $same "$3"; }
centroid_x() { identify -verbose -moments "$1" | sed -n 's/^ *Centroid: *\([0-9.]*\),.*/\1/p' | head -n1; }

wait_for_red "> 0.02"
convert "$shot" $same "$docs/viewer.png"
rows "$shot" even "$viewer_out/even.png"
rows "$shot" odd "$viewer_out/odd.png"
# The liver lies beyond the plane of zero parallax, so the right eye sees it
# further right: that tells the eyes' rows apart.
even_x=$(centroid_x "$viewer_out/even.png") odd_x=$(centroid_x "$viewer_out/odd.png")
[[ -n $even_x && -n $odd_x ]] || fail "identify -moments gave no centroid of the eyes' rows"
if awk -v e="$even_x" -v o="$odd_x" 'BEGIN { exit !(e > o) }'; then
  left=odd right=even
else
  left=even right=odd
fi
convert "$viewer_out/$left.png" "$viewer_out/$right.png" +append $same "$docs/viewer-eyes.png"
echo "make-pictures: wrote $docs/viewer.png and $docs/viewer-eyes.png (left eye on the $left rows)"
xdotool key p
wait_for_red "< 0.002"
rows "$shot" "$left" "$docs/viewer-veins.png"
echo "make-pictures: wrote $docs/viewer-veins.png"
xdotool key Escape
for _ in $(seq 100); do
  kill -0 "$viewer_pid" 2>/dev/null || break
  sleep 0.1
done
wait "$viewer_pid" || fail "the viewer did not end on Escape with status 0"
viewer_pid=""

# kelta_view's screenshots, written by its own "c" key: the liver turned by
# a drag, brought nearer by the wheel, with its parenchyma made half
# transparent ("o"; the first file is selected at start), in two modes, in
# a 640 x 480 window at the screen's corner.
view="$build/apps/kelta_view/kelta_view"
[[ -x "$view" ]] || fail "$view is missing; build first (make build)"
# Waits (up to 30 s) for a line of kelta_view's console.
wait_for_line() {
  for _ in $(seq 300); do
    grep -q "$1" "$viewer_out/view.txt" && return 0
    kill -0 "$viewer_pid" 2>/dev/null || fail "kelta_view ended: $(cat "$viewer_out/view.txt")"
    sleep 0.1
  done
  fail "kelta_view never printed '$1'"
}
for shot in anaglyph:anaglyph-red-cyan side-by-side:side-by-side; do
  name=${shot%%:*} mode=${shot#*:}
  (cd "$viewer_out" && exec "$view" --size 640x480 --stereo "$mode" \
     "$models/SomenteParenquima.3ds" "$models/SomenteVeiasLight.3ds") >"$viewer_out/view.txt" 2>&1 &
  viewer_pid=$!
  # Keys sent once the window is mapped wait in the queue for its first frame.
  timeout 30 xdotool search --sync --onlyvisible --name '^kelta_view: SomenteParenquima.3ds$' >/dev/null ||
    fail "kelta_view's window did not appear: $(cat "$viewer_out/view.txt")"
  xdotool mousemove 320 240 mousedown 1 mousemove 250 330 mouseup 1 click 4 key o key c
  wait_for_line "^kelta_view: wrote kelta_view-0001.png"
  mv "$viewer_out/kelta_view-0001.png" "$docs/kelta_view-$name.png"
  echo "make-pictures: wrote $docs/kelta_view-$name.png"
  xdotool key Escape
  wait "$viewer_pid" || fail "kelta_view did not end on Escape with status 0"
  viewer_pid=""
done

# kelta_view --xr into the tests' OpenXR test runtime (no real headset is
# driven here): both eyes' swapchain images as the runtime received them at
# its 30th frame, each 720 x 800, the head 1.6 m above the floor.
xr_manifest="$build/tests/openxr/kelta_xr_test_runtime.json"
if [[ -f "$xr_manifest" ]]; then
  cat >"$viewer_out/xr-script" <<SCRIPT
size 720 800
period 0
at 0 head 0 1.6 0 0 0
dump 30 $viewer_out/xr
SCRIPT
  (cd "$viewer_out" && XR_RUNTIME_JSON=$xr_manifest KELTA_XR_TEST_SCRIPT=$viewer_out/xr-script \
     exec timeout 60 "$view" --size 640x480 --xr --frames 40 \
     "$models/SomenteParenquima.3ds" "$models/SomenteVeiasLight.3ds") >"$viewer_out/xr.txt" 2>&1 ||
    fail "kelta_view --xr did not end with status 0: $(cat "$viewer_out/xr.txt")"
  convert "$viewer_out/xr-0.ppm" "$docs/xr-left.png"
  convert "$viewer_out/xr-1.ppm" "$docs/xr-right.png"
  echo "make-pictures: wrote $docs/xr-left.png and $docs/xr-right.png"
else
  echo "make-pictures: built without the OpenXR component; left as they are: xr-*.png"
fi

# The shipped 2 x 2 wall (assets/displays/wall-2x2.json) under mpirun, four
# kelta_view ranks on this one X server, each window at its tile's place:
# the four screens read back from the root window, shrunk by half, a grey
# line between them. Root may run Open MPI's ranks only when told so.
mpirun=$(command -v mpirun || true)
if [[ -n "$mpirun" && -e "$build/apps/kelta_view/kelta_view_mpi.so" ]]; then
  (cd "$viewer_out" && OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 exec "$mpirun" --oversubscribe \
     -np 4 -x DISPLAY "$view" --display "$repo/assets/displays/wall-2x2.json" \
     "$models/SomenteParenquima.3ds" "$models/SomenteVeiasLight.3ds") >"$viewer_out/view.txt" 2>&1 &
  viewer_pid=$!
  for _ in $(seq 300); do
    [[ $(grep -c '^kelta_view: first picture' "$viewer_out/view.txt") == 4 ]] && break
    kill -0 "$viewer_pid" 2>/dev/null || fail "the wall ended: $(cat "$viewer_out/view.txt")"
    sleep 0.1
  done
  [[ $(grep -c '^kelta_view: first picture' "$viewer_out/view.txt") == 4 ]] || fail "the wall's four ranks did not draw"
  import -window root "$viewer_out/wall.png"
  tiles=()
  for tile in 0+0 640+0 0+480 640+480; do
    convert "$viewer_out/wall.png" -crop "640x480+${tile%+*}+${tile#*+}" +repage -resize 320x240 \
      -bordercolor '#505050' -border 1 "$viewer_out/tile-$tile.png"
    tiles+=("$viewer_out/tile-$tile.png")
  done
  convert \( "${tiles[0]}" "${tiles[1]}" +append \) \( "${tiles[2]}" "${tiles[3]}" +append \) -append \
    -quality 90 "$docs/wall-2x2.jpg"
  echo "make-pictures: wrote $docs/wall-2x2.jpg"
  xdotool search --name '^kelta_view: upper left: ' windowfocus --sync key Escape
  wait "$viewer_pid" || fail "the wall did not end on Escape with status 0: $(cat "$viewer_out/view.txt")"
  viewer_pid=""
else
  echo "make-pictures: built without MPI (mpirun, kelta_view_mpi.so); left as they are: wall-2x2.jpg"
fi

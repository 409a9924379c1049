#!/usr/bin/env bash
# make pictures redraws every picture the README and docs/ show, but for
# kelta_view's screenshots (made by hand with its "c" key): the script run
# into a scratch folder writes each of them, at the size of the one in docs/.
# The real-world models' pictures count only when the shared folder is there.
#
#   make_pictures_check.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
fail() { echo "make_pictures_check: FAILED: $*" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

KELTA_PICTURES_DIR=$out bash "$source/tools/make-pictures.sh" "$build" >"$out/.log" 2>&1 ||
  { cat "$out/.log"; fail "make-pictures.sh ended with an error"; }

# Pictures shown: "](docs/NAME)" in the README, "](NAME)" in docs/*.md.
shown=$( (grep -o '](docs/[^)]*\.\(png\|jpg\))' "$source/README.md" | sed 's|^](docs/||; s|)$||'
          cd "$source/docs" && grep -ho '](\([^):/]*/\)*[^):/]*\.\(png\|jpg\))' *.md | sed 's|^](||; s|)$||') |
        sort -u | grep -v '^kelta_view-')
shared=${KELTA_SHARED_DIR:-$(sed -n 's/^KELTA_SHARED_DIR:PATH=//p' "$build/CMakeCache.txt")}
count=0
for picture in $shown; do
  if [[ $picture == models/* && ! -d "$shared/models/3ds" ]]; then continue; fi
  [[ -s "$out/$picture" ]] || fail "make pictures does not make docs/$picture"
  made=$(identify -format %wx%h "$out/$picture") kept=$(identify -format %wx%h "$source/docs/$picture")
  [[ $made == "$kept" ]] || fail "docs/$picture is $kept, make pictures makes it $made"
  count=$((count + 1))
done
(( count >= 7 )) || fail "only $count pictures found in the README and docs/"
echo "make_pictures_check: make pictures made all $count pictures shown"

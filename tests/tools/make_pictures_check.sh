#!/usr/bin/env bash
# make pictures redraws every picture the README and docs/ show: the script
# run into a scratch folder writes each of them, at the size of the one in
# docs/.
# Pictures of the shared folder's models count only when it is there: the
# script names those it leaves out ("left as they are: PATTERN").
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
        sort -u)
left_out=$(sed -n 's/^make-pictures: .* left as they are: //p' "$out/.log")
is_left_out() {
  local pattern
  while IFS= read -r pattern; do
    # shellcheck disable=SC2053  # the pattern is a glob
    [[ -n $pattern && $1 == $pattern ]] && return 0
  done <<<"$left_out"
  return 1
}
count=0
for picture in $shown; do
  is_left_out "$picture" && continue
  [[ -s "$out/$picture" ]] || fail "make pictures does not make docs/$picture"
  made=$(identify -format %wx%h "$out/$picture") kept=$(identify -format %wx%h "$source/docs/$picture")
  [[ $made == "$kept" ]] || fail "docs/$picture is $kept, make pictures makes it $made"
  count=$((count + 1))
done
(( count >= 7 )) || fail "only $count pictures found in the README and docs/"
echo "make_pictures_check: make pictures made all $count pictures shown"

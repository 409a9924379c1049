#!/usr/bin/env bash
# Checks the .deb that `make package` builds:
#   - its contents: the programs, their manual pages, kelta_view's desktop
#     entry, the liver models, the SDK's headers, CMake package and
#     pkg-config files, the copyright file;
#   - its Depends: every shared library a program links (its NEEDED entries)
#     belongs to a package named there, as dpkg-shlibdeps finds them, and no
#     program carries an RPATH or RUNPATH (into the build tree or anywhere);
#   - lintian reports no error;
#   - the programs work from the package: kelta_snapshot --version, and
#     kelta_snapshot drawing a small model written here to a PNG.
#
#   tools/check-package.sh DEB            the programs run from the unpacked
#                                         package, the libraries already here
#   tools/check-package.sh DEB --install  apt-get installs the package, its
#                                         dependencies resolved by apt (root,
#                                         as on CI's fresh machine), and the
#                                         installed programs run
set -euo pipefail
deb=$(realpath "$1")
install=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "check-package: $*"; failures=$((failures + 1)); }

# --- Contents ----------------------------------------------------------------
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./||' >"$work/contents"
for wanted in \
    usr/bin/kelta_view usr/bin/kelta_snapshot usr/bin/liver_viewer usr/libexec/kelta/kelta_model_reader \
    usr/share/man/man1/kelta_view.1.gz usr/share/man/man1/kelta_snapshot.1.gz \
    usr/share/man/man1/liver_viewer.1.gz usr/share/applications/kelta_view.desktop \
    usr/share/kelta/SomenteParenquima.3ds usr/share/kelta/SomenteVeiasLight.3ds \
    usr/include/kelta/Kelta.h 'usr/lib/.*/cmake/Kelta/KeltaConfig.cmake' \
    'usr/lib/.*/pkgconfig/kelta.pc' 'usr/lib/.*/libkelta.a' usr/share/doc/kelta/copyright; do
  grep -qx "$wanted" "$work/contents" || fail "the package holds no $wanted"
done

# --- Depends from the linked libraries ------------------------------------------
depends=$(dpkg-deb -f "$deb" Depends)
[[ -n "$depends" ]] || fail "the package has no Depends"
# Package names of the Depends field, alternatives included.
tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/:.*//; s/ //g' | sort -u >"$work/depends"
dpkg-deb -x "$deb" "$work/root"
ldconfig -p >"$work/libraries"
for program in "$work"/root/usr/bin/* "$work"/root/usr/libexec/kelta/*; do
  name=$(basename "$program")
  if objdump -p "$program" | grep -Eq '^ *(RPATH|RUNPATH) '; then
    fail "$name carries a run-time library path: $(objdump -p "$program" | grep -E '^ *(RPATH|RUNPATH) ')"
  fi
  for needed in $(objdump -p "$program" | awk '$1 == "NEEDED" {print $2}'); do
    library=$(awk -v lib="$needed" '$1 == lib {print $NF; exit}' "$work/libraries")
    if [[ -z "$library" ]]; then
      fail "$name needs $needed, which is not installed here"
      continue
    fi
    owner=$(dpkg-query -S "$library" 2>/dev/null || dpkg-query -S "$(realpath "$library")" 2>/dev/null || true)
    owner=${owner%%:*}
    if [[ -z "$owner" ]]; then
      fail "$name needs $needed ($library), which no package holds"
    elif ! grep -qx "$owner" "$work/depends"; then
      fail "$name needs $needed of $owner, which Depends does not name: $depends"
    fi
  done
done

# --- lintian ---------------------------------------------------------------------
lintian_out=$(lintian "$deb" 2>&1 | grep -v 'running with root privileges' || true)
[[ -z "$lintian_out" ]] || printf '%s\n' "$lintian_out"
if grep -q '^E: ' <<<"$lintian_out"; then
  fail "lintian reports errors"
fi

# --- The programs work -----------------------------------------------------------
if [[ "$install" == --install ]]; then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "$deb"
  bin=/usr/bin
else
  bin=$work/root/usr/bin
fi
version_line=$("$bin/kelta_snapshot" --version) || fail "kelta_snapshot --version failed"
[[ "$version_line" == "kelta_snapshot $(dpkg-deb -f "$deb" Version)" ]] ||
  fail "kelta_snapshot --version printed '$version_line'"
# A small model, a tetrahedron, as an OBJ file.
printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n' >"$work/tetrahedron.obj"
if "$bin/kelta_snapshot" "$work/tetrahedron.obj" --view mono --size 64x48 -o "$work/tetrahedron.png"; then
  colours=$(identify -format '%k' "$work/tetrahedron.png")
  [[ $colours -gt 1 ]] || fail "kelta_snapshot drew a blank picture of the tetrahedron"
else
  fail "kelta_snapshot could not draw the tetrahedron"
fi
if [[ "$install" == --install ]]; then
  man -w kelta_view >/dev/null || fail "man finds no page of kelta_view once installed"
fi

if [[ $failures -gt 0 ]]; then
  echo "check-package: $failures problems in $(basename "$deb")"
  exit 1
fi
echo "check-package: $(basename "$deb"): contents, Depends ($depends), lintian and the programs are right"

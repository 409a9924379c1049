#!/usr/bin/env bash
# tools/install-deps.sh --fuzz on a system whose clang is not version 14: it
# must install clang, then the libFuzzer and sanitizer runtimes of the clang
# that `clang` then runs. Nothing may really be installed here, so
# dpkg-query, apt-get, sudo and clang are stand-ins on PATH: dpkg-query calls
# the packages in $MISSING not installed, apt-get writes what it is asked to
# a log, clang reports version 17.
set -euo pipefail
script=$1
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT

cat >"$fake/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
package=${!#}
for p in $MISSING; do [[ $p == "$package" ]] && exit 1; done
printf 'install ok installed'
FAKE
cat >"$fake/apt-get" <<FAKE
#!/usr/bin/env bash
echo "apt-get \$*" >>"$fake/log"
FAKE
printf '#!/usr/bin/env bash\nexec "$@"\n' >"$fake/sudo"
printf '#!/usr/bin/env bash\necho 17.0.6\n' >"$fake/clang"
chmod +x "$fake"/*

PATH="$fake:$PATH" MISSING="clang libclang-rt-17-dev" bash "$script" --fuzz
expected="apt-get update -q
apt-get install -y -q --no-install-recommends clang
apt-get update -q
apt-get install -y -q --no-install-recommends libclang-rt-17-dev"
if [[ "$(cat "$fake/log")" != "$expected" ]]; then
  printf 'install-deps asked apt-get for:\n%s\nexpected:\n%s\n' "$(cat "$fake/log")" "$expected"
  exit 1
fi

# With everything present nothing is fetched.
rm "$fake/log"
PATH="$fake:$PATH" MISSING="" bash "$script" --fuzz
if [[ -e "$fake/log" ]]; then
  echo "install-deps ran apt-get although every package was present: $(cat "$fake/log")"
  exit 1
fi
echo "install-deps: the installed clang's runtime, and nothing when all is present"

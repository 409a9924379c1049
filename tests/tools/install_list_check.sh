#!/usr/bin/env bash
# tools/check-install-list.py on a list without the given packages, all of
# which the build reads: it must fail and name each package with a file of
# it that the build reads.
#   install_list_check.sh CHECKER BUILD_DIR PACKAGE...
set -euo pipefail
checker=$1 build=$2
shift 2
without=()
for package in "$@"; do without+=(--without "$package"); done
status=0
output=$(python3 "$checker" "$build" "${without[@]}") || status=$?
if [[ $status -ne 1 ]]; then
  printf 'without %s the check exited %s:\n%s\n' "$*" "$status" "$output"
  exit 1
fi
for package in "$@"; do
  if ! grep -Eq "^check-install-list: /[^ ]+ belongs to $package, which tools/install-deps.sh does not install" <<<"$output"; then
    printf 'without %s the check did not name it with a file:\n%s\n' "$package" "$output"
    exit 1
  fi
done
printf '%s\n' "$output"

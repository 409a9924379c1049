#!/usr/bin/env bash
# tools/skipped-tests.py on the report of a real ctest run: a small project
# whose tests skip the ways the suite's tests do (GoogleTest's GTEST_SKIP,
# printing more after its message; a skip exit code after a line of output;
# a skip exit code without a word), beside a test that passes and one that
# fails. Each skipped test is listed under its reason; the others are not.
#
#   skipped_tests_check.sh SCRIPT
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "skipped_tests_check: FAILED: $*" >&2; exit 1; }

cat >"$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(skips NONE)
enable_testing()
function(skipping name code text)
  add_test(NAME ${name} COMMAND sh -c "${text}exit ${code}")
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endfunction()
skipping(Models.One 0 "echo '[ RUN      ] Models.One'; echo 'a.cpp:3: Skipped'; echo 'models absent'; echo 'a destructor speaks'; echo '[  SKIPPED ] Models.One (0 ms)'; ")
skipping(Models.Two 0 "echo 'b.cpp:9: Skipped'; echo 'models absent'; echo '[  SKIPPED ] Models.Two (1 ms)'; ")
skipping(needs_x 77 "echo 'starting'; echo 'no X server: Xvnc is not installed'; ")
skipping(silent 77 "")
add_test(NAME passes COMMAND sh -c "echo '[  SKIPPED ] nothing, only a word'; exit 0")
set_tests_properties(passes PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME fails COMMAND sh -c "echo 'a.cpp:3: Skipped'; exit 1")
CMAKE
cmake -S "$work" -B "$work/build" >/dev/null
(cd "$work/build" && ctest --output-junit results.xml >/dev/null 2>&1) || true
got=$(python3 "$script" "$work/build/results.xml")
expected="
4 tests skipped:
  SKIP_RETURN_CODE=77
    silent
  models absent
    Models.One
    Models.Two
  no X server: Xvnc is not installed
    needs_x"
[[ "$got" == "$expected" ]] || fail "the list reads:
$got
expected:
$expected"

# Nothing skipped: nothing printed.
sed -i '/^skipping(/d' "$work/CMakeLists.txt"
cmake -S "$work" -B "$work/build" >/dev/null
(cd "$work/build" && ctest --output-junit results.xml >/dev/null 2>&1) || true
got=$(python3 "$script" "$work/build/results.xml")
[[ -z "$got" ]] || fail "with no test skipped it printed: $got"

# An unreadable report is an error.
if python3 "$script" "$work/absent.xml" 2>/dev/null; then fail "a missing report was not refused"; fi
echo "skipped_tests_check: passed"

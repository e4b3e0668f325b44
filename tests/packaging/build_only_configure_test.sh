#!/usr/bin/env bash
# A machine with only the build's packages (tools/install_deps.sh without
# --test) configures the project and can build xaroest: without GoogleTest
# the configure says so and leaves the GoogleTest suites out instead of
# failing. GoogleTest is hidden from a fresh configure of the same sources.
# Usage: build_only_configure_test.sh SOURCE_DIR WORK_DIR GENERATOR
set -u
source "$(dirname "$0")/test_lib.sh"
source_dir="$1"
work="$2"
generator="$3"
scratch_dir "$work"
build="$work/build"

if ! cmake -S "$source_dir" -B "$build" -G "$generator" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/configure.log" 2>&1; then
  cat "$work/configure.log"
  fail "configure without GoogleTest failed"
  finish
fi
grep -q "GoogleTest not found" "$work/configure.log" ||
  fail "the configure did not say that GoogleTest is missing"
[ ! -e "$build/tests/output" ] || fail "the GoogleTest suites were configured"
# A dry run: the target is there and needs nothing that was left out.
for target in xaroest qdxtool; do
  cmake --build "$build" --target "$target" -- -n >"$work/dry-run.log" 2>&1 ||
    fail "no buildable target $target: $(tail -n 3 "$work/dry-run.log")"
done
finish

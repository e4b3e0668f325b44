#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each one
# for a bounded time over its corpus in fuzz/corpus/<name>, where <name> is
# the target without its "_fuzz" suffix. Usage: tools/run_fuzzers.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build=build-fuzz
tools/install_deps.sh --test
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DXAROEST_BUILD_FUZZ=ON \
  -DXAROEST_SANITIZE=ON -DXAROEST_BUILD_TESTS=OFF -DXAROEST_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
for target in "$build"/fuzz/*_fuzz; do
  name="$(basename "$target" _fuzz)"
  corpus="fuzz/corpus/$name"
  work="$build/fuzz-work/$name"
  mkdir -p "$work"
  echo "=== fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len=16384 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-work/$name-" "$work" "$corpus" 2>&1 | tail -n 12
done

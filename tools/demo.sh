#!/usr/bin/env bash
# Installs only the build's packages, builds the estimator (only xaroest,
# qdxtool and the library, with the build's progress shown), makes the demo
# data directory once (a small mail server whose users share attachments)
# and prints the estimator's report for it. Extra arguments go to xaroest,
# e.g. tools/demo.sh -v
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh
echo "=== Building xaroest, qdxtool and libkavel.so in build/"
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"$(nproc)" --target xaroest qdxtool
echo "=== Binaries: $PWD/build/entry/xaroest, $PWD/build/tools/qdxtool/qdxtool"
if [ ! -f demo-data/.complete ]; then
  echo "=== Generating the demo data directory demo-data/"
  rm -rf demo-data
  build/tools/qdxtool/qdxtool generate --out demo-data --seed 2026 \
    --databases 60 --attachments 20000 --dup-share 0.35 >/dev/null
  touch demo-data/.complete
fi
echo "=== KAVEL_DATA=demo-data xaroest $*"
KAVEL_DATA="$PWD/demo-data" KAVEL_LOG="$PWD/demo-data/server.log" build/entry/xaroest "$@"

#!/usr/bin/env bash
# Builds the estimator, makes the demo data directory once (a small mail
# server whose users share attachments) and prints the estimator's report
# for it. Extra arguments go to xaroest, e.g. tools/demo.sh -v
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
if [ ! -f demo-data/.complete ]; then
  rm -rf demo-data
  build/tools/qdxtool/qdxtool generate --out demo-data --seed 2026 \
    --databases 60 --attachments 20000 --dup-share 0.35 >/dev/null
  touch demo-data/.complete
fi
KAVEL_DATA="$PWD/demo-data" KAVEL_LOG="$PWD/demo-data/server.log" build/entry/xaroest "$@"

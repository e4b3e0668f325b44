#!/usr/bin/env bash
# Runs the estimator under valgrind memcheck over a representative set of
# runs: directory scan, database list, single database, capture and its
# analysis, capture list, sampling and a sampled analysis, report file,
# damaged and missing inputs, a full disk, an unreachable ClickHouse
# server, the help and an unknown option. A run fails when
# memcheck reports an error or a definitely lost block; the run-wide
# structures freed at the end of a run must leave nothing behind.
# Usage: tools/run_valgrind.sh [BUILD_DIR]   (default: build-valgrind,
# configured and built here without sanitizers)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-valgrind}"

if ! command -v valgrind >/dev/null; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq valgrind
fi
if [ ! -x "$build/entry/xaroest" ]; then
  cmake -S . -B "$build" -G Ninja -DXAROEST_SANITIZE=OFF -DXAROEST_BUILD_TESTS=OFF \
    -DXAROEST_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target xaroest qdxtool >/dev/null
xaroest="$(cd "$build" && pwd)/entry/xaroest"
qdxtool="$(cd "$build" && pwd)/tools/qdxtool/qdxtool"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export KAVEL_DATA="$scratch/data" KAVEL_LOG="$scratch/server.log" TZ=UTC
unset KAVEL_INI KAVEL_TEST_FAULTS XAROEST_BUCKETS
"$qdxtool" build tests/scan/fixtures/mail_directory.manifest "$KAVEL_DATA" >/dev/null
"$qdxtool" generate --out "$KAVEL_DATA/server" --seed 7 --databases 8 \
  --attachments 400 >/dev/null
printf 'mail/sales.qdx\nmail/archive/2025/hr.qdx\nmail/missing.qdx\nmail/broken.qdx\n' \
  > "$scratch/list.txt"
head -c 5000 /dev/zero | tr '\0' 'x' > "$scratch/garbage.csv"
printf '\nATTMT*1*a\0b*1*1*1*1\nDBASE*x*1*1\n' >> "$scratch/garbage.csv"

passed=0
failed=0
# check NAME ARGS...: one run under memcheck in the scratch directory.
check() {
  local name=$1
  shift
  local log="$scratch/valgrind-$name.log"
  local status=0
  (cd "$scratch" && valgrind --quiet --error-exitcode=99 --leak-check=full \
      --errors-for-leak-kinds=definite --show-leak-kinds=definite \
      --log-file="$log" "$xaroest" "$@" >/dev/null 2>&1) || status=$?
  if [ "$status" -eq 99 ] || [ -s "$log" ]; then
    echo "FAILED $name (exit $status)"
    cat "$log"
    failed=$((failed + 1))
  else
    echo "ok     $name (exit $status)"
    passed=$((passed + 1))
  fi
}

check directory-scan -v
check generated-server -v -o "$scratch/report.txt" server
check database-list -i "$scratch/list.txt"
check single-database -v mail/sales.qdx
check damaged-database mail/broken.qdx
check sampling -p 30 server
check capture -c server
capture=$(cd "$scratch" && ls XAROEST_*.csv | head -n 1)
check analysis -v -a "$capture"
printf '%s\nmissing.csv\n%s\n' "$capture" "$capture" > "$scratch/runs.ind"
check capture-list -a runs.ind
check garbage-capture -a garbage.csv
check full-disk -o /dev/full mail
check help -c -h
check unknown-option -x
check missing-input -o "$scratch/r.txt" -a missing.csv
XAROEST_BUCKETS=1,2,3,4,5,6,7,8,9,10 check bucket-setting -a "$capture"
check sampled-analysis -p -a "$capture"
XAROEST_CLICKHOUSE=http://127.0.0.1:1/ check clickhouse-unreachable -a "$capture"

echo "valgrind: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

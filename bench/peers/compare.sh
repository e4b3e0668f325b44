#!/usr/bin/env bash
# The estimator beside what an administrator would use instead, in one run:
# the live scan of a 10,000-database, 10,000,000-attachment data directory
# beside a C program that only reads what a scan must of each database
# (bench/floor/metadata_floor.c), and the analysis of that server's capture
# (-a, and -a -v) beside DuckDB's GROUP BY over the same file with two
# threads. Each peer is given its best in every round: the floor reads by
# mmap, by mmap with MAP_POPULATE and into a reused buffer, DuckDB groups
# typed columns and text columns, and the fastest of each counts. Runs are
# interleaved, round after round, and medians compared: the machine is
# shared and noisy. The same at 100,000 and 1,000,000 attachments shows how
# the cost grows.
#
# Usage: bench/peers/compare.sh [WORK_DIR] [ROUNDS]
# The data directories, the capture files and DuckDB (installed with npm
# into WORK_DIR) are made once and kept for later runs.
set -euo pipefail
cd "$(dirname "$0")/../.."
work="$(realpath -m "${1:-/tmp/xaroest-peers}")"
rounds="${2:-5}"
build=build
mkdir -p "$work"

tools/install_deps.sh
command -v /usr/bin/time >/dev/null || apt-get install -y -qq time
command -v npm >/dev/null || apt-get install -y -qq npm
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target xaroest qdxtool >/dev/null
xaroest="$PWD/$build/entry/xaroest"
qdxtool="$PWD/$build/tools/qdxtool/qdxtool"
cc -O2 -o "$work/metadata_floor" bench/floor/metadata_floor.c

if [ ! -d "$work/duckdb/node_modules/@duckdb/node-api" ]; then
  mkdir -p "$work/duckdb"
  (cd "$work/duckdb" && npm init -y >/dev/null && npm install --silent @duckdb/node-api >/dev/null)
fi
cp bench/peers/duckdb_group_by.mjs "$work/duckdb/"

export KAVEL_LOG="$work/server.log"

# generate DATABASES ATTACHMENTS: the data directory and its capture.
generate() {
  local dir="$work/data-$1-$2"
  if [ ! -f "$dir.csv" ]; then
    rm -rf "$dir"
    "$qdxtool" generate --out "$dir" --seed 7 --databases "$1" --attachments "$2" >/dev/null
    (cd "$work" && rm -f XAROEST_*.csv && KAVEL_DATA="$dir" "$xaroest" -c -Z >/dev/null &&
      mv XAROEST_*.csv "$dir.csv")
  fi
}

# measure NAME COMMAND...: appends "seconds peak-KB" to $work/times/NAME.
measure() {
  local name="$1"
  shift
  /usr/bin/time -f "%e %M" -o "$work/times/$name.last" "$@" >/dev/null 2>&1
  cat "$work/times/$name.last" >>"$work/times/$name"
}

# fastest NAME FORM...: appends the fastest of NAME-FORM's last rounds to
# NAME: the peer at its best in each round.
fastest() {
  local name="$1"
  shift
  for form in "$@"; do cat "$work/times/$name-$form.last"; done | sort -n | head -n 1 \
    >>"$work/times/$name"
}

median() { sort -n "$work/times/$1" | awk '{v[NR]=$'"${2:-1}"'} END {print v[int((NR+1)/2)]}'; }

rm -rf "$work/times"
mkdir -p "$work/times"
sizes=("100 100000" "1000 1000000" "10000 10000000")
for size in "${sizes[@]}"; do
  set -- $size
  generate "$1" "$2"
  dir="$(realpath "$work/data-$1-$2")"
  KAVEL_DATA="$dir" "$xaroest" -Z >/dev/null  # brings the databases into the cache
  for ((round = 1; round <= rounds; ++round)); do
    measure "scan-$2" env KAVEL_DATA="$dir" "$xaroest" -Z -o "$work/scan.txt"
    for form in mmap populate read; do
      measure "floor-$2-$form" "$work/metadata_floor" "$dir" "$form"
    done
    fastest "floor-$2" mmap populate read
    measure "capture-$2" env KAVEL_DATA="$dir" "$xaroest" -Z -c -o "$work/capture.txt"
    rm -f XAROEST_*.csv
    measure "analysis-$2" "$xaroest" -a "$work/data-$1-$2.csv" -Z -o "$work/analysis.txt"
    measure "verbose-$2" "$xaroest" -a "$work/data-$1-$2.csv" -Z -v -o /dev/null
    for form in typed varchar; do
      measure "duckdb-$2-$form" node "$work/duckdb/duckdb_group_by.mjs" "$work/data-$1-$2.csv" 2 \
        "$form"
    done
    fastest "duckdb-$2" typed varchar
  done
done
idle_kb=$(/usr/bin/time -f "%M" "$xaroest" -h 2>&1 >/dev/null | tail -1)
distinct=$(awk '/Total Attachments found/ {a=$4} /Total Duplicate Attachments found/ {d=$5} END {print a-d}' "$work/analysis.txt")
# The names the -v table keeps: each distinct attachment's name once.
name_bytes=$(node "$work/duckdb/duckdb_group_by.mjs" "$work/data-10000-10000000.csv" 2 typed |
  sed -E 's/.*"distinct_name_bytes":"?([0-9]+).*/\1/')

ratio() { echo "$1 / $2" | bc -l; }
# The 10M / 100K column: "-" when the small run was below the clock's
# hundredth of a second.
growth() {
  if [ "$(echo "$2 == 0" | bc)" = 1 ]; then echo "-"; else printf "%.2f" "$(ratio "$1" "$2")"; fi
}
echo "Machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo); median of $rounds interleaved rounds"
printf "%-28s %10s %10s %10s %10s %10s\n" "run" "100K s" "1M s" "10M s" "10M/100K" "peak MB"
for name in scan floor floor-10000000-mmap floor-10000000-populate floor-10000000-read \
  capture analysis verbose duckdb duckdb-10000000-typed duckdb-10000000-varchar; do
  case "$name" in
    *-10000000-*)
      printf "%-28s %10s %10s %10.2f\n" "  $name" "" "" "$(median "$name")"
      continue
      ;;
  esac
  tiny=$(median "$name-100000")
  large=$(median "$name-10000000")
  peak=$(median "$name-10000000" 2)
  printf "%-28s %10.2f %10.2f %10.2f %10s %10.0f\n" "$name" "$tiny" "$(median "$name-1000000")" \
    "$large" "$(growth "$large" "$tiny")" "$(ratio "$peak" 1024)"
done
scan=$(median scan-10000000)
floor=$(median floor-10000000)
analysis=$(median analysis-10000000)
verbose=$(median verbose-10000000)
duck=$(median duckdb-10000000)
peak=$(median analysis-10000000 2)
verbose_peak=$(median verbose-10000000 2)
printf "live scan / metadata floor at its best:   %.2f (target at most 4)\n" "$(ratio "$scan" "$floor")"
printf "analysis -a / DuckDB at its best:         %.2f (target at most 0.40)\n" "$(ratio "$analysis" "$duck")"
printf "analysis -a -v / -a:                      %.2f (target at most 2)\n" "$(ratio "$verbose" "$analysis")"
printf "analysis per attachment 10M / 100K:       %.2f (target at most 1.3)\n" \
  "$(echo "($analysis / 100) / $(median analysis-100000)" | bc -l)"
printf "scan per attachment 10M / 100K:           %.2f (target at most 1.3)\n" \
  "$(echo "($scan / 100) / $(median scan-100000)" | bc -l)"
printf "analysis -a memory per distinct:          %.1f bytes (%d distinct; target at most 24)\n" \
  "$(echo "($peak - $idle_kb) * 1024 / $distinct" | bc -l)" "$distinct"
printf "analysis -a -v memory per distinct, beyond its %d name bytes: %.1f bytes (target at most 40)\n" \
  "$name_bytes" "$(echo "(($verbose_peak - $idle_kb) * 1024 - $name_bytes) / $distinct" | bc -l)"

#!/usr/bin/env bash
# The ClickHouse mode at growing fleet size, on a ClickHouse server started
# on loopback for the run: time per million records and peak memory.
#   bench/clickhouse/scale.sh [SIZES] [ROUNDS]      (default 20000000,100000000 1)
# Not run by CI: 100 M records need about 4 GB of disk for the captures and
# several GB of the server's memory for its grouping.
set -euo pipefail
cd "$(dirname "$0")/../.."
sizes="${1:-20000000,100000000}"
rounds="${2:-1}"
work="$PWD/build/clickhouse-scale"
mkdir -p "$work"
cmake --build build --target clickhouse_bench xaroest >/dev/null
trap 'tools/clickhouse_test_server.sh stop "$work/server"' EXIT
addresses="$(tools/clickhouse_test_server.sh start "$work/server")"
address="$(head -n 1 <<<"$addresses")"
build/bench/clickhouse/clickhouse_bench "$address" --scale "$sizes" "$work" "$rounds"

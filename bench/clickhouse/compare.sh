#!/usr/bin/env bash
# Starts a ClickHouse server on loopback, runs clickhouse_bench against it
# and stops the server, also when the benchmark fails.
#   bench/clickhouse/compare.sh [ATTACHMENTS] [ROUNDS] [STREAMED_ATTACHMENTS]
# Needs clickhouse-client and curl for the engine's floor.
# Needs a built tree in ./build (tools/run_tests.sh makes one) and about
# 2 GB of disk in build/clickhouse-bench for 20 M records, and 3 GB more
# for the two generated servers of the direct-stream flow (0 leaves it out).
set -euo pipefail
cd "$(dirname "$0")/../.."
attachments="${1:-20000000}"
rounds="${2:-3}"
streamed="${3:-$attachments}"
work="$PWD/build/clickhouse-bench"
mkdir -p "$work"
cmake --build build --target clickhouse_bench xaroest qdxtool >/dev/null
trap 'tools/clickhouse_test_server.sh stop "$work/server"' EXIT
# The first of the servers started is enough here.
addresses="$(tools/clickhouse_test_server.sh start "$work/server")"
address="$(head -n 1 <<<"$addresses")"
# The server's native port, 1000 above its HTTP port (as the script sets
# it): clickhouse-client loads the floor's rows there.
http_port="$(sed -E 's|^http://[^:]+:([0-9]+)/.*|\1|' <<<"$address")"
build/bench/clickhouse/clickhouse_bench "$address" "$attachments" "$work" "$rounds" \
  "$((http_port + 1000))" "$streamed"

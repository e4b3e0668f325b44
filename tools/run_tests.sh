#!/usr/bin/env bash
# Builds everything and runs every test. Usage: tools/run_tests.sh [BUILD_DIR] [extra cmake options...]
# Passing tests are not listed one by one: failing ones are shown in full,
# then ctest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
shift || true
tools/install_deps.sh --test
cmake -S . -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
log="$build/ctest.log"
status=0
# The ClickHouse mode's tests talk to a server of their own, stopped at the
# end whatever the tests did.
if [ -x /usr/sbin/clickhouse-server ]; then
  trap 'tools/clickhouse_test_server.sh stop "$build/clickhouse-server"' EXIT
  if addresses="$(tools/clickhouse_test_server.sh start "$build/clickhouse-server")"; then
    # The first server alone, and both as the two shards of "xaroest_test".
    export XAROEST_TEST_CLICKHOUSE="$(head -n 1 <<<"$addresses")"
    export XAROEST_TEST_CLICKHOUSE_SHARDS="$(tr '\n' ' ' <<<"$addresses")"
  else
    # The tests then fail on the unreachable address instead of skipping.
    export XAROEST_TEST_CLICKHOUSE="http://127.0.0.1:1/?database=xaroest"
  fi
else
  export XAROEST_TEST_CLICKHOUSE_SKIP="the clickhouse-server package could not be installed"
fi
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure >"$log" 2>&1 || status=$?
# Everything but the line of each passing or starting test, then ctest's
# summary line last.
summary='^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+$'
grep -v -E '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +[0-9.]+ sec$' "$log" |
  grep -v -E "$summary|^Total Test time" | sed -e '/^$/N;/^\n$/D' || true
grep -E "$summary" "$log" || echo "ctest printed no summary (exit $status)"
exit "$status"

// Which store keeps a run's distinct attachments, chosen once by the driver
// before the first database. The only place outside the stores that knows
// them.
#ifndef XAROEST_CORE_RUN_RUN_WIDE_STORE_CHOICE_H_
#define XAROEST_CORE_RUN_RUN_WIDE_STORE_CHOICE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/clickhouse/clickhouse_http.h"
#include "core/stats/stats.h"
#include "core/store/run_wide_store.h"

enum class RunInput {
  kDatabases,  // a live scan: a directory, a database or a list
  kCaptures,   // a capture analysis (-a)
};

// Makes the run's store and starts the run's accounting with it:
//   - a live scan that writes a capture file (-c): the capture file, and
//     with XAROEST_CLICKHOUSE_STREAM=1 the fleet run's tables as well;
//   - a capture analysis with XAROEST_CLICKHOUSE set: that server;
//   - -v: the attachments with their names, in memory;
//   - else: fingerprints in memory.
// A store that could not start shows it in its Failure().
RunWideStore& ChooseRunWideStore(const ScanRequest* request, RunInput input);

// A fleet run (--fleet): the rows its servers streamed, of the chosen
// attempt of each server in the order they are replayed.
RunWideStore& ChooseFleetStore(const ScanRequest* request, const std::string& address,
                               ClickHouseLimits limits, const std::string& run,
                               std::vector<uint32_t> attempts);

#endif  // XAROEST_CORE_RUN_RUN_WIDE_STORE_CHOICE_H_

/*
 * Picks the store that gathers run-wide figures and hands it, with a way of counting each
 * database's blocks, to the run accounting. MakeStore chooses the store from the input kind, the
 * open capture stream, the flags and the ClickHouse address. ChooseRunWideStore serves database
 * and capture runs, while ChooseFleetStore serves fleet runs. Both return RunStore() after
 * StartRunAccounting.
 */
#include "core/run/run_wide_store_choice.h"

#include <memory>
#include <string>
#include <utility>

#include "core/capture/capture_store.h"
#include "core/clickhouse/clickhouse_store.h"
#include "core/fleet/fleet_sender.h"
#include "core/fleet/fleet_store.h"
#include "core/output/run_globals.h"
#include "core/store/fan_out_store.h"
#include "core/store/fingerprint_store.h"
#include "core/store/named_store.h"
#include "core/store/run_accounting.h"

namespace {

std::unique_ptr<RunWideStore> MakeStore(const ScanRequest* request,
                                        RunInput input) {
  const bool verbose = (request->flags & kFlagVerbose) != 0;
  // A live scan of every database skips none: its estimate is its summary,
  // and no coverage is kept. A capture may hold skipped databases whatever
  // the percentage.
  const bool sampling = (request->flags & kFlagSampling) != 0 &&
                        !(input == RunInput::kDatabases && request->percent >= 100);
  // Writing a capture wins over every other store; with fleet streaming asked, records go both to
  // the capture and to the fleet sender.
  if (input == RunInput::kDatabases && DatafileFD != nullptr) {
    if (!FleetStreamingAsked()) return std::make_unique<CaptureStore>();
    return std::make_unique<FanOutStore>(
        std::make_unique<CaptureStore>(),
        std::make_unique<FleetSender>(FleetSendingSettings(request->percent)));
  }
  // ClickHouse takes only capture input, and only when its address setting is non-empty; else the
  // choice falls through.
  if (input == RunInput::kCaptures) {
    const std::string address = ClickHouseAddress();
    if (!address.empty()) {
      return std::make_unique<ClickHouseStore>(address, verbose, sampling);
    }
  }
  // Only -v prints the run-wide attachments by name.
  if (verbose) return std::make_unique<NamedStore>(sampling);
  return std::make_unique<FingerprintStore>(sampling);
}

}  // namespace

RunWideStore& ChooseRunWideStore(const ScanRequest* request, RunInput input) {
  // Mirrors MakeStore's capture case, so a capturing run counts no blocks per database.
  const bool capturing = input == RunInput::kDatabases && DatafileFD != nullptr;
  // Only -v prints a database's attachments by name.
  const DatabaseBlocks blocks = capturing                             ? DatabaseBlocks::kNotCounted
                                : (request->flags & kFlagVerbose) != 0 ? DatabaseBlocks::kByName
                                                                       : DatabaseBlocks::kByFingerprint;
  // The accounting takes ownership of the new store.
  StartRunAccounting(MakeStore(request, input), blocks);
  return RunStore();
}

RunWideStore& ChooseFleetStore(const ScanRequest* request, const std::string& address,
                               ClickHouseLimits limits, const std::string& run,
                               std::vector<uint32_t> attempts) {
  // Unlike MakeStore, the percentage is not consulted: the flag alone decides sampling.
  const bool sampling = (request->flags & kFlagSampling) != 0;
  StartRunAccounting(std::make_unique<FleetStore>(address, limits, run, std::move(attempts),
                                                  sampling),
                     DatabaseBlocks::kByFingerprint);
  return RunStore();
}

// A capturing run (-c) that also streams into a fleet run on a ClickHouse
// server: each counted attachment as a slim row, each database with its
// own block's figures, and the attempt's start and its end (finished,
// failed or interrupted). What it sends is what its capture file reads
// back, so that the fleet's report is the report of a list of the
// servers' captures. The capture file is written whatever becomes of the
// stream: a stream that fails is said, and the capture can be sent instead.
#ifndef XAROEST_CORE_FLEET_FLEET_SENDER_H_
#define XAROEST_CORE_FLEET_FLEET_SENDER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "core/clickhouse/clickhouse_http.h"
#include "core/clickhouse/streamed_insert.h"
#include "core/fleet/fleet_tables.h"
#include "core/store/run_wide_store.h"

// What a sending run is told by its settings.
struct FleetSending {
  std::string address;  // XAROEST_CLICKHOUSE
  std::string run;      // XAROEST_CLICKHOUSE_RUN
  std::string server;   // XAROEST_SERVER_NAME, else the host's name
  uint16_t percent = 0;  // the run's sample, as its capture's header has it
};

// Whether this run streams into a fleet (XAROEST_CLICKHOUSE_STREAM=1);
// the settings it needs are checked when it starts.
bool FleetStreamingAsked();
FleetSending FleetSendingSettings(uint16_t percent);

class FleetSender : public RunWideStore {
 public:
  explicit FleetSender(FleetSending sending);
  // An attempt that did not reach Settle ended some other way: marked
  // failed, or interrupted by a stop.
  ~FleetSender() override;

  void BeginDatabase(const DatabaseStart& database) override;
  STATUS Add(const AttachmentEntry& entry, bool firstInDatabase) override;
  void EndDatabase(const ListHeader& database) override;
  // Ends the streams and marks the attempt finished (or interrupted).
  // A failure is said on the console and fails the run's exit status, but
  // not the run: its capture file is whole.
  STATUS Settle(RunWideFigures* figures) override;
  void Visit(const NodeVisitor&) override {}
  const StoreFailure& Failure() const override { return failure_; }

 private:
  bool Start();
  bool Fail(const std::string& text);
  bool ChooseAttempt();
  bool SendEvent(const char* event, const std::string& detail);
  bool FinishInsert(std::unique_ptr<StreamedInsert>* insert);
  void SendDatabase();
  void EndUnsettled();

  FleetSending sending_;
  FleetTables tables_;
  std::unique_ptr<ClickHouseHttp> server_;
  std::unique_ptr<StreamedInsert> attachments_;
  std::unique_ptr<StreamedInsert> databases_;
  StoreFailure failure_;
  uint32_t attempt_ = 0;
  bool ended_ = false;
  bool failureShown_ = false;
  // The database being scanned, as its capture reads back.
  ListHeader block_{};
  FleetDatabase database_;
  uint32_t databasesSeen_ = 0;
  uint64_t analysedSoFar_ = 0;
};

#endif  // XAROEST_CORE_FLEET_FLEET_SENDER_H_

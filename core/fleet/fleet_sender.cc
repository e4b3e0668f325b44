/*
 * Streams one server's scan into a fleet run's ClickHouse tables while the scan runs. The
 * constructor checks the settings, creates the tables, picks an attempt number no row of the run
 * uses and records a started event; only then are the attachment and database inserts opened, so a
 * failed start leaves them null and later calls send nothing. Per database, BeginDatabase, Add and
 * EndDatabase build a block of entries, sending one row per attachment and one row of the block's
 * figures. Settle finishes both inserts and records finished or interrupted; if it never runs,
 * EndUnsettled, from the destructor, records interrupted or failed.
 */
#include "core/fleet/fleet_sender.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <new>
#include <random>

#include "core/output/console_output.h"
#include "core/output/output_errors.h"
#include "core/output/run_globals.h"
#include "core/output/shown_text.h"
#include "core/output/stop_signal.h"
#include "core/output/whole_setting.h"
#include "core/capture/capture_writer.h"
#include "core/clickhouse/clickhouse_store.h"
#include "core/clickhouse/run_wide_queries.h"
#include "core/stats/attachment_tree.h"
#include "core/stats/histogram.h"
#include "core/store/distinct_attachments.h"

namespace {

// Tries at an attempt number no attempt of the run has.
constexpr int kAttemptTries = 8;

// Wall-clock microseconds since the epoch; readers take the start with the largest value as a
// server's attempt.
uint64_t NowMicros() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

std::string HostName() {
  // gethostname may leave a truncated name unterminated, so one byte is kept for the terminator
  // set below; an empty result fails ValidServerName in Start.
  char host[256] = "";
  if (gethostname(host, sizeof(host) - 1) != 0) return "";
  host[sizeof(host) - 1] = '\0';
  return host;
}

// The fleet counts each name and path as its capture reads back.
std::string AsCaptured(const char* path) {
  // CapturedField writes the path as the capture file stores it and returns its length, to which
  // the string is cut.
  const size_t length = std::strlen(path);
  std::string captured(length + 2, '\0');
  captured.resize(CapturedField(path, length, captured.data()));
  return captured;
}

AttachmentEntry AsCaptured(const AttachmentEntry& entry) {
  AttachmentEntry captured = entry;
  CapturedField(entry.name, strnlen(entry.name, kAttachmentNameMax), captured.name);
  return captured;
}

}  // namespace

// Streaming is on only when the setting is exactly "1".
bool FleetStreamingAsked() { return WholeSetting("XAROEST_CLICKHOUSE_STREAM") == "1"; }

FleetSending FleetSendingSettings(uint16_t percent) {
  FleetSending sending;
  sending.address = WholeSetting("XAROEST_CLICKHOUSE");
  sending.run = WholeSetting("XAROEST_CLICKHOUSE_RUN");
  sending.server = WholeSetting("XAROEST_SERVER_NAME");
  // A blank XAROEST_SERVER_NAME falls back to the host's name.
  if (sending.server.empty()) sending.server = HostName();
  sending.percent = percent;
  return sending;
}

FleetSender::FleetSender(FleetSending sending)
    : sending_(std::move(sending)), tables_(sending_.run) {
  InitializeListHeader(&block_);
  // On a failed start the line is shown at once and failureShown_ keeps Settle from showing it
  // again; EndUnsettled marks a started attempt failed and sets ended_.
  if (Start()) return;
  // Said at once: the scan ahead may take hours.
  ConsoleOut("%s\n", ShownText(failure_.line.c_str()).c_str());
  failureShown_ = true;
  EndUnsettled();
}

FleetSender::~FleetSender() {
  // EndUnsettled may send a row; a bad_alloc from it is swallowed so the destructor does not
  // throw.
  try {
    EndUnsettled();
  } catch (const std::bad_alloc&) {
    // Marking the attempt is best effort once the run is out of memory.
  }
  bt_destroy(&block_);
}

// Every failure goes through failure_, whose status and line Settle and EndUnsettled report.
bool FleetSender::Fail(const std::string& text) { return FailRemote(&failure_, text); }

bool FleetSender::Start() {
  if (sending_.address.empty()) {
    return Fail("XAROEST_CLICKHOUSE_STREAM needs XAROEST_CLICKHOUSE, the fleet's server");
  }
  if (!ValidClickHouseName(sending_.run)) {
    return Fail("XAROEST_CLICKHOUSE_STREAM needs XAROEST_CLICKHOUSE_RUN, the fleet run's name: "
                "1 to 64 letters, digits or _");
  }
  if (!ValidServerName(sending_.server)) {
    return Fail("XAROEST_SERVER_NAME (or the host's name) must be 1 to 64 printable characters");
  }
  ClickHouseLimits limits;
  std::string error;
  if (!ClickHouseLimitsFromSettings(&limits, &error)) return Fail(error);
  server_ = std::make_unique<ClickHouseHttp>(sending_.address, limits);
  if (!MakeFleetTables(*server_, tables_, &error)) return Fail(error);
  // The inserts open only after the started event is stored; on any earlier failure they stay
  // null, and Add and EndDatabase then send nothing.
  if (!ChooseAttempt() || !SendEvent(kFleetStarted, "")) return false;
  attachments_ = std::make_unique<StreamedInsert>(
      *server_, "INSERT INTO " + tables_.attachments + " FORMAT RowBinary", "");
  databases_ = std::make_unique<StreamedInsert>(
      *server_, "INSERT INTO " + tables_.databases + " FORMAT RowBinary", "");
  return true;
}

// A number no attempt of the run has yet: rows of an older attempt must
// never be taken for this one's.
bool FleetSender::ChooseAttempt() {
  std::random_device random;
  for (int i = 0; i < kAttemptTries; ++i) {
    // 0 is skipped because attempt_ 0 means no attempt chosen, and readers drop servers whose
    // attempt is 0.
    const uint32_t attempt = random();
    if (attempt == 0) continue;
    std::string answer;
    std::string error;
    if (!server_->Run("SELECT count() FROM " + tables_.servers +
                          " WHERE attempt = " + std::to_string(attempt) + " FORMAT TSV",
                      [&answer](const char* bytes, size_t size) {
                        answer.append(bytes, size);
                        return true;
                      },
                      &error)) {
      return Fail(error);
    }
    // A count of "0\n" means no event row has this number; otherwise another number is tried, up
    // to kAttemptTries.
    if (answer == "0\n") {
      attempt_ = attempt;
      return true;
    }
  }
  return Fail("no free attempt number in the fleet run " + sending_.run);
}

// One event row, sent at once: the fleet run sees it whatever becomes of
// this run.
bool FleetSender::SendEvent(const char* event, const std::string& detail) {
  // Each event has its own insert, finished before returning, unlike the long-lived attachment and
  // database streams.
  StreamedInsert insert(*server_, "INSERT INTO " + tables_.servers + " FORMAT RowBinary", "");
  FleetEvent row;
  row.attempt = attempt_;
  row.server = sending_.server;
  row.event = event;
  row.atMicros = NowMicros();
  row.percent = sending_.percent;
  // The error count at the time of the event; readers take the count of an attempt's last event.
  row.databaseErrors = DSI.dbErrors;
  row.detail = detail;
  AppendFleetEvent(&insert.Row(), row);
  insert.RowWritten();
  std::string error;
  return insert.Finish(&error) || Fail(error);
}

bool FleetSender::FinishInsert(std::unique_ptr<StreamedInsert>* insert) {
  std::string error;
  return FinishAndEnd(insert, &error) || Fail(error);
}

void FleetSender::BeginDatabase(const DatabaseStart& database) {
  // The previous database's block is destroyed and a fresh header set up, so figures never mix
  // across databases.
  bt_destroy(&block_);
  InitializeListHeader(&block_);
  databasesSeen_ += 1;
  database_ = FleetDatabase{};
  database_.attempt = attempt_;
  // Databases are numbered from 1 in the order the scan reaches them; the third gives db 3, which
  // with attempt_ also keys its attachment rows.
  database_.db = databasesSeen_;
  database_.path = AsCaptured(database.path);
  database_.sizeKB = static_cast<uint32_t>(database.sizeKB);
  database_.analyzed = database.analyzed;
}

// Only what the capture file gets: an attachment under the minimum is not
// written there.
STATUS FleetSender::Add(const AttachmentEntry& entry, bool) {
  // Skipped when the insert was never opened, or when the entry is below XAROMinimum, as the
  // capture file skips it.
  if (!attachments_ || entry.storedSize < XAROMinimum) return NOERROR;
  const AttachmentEntry captured = AsCaptured(entry);
  const STATUS status = AddEntry(&block_, &captured, nullptr);
  if (status != NOERROR) return status;
  const AttachmentFingerprint fingerprint = FingerprintOf(captured);
  std::vector<char>* row = &attachments_->Row();
  AppendInteger(row, fingerprint.low);
  AppendInteger(row, fingerprint.high);
  AppendInteger(row, captured.storedSize);
  AppendInteger(row, static_cast<uint8_t>(HistogramBucketOf(captured.storedSize)));
  AppendInteger(row, SlimDatabase(attempt_, databasesSeen_));
  // analysedSoFar_ counts analysed databases already ended, so an analysed database is the i-th
  // with i = analysedSoFar_: the fourth writes group 3, the eleventh group 0, matching group i %
  // 10 of the estimate's inputs.
  AppendInteger(row, static_cast<uint8_t>(analysedSoFar_ % kSampleGroups));
  attachments_->RowWritten();
  return NOERROR;
}

void FleetSender::EndDatabase(const ListHeader&) {
  // Incremented only after the database's attachments were written, so they carry the group of its
  // own index.
  if (database_.analyzed != 0) analysedSoFar_ += 1;
  if (databases_) SendDatabase();
  bt_destroy(&block_);
}

void FleetSender::SendDatabase() {
  // The database row's figures come from the finished block before the row is appended.
  BlockFiguresInto(block_, &database_);
  AppendFleetDatabase(&databases_->Row(), database_);
  databases_->RowWritten();
}

STATUS FleetSender::Settle(RunWideFigures*) {
  if (failure_.status == NOERROR) {
    // && stops at the first failed insert, so databases are not finished after a failed attachment
    // stream; the end event goes out only when both succeed.
    const bool sent = FinishInsert(&attachments_) && FinishInsert(&databases_);
    if (sent) SendEvent(StopRequested() ? kFleetInterrupted : kFleetFinished, "");
  }
  // Set here so the destructor's EndUnsettled sends nothing more.
  ended_ = true;
  if (failure_.status != NOERROR) {
    if (!failureShown_) ConsoleOut("%s\n", ShownText(failure_.line.c_str()).c_str());
    ConsoleOut("The fleet run %s does not have this server's figures: the capture file "
               "has them all; analyze it with -a instead.\n",
               ShownText(sending_.run.c_str()).c_str());
    NoteRunFailure(failure_.status);
    if (attempt_ != 0) SendEvent(kFleetFailed, failure_.line);
  }
  // NOERROR even on failure: the failure reaches the run through NoteRunFailure and the advice to
  // analyze the capture file.
  return NOERROR;
}

// Unfinished streams are ended; the attempt, once started, is marked.
void FleetSender::EndUnsettled() {
  if (ended_) return;
  ended_ = true;
  // The streams are released before the end event, so no further rows go out under this attempt.
  attachments_.reset();
  databases_.reset();
  // Without a chosen attempt or a connection there is nothing to mark.
  if (attempt_ == 0 || !server_) return;
  if (StopRequested()) {
    SendEvent(kFleetInterrupted, "");
  } else {
    SendEvent(kFleetFailed, failure_.line.empty() ? "the run ended before its end" : failure_.line);
  }
}

// The run's own state: everything a run changes besides the design's named
// records (DbList, AllDbList, DSI, HistBucket, the counters, the file names
// and streams). It is one object, made fresh when a run starts and dropped
// when it ends, so that nothing one run leaves behind can reach the next.
#ifndef XAROEST_CORE_OUTPUT_RUN_STATE_H_
#define XAROEST_CORE_OUTPUT_RUN_STATE_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kavel_types.h"

// Kept by core/store and core/report; the run state only holds them.
class DatabaseRepeats;
class RunWideStore;
class SourceSavings;
struct RunWideFigures;
struct SummaryFigures;

enum class ProgressUnit { kDatabases, kBytes, kCaptureFiles };

// The progress line (core/output/progress.h).
struct ProgressState {
  using Clock = std::chrono::steady_clock;
  bool on = false;
  ProgressUnit unit = ProgressUnit::kDatabases;
  uint64_t total = 0;
  uint64_t done = 0;
  uint64_t attachments = 0;
  Clock::time_point start;
  Clock::time_point lastDrawn;
  size_t lastWidth = 0;  // columns the line takes on screen; 0: not there
  // Taken away by console text, and drawn back at the next count.
  bool cleared = false;
  // Standard output shows where the line is (the same terminal, or one
  // file or pipe for both): console text takes the line away and brings it
  // back.
  bool sharesConsole = false;
  // Console text that has not ended its row holds the cursor: the line
  // waits, since a carriage return would draw it over that text.
  bool consoleMidRow = false;
  // Console text has been shown since the last count (see
  // RedrawProgressLine).
  bool consoleSinceCount = false;
};

// What the run record (-j) says of one database.
struct DatabaseRecord {
  std::string path;
  STATUS status = NOERROR;  // the open or search error, if any
  bool analyzed = false;    // false: skipped by sampling (or failed)
  uint64_t sizeKB = 0;
  uint64_t newSizeKB = 0;
  uint64_t attachments = 0;
  uint64_t duplicates = 0;
  uint64_t distinct = 0;
  uint64_t storedKB = 0;
  uint64_t duplicateStoredKB = 0;
  uint64_t distinctStoredKB = 0;
};

// The run record's facts gathered while the run goes (core/output/run_record.h).
struct RunRecordState {
  bool enabled = false;
  std::string mode;
  std::vector<DatabaseRecord> databases;
  // Where the figures come from: when the run started, and what it read
  // (the absolute path scanned, the list, the captures).
  std::chrono::system_clock::time_point started;
  std::vector<std::string> scanned;
};

// How the run has failed so far: the first failure is the one reported.
struct RunOutcome {
  STATUS failure = NOERROR;             // core/output/output_errors.h
  std::vector<std::string> writeErrors;  // files already reported
  bool outOfMemory = false;             // core/output/out_of_memory.h
};

// An input the run was asked to read and could not
// (core/output/run_completeness.h).
enum class UnreadKind { kDatabase, kFolder, kCapture, kServer, kDocument };
struct UnreadInput {
  UnreadKind kind;
  std::string path;
  STATUS status = NOERROR;
  uint64_t count = 1;  // several: the databases a capture's run could not read
};
struct CompletenessState {
  std::vector<UnreadInput> unread;
  uint64_t plannedDatabases = 0;  // 0: not known
};

struct RunState {
  ProgressState progress;
  CompletenessState completeness;
  RunRecordState record;
  RunOutcome outcome;
  // False while a live scan writes a capture file (-c): its databases' own
  // blocks then count no attachments.
  bool databaseBlocksCount = true;
  // How a database's own block finds its repeats when no one prints its
  // attachments by name; null when -v does (a tree with names).
  std::shared_ptr<DatabaseRepeats> databaseRepeats;
  // The summary as printed, for the run record.
  std::shared_ptr<const SummaryFigures> summary;
  // The run-wide figures as the store settled them.
  std::shared_ptr<const RunWideFigures> runWide;
  // Each capture's own savings, in a merged analysis only.
  std::shared_ptr<SourceSavings> sourceSavings;
  // Where the run's distinct attachments are kept; chosen once by the
  // driver. Declared last, so that it ends first.
  std::shared_ptr<RunWideStore> store;
};

namespace run_state_internal {
// Set once before main and by NewRunState only.
extern RunState* current;
}  // namespace run_state_internal

// The run in progress; between runs, a fresh one. Inline: the accounting
// asks for it once per attachment.
inline RunState& TheRun() { return *run_state_internal::current; }

// Ends the current run's state (its store first) and starts a fresh one.
void NewRunState();

#endif  // XAROEST_CORE_OUTPUT_RUN_STATE_H_

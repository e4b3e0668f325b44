// Whether the run read everything it was asked to read: each input it
// could not read (a database that failed, a folder not searched, a capture
// that could not be opened), and whether a signal stopped it. A run that
// completes with anything unread is partial: it says so before its answer,
// in the run record, and in its exit code.
#ifndef XAROEST_CORE_OUTPUT_RUN_COMPLETENESS_H_
#define XAROEST_CORE_OUTPUT_RUN_COMPLETENESS_H_

#include <string>
#include <vector>

#include "core/output/run_state.h"
#include "platform/kavel_types.h"

void NoteUnread(UnreadKind kind, const char* path, STATUS status, uint64_t count = 1);
const std::vector<UnreadInput>& UnreadInputs();
bool RunIncomplete();

// Stopped by SIGINT or SIGTERM (core/output/stop_signal.h).
bool RunInterrupted();

// How many databases the run set out to read, when known (0: not known).
void NotePlannedDatabases(uint64_t count);
uint64_t PlannedDatabases();

// "database", "folder", "capture", "server" or "document".
const char* UnreadKindName(UnreadKind kind);

// The "Incomplete: ..." line (with its newline), or "" for a whole run.
std::string IncompleteLine();

#endif  // XAROEST_CORE_OUTPUT_RUN_COMPLETENESS_H_

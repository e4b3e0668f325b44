/*
 * Collects the inputs a run could not read in the run's completeness record and turns them into
 * one "Incomplete:" line: counts summed per kind, then up to three distinct shown names. Whether
 * the run was interrupted comes from the stop signal state, not from this list.
 */
#include "core/output/run_completeness.h"

#include <algorithm>
#include <cstdio>

#include "core/output/shown_text.h"
#include "core/output/stop_signal.h"

namespace {

// How many of the unread inputs the line names; the run record has all.
constexpr size_t kNamedInLine = 3;

std::string Counted(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

void NoteUnread(UnreadKind kind, const char* path, STATUS status, uint64_t count) {
  TheRun().completeness.unread.push_back({kind, path, status, count});
}

const std::vector<UnreadInput>& UnreadInputs() { return TheRun().completeness.unread; }

bool RunIncomplete() { return !UnreadInputs().empty(); }

bool RunInterrupted() { return StopRequested(); }

void NotePlannedDatabases(uint64_t count) { TheRun().completeness.plannedDatabases = count; }

uint64_t PlannedDatabases() { return TheRun().completeness.plannedDatabases; }

const char* UnreadKindName(UnreadKind kind) {
  switch (kind) {
    case UnreadKind::kDatabase:
      return "database";
    case UnreadKind::kFolder:
      return "folder";
    case UnreadKind::kCapture:
      return "capture";
    case UnreadKind::kServer:
      return "server";
    case UnreadKind::kDocument:
      return "document";
  }
  return "";
}

std::string IncompleteLine() {
  const std::vector<UnreadInput>& unread = UnreadInputs();
  if (unread.empty()) return "";
  // One slot per kind, indexed by the kind's value; each entry adds its own count, so one entry
  // may stand for many inputs.
  uint64_t count[5] = {};
  for (const UnreadInput& u : unread) count[static_cast<int>(u.kind)] += u.count;
  std::string what;
  auto add = [&](std::string part) {
    if (!what.empty()) what += ", ";
    what += part;
  };
  // Example: counts {2, 1, 0, 0, 0} give "2 databases skipped due to errors, 1 folder not
  // searched".
  if (count[0] != 0) add(Counted(count[0], "database skipped due to errors",
                                 "databases skipped due to errors"));
  if (count[1] != 0) add(Counted(count[1], "folder not searched", "folders not searched"));
  if (count[2] != 0) add(Counted(count[2], "capture not read", "captures not read"));
  if (count[3] != 0) add(Counted(count[3], "server not finished", "servers not finished"));
  if (count[4] != 0) add(Counted(count[4], "damaged document skipped", "damaged documents skipped"));
  std::vector<std::string> names;
  // Names are compared after ShownText, so paths that show alike are named once, in order of first
  // appearance.
  for (const UnreadInput& u : unread) {
    const std::string name = ShownText(u.path.c_str());
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  std::string named;
  for (size_t i = 0; i < names.size() && i < kNamedInLine; ++i) {
    named += (i == 0 ? "" : ", ") + names[i];
  }
  // Example: entries for a, b, a, c, d give names a, b, c, d, and the line names "a, b, c, ...".
  if (names.size() > kNamedInLine) named += ", ...";
  return "Incomplete: " + what + " (" + named +
         "); the figures leave out what they hold.\n";
}

/*
 * Creates the run's capture file, named after the current time, with characters unfit for a file
 * name replaced. It tries the plain name first, then numbered suffixes, and creates each candidate
 * exclusively. On success DatafileFD holds the stream and datafileAbs holds its path.
 */
#include "core/run/capture_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/output/run_globals.h"
#include "platform/kavel_os.h"

namespace {

constexpr const char* kForbidden = ",*\\/:; ?<>|";
constexpr int kMaxSuffix = 9999;

// The time as text, e.g. "2026-12-12 16:26:03".
void CurrentTimeText(char* text, size_t size) {
  TIMEDATE now;
  OSCurrentTIMEDATE(&now);
  uint16_t length = 0;
  ConvertTIMEDATEToText(nullptr, nullptr, &now, text,
                        static_cast<uint16_t>(size - 1), &length);
  // The text ends at the length reported, but never past the buffer's last byte.
  text[length < size ? length : size - 1] = '\0';
}

// Mode "x" fails on an existing file with EEXIST instead of truncating it.
FILE* CreateExclusive(const char* path) { return std::fopen(path, "wx"); }

}  // namespace

void ReplaceCaptureNameCharacters(char* name) {
  for (char* c = name; *c != '\0'; ++c) {
    if (std::strchr(kForbidden, *c) != nullptr) *c = '_';
  }
}

bool OpenCaptureFile() {
  char timeText[81];
  CurrentTimeText(timeText, sizeof(timeText));

  for (int suffix = 0; suffix <= kMaxSuffix; ++suffix) {
    char name[128];
    if (suffix == 0) {
      std::snprintf(name, sizeof(name), "XAROEST_%s.csv", timeText);
    } else {
      std::snprintf(name, sizeof(name), "XAROEST_%s_%d.csv", timeText, suffix);
    }
    ReplaceCaptureNameCharacters(name);
    // When the path cannot be built, datafileAbs keeps the bare name for the caller's error
    // message.
    if (OSPathNetConstruct(nullptr, nullptr, name, datafileAbs,
                           sizeof(datafileAbs)) != NOERROR) {
      std::snprintf(datafileAbs, sizeof(datafileAbs), "%s", name);
      return false;
    }
    DatafileFD = CreateExclusive(datafileAbs);
    if (DatafileFD != nullptr) return true;
    // Only an existing name moves on to the next suffix; any other error ends the attempt.
    if (errno != EEXIST) return false;
  }
  return false;
}

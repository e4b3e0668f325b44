#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/kavel_testing.h"

namespace {

constexpr std::string_view kFaultNames[] = {
    "init",   "init-noprint", "cmdline", "sdkinit", "addin-init",
    "addin-term", "log",      "log-shutdown", "quota", "formula",
    "objsize", "search",      "dirsearch", "truncate-at-open",
    "truncate-after-open", "truncate-between-segments"};
constexpr int kFaultCount = sizeof(kFaultNames) / sizeof(kFaultNames[0]);

bool g_faults[kFaultCount];
// Checked before the name lookup: the library asks once per attachment, and
// outside tests no fault is ever on.
bool g_anyFault = false;

void NoteWhetherAnyFault() {
  g_anyFault = false;
  for (bool on : g_faults) g_anyFault = g_anyFault || on;
}

int FaultIndex(std::string_view name) {
  for (int i = 0; i < kFaultCount; ++i) {
    if (kFaultNames[i] == name) return i;
  }
  return -1;
}

// KAVEL_TEST_FAULTS lets end-to-end tests reach the same failure paths.
void LoadFromEnvironment() {
  const char* list = std::getenv("KAVEL_TEST_FAULTS");
  if (list == nullptr) return;
  std::string_view rest(list);
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    int index = FaultIndex(rest.substr(0, comma));
    if (index >= 0) g_faults[index] = true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  NoteWhetherAnyFault();
}

// Read when the library is loaded: every later check costs one load of a
// flag, where a once-only check would cost a synchronised call each time
// the library asks (once per attachment).
const bool g_loadedFromEnvironment = (LoadFromEnvironment(), true);

}  // namespace

extern "C" {

KBOOL KavelTestSetFault(const char* name, KBOOL on) {
  int index = FaultIndex(name);
  if (index < 0) return 0;
  g_faults[index] = on != 0;
  NoteWhetherAnyFault();
  return 1;
}

void KavelTestClearFaults(void) {
  std::memset(g_faults, 0, sizeof(g_faults));
  g_anyFault = false;
}

KBOOL KavelTestFaultOn(const char* name) {
  if (!g_anyFault) return 0;
  int index = FaultIndex(name);
  return index >= 0 && g_faults[index];
}

}  // extern "C"

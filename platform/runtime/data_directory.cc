#include <unistd.h>

#include <cstring>

#include "platform/kavel_os.h"

// The setting KAVEL_DATA, else the current directory. A path that does not
// fit a path buffer gives the empty text.
extern "C" uint16_t OSGetDataDirectory(char* path) {
  char value[KAVEL_MAXPATH + 2];
  path[0] = '\0';
  if (OSGetEnvironmentString("KAVEL_DATA", value, sizeof(value) - 1) &&
      value[0] != '\0') {
    size_t n = std::strlen(value);
    if (n > KAVEL_MAXPATH) return 0;
    std::memcpy(path, value, n + 1);
    return static_cast<uint16_t>(n);
  }
  if (getcwd(value, sizeof(value)) == nullptr) return 0;
  size_t n = std::strlen(value);
  if (n > KAVEL_MAXPATH) return 0;
  std::memcpy(path, value, n + 1);
  return static_cast<uint16_t>(n);
}

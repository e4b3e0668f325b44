/*
 * Reads a settings file of name=value lines into a map once per process, and lets
 * OSGetEnvironmentString fall back to it when the environment lacks a name. LoadSettingsFile keeps
 * its first result, so every later call, including those FindSetting makes, returns that status
 * without reading the file again.
 */
#include "platform/runtime/settings.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "platform/kavel_os.h"

namespace kavel {
namespace {

struct SettingsFile {
  bool loaded = false;
  STATUS status = NOERROR;
  std::map<std::string, std::string> values;
};

SettingsFile& Settings() {
  static SettingsFile settings;
  return settings;
}

void StripLineEnd(std::string* line) {
  while (!line->empty() && (line->back() == '\r' || line->back() == '\n')) {
    line->pop_back();
  }
}

}  // namespace

STATUS LoadSettingsFile() {
  SettingsFile& settings = Settings();
  if (settings.loaded) return settings.status;
  settings.loaded = true;
  const char* path = std::getenv("KAVEL_INI");
  if (path == nullptr || *path == '\0') return settings.status;
  // Only a regular file: a FIFO would hold the start for ever, and a
  // directory or a device is no settings file.
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
    settings.status = ERR_SETTINGS_UNREADABLE;
    return settings.status;
  }
  std::ifstream in(path);
  if (!in) {
    settings.status = ERR_SETTINGS_UNREADABLE;
    return settings.status;
  }
  std::string line;
  while (std::getline(in, line)) {
    StripLineEnd(&line);
    size_t equals = line.find('=');
    // Lines without '=' and lines that start with it are skipped; a value may be empty, so "name="
    // sets name to the empty text.
    if (equals == std::string::npos || equals == 0) continue;
    // The first line that sets a name wins, as in the server's own files.
    settings.values.emplace(line.substr(0, equals), line.substr(equals + 1));
  }
  return settings.status;
}

const std::string* FindSetting(const char* name) {
  LoadSettingsFile();
  const auto& values = Settings().values;
  auto it = values.find(name);
  return it == values.end() ? nullptr : &it->second;
}

}  // namespace kavel

extern "C" KBOOL OSGetEnvironmentString(const char* name, char* value,
                                        uint16_t maxLength) {
  value[0] = '\0';
  const char* found = std::getenv(name);
  const std::string* fromFile = nullptr;
  if (found == nullptr) {
    fromFile = kavel::FindSetting(name);
    if (fromFile == nullptr) return 0;
    found = fromFile->c_str();
  }
  // At most maxLength bytes are copied, so value must hold maxLength + 1. A longer setting is cut
  // without notice, which is why callers pass one byte more than a path and then check the length.
  size_t n = strnlen(found, maxLength);
  std::memcpy(value, found, n);
  value[n] = '\0';
  return 1;
}

/*
 * Joins a port, a server and a file name into one path: with either of the first two non-empty the
 * result is port!!server!!fileName, a null part written as empty; otherwise it is the file name
 * alone.
 */
#include <cstdio>
#include <cstring>

#include "platform/kavel_os.h"

extern "C" STATUS OSPathNetConstruct(const char* port, const char* server,
                                     const char* fileName, char* out,
                                     size_t outSize) {
  if (out == nullptr || outSize == 0 || fileName == nullptr) {
    return ERR_INVALID_ARG;
  }
  out[0] = '\0';
  bool remote = (server != nullptr && *server != '\0') ||
                (port != nullptr && *port != '\0');
  int needed;
  if (remote) {
    needed = std::snprintf(nullptr, 0, "%s!!%s!!%s", port ? port : "",
                           server ? server : "", fileName);
  } else {
    needed = static_cast<int>(std::strlen(fileName));
  }
  // needed leaves out the terminator, so it must stay below outSize: with outSize 10, a
  // 9-character name fits and a 10-character one is refused, leaving out empty.
  if (needed < 0 || static_cast<size_t>(needed) >= outSize) {
    return ERR_PATH_TOO_LONG;
  }
  if (remote) {
    std::snprintf(out, outSize, "%s!!%s!!%s", port ? port : "",
                  server ? server : "", fileName);
  } else {
    std::memcpy(out, fileName, static_cast<size_t>(needed) + 1);
  }
  return NOERROR;
}

/*
 * Opens input files only when they are regular files, turns an errno into a short reason, and
 * prints the two-line open failure on the console.
 */
#include "core/output/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/output/console_output.h"
#include "core/output/shown_text.h"

FILE* OpenInputFile(const char* path, const char* mode) {
  // Non-blocking, so that the open itself cannot wait for a FIFO's writer.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    // A directory gets EISDIR; every other refused file gets EINVAL, which OpenFailureReason shows
    // as "not a regular file".
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return nullptr;
  }
  // Blocking mode comes back once the file is known to be regular, so later reads behave as on any
  // ordinary stream.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* stream = fdopen(fd, mode);
  if (stream == nullptr) close(fd);
  return stream;
}

const char* OpenFailureReason(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "no such file";
    case EISDIR:
      return "a directory";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EINVAL:
      return "not a regular file";
    case ENAMETOOLONG:
      return "the name is too long";
    default:
      return std::strerror(error);
  }
}

void PrintUnableToOpen(const char* name, const char* reason) {
  const std::string shown = ShownText(name);
  ConsoleOut("Unable to open file %s\nxaroest: %s: %s\n", shown.c_str(), shown.c_str(), reason);
}

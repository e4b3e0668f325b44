// Opening, identifying and closing databases and directories; database size.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/db/db_path.h"
#include "platform/db/library_state.h"
#include "platform/kavel_db.h"
#include "platform/kavel_testing.h"

namespace kavel {
namespace {

STATUS StatusForStatError(int error) {
  if (error == ENOENT || error == ENOTDIR) return ERR_FILE_NOT_FOUND;
  if (error == ENAMETOOLONG) return ERR_PATH_TOO_LONG;
  return ERR_FILE_ACCESS;
}

// Resolves `path` as the library does and reads what is there.
STATUS ResolveAndStat(const char* path, std::string* full, struct stat* st) {
  STATUS status = ResolveLibraryPath(path, full);
  if (status != NOERROR) return status;
  if (stat(full->c_str(), st) != 0) return StatusForStatError(errno);
  return NOERROR;
}

STATUS OpenDatabaseFile(const std::string& path, DBHANDLE* handle) {
  OpenDatabase db;
  STATUS status = qdx::QdxFile::Open(path, &db.file);
  if (status != NOERROR) return status;
  *handle = State().databases.Add(std::move(db));
  return *handle != 0 ? NOERROR : ERR_NO_MEMORY;
}

STATUS OpenDirectoryPath(const std::string& path, DBHANDLE* handle) {
  // Refuse now a directory that could not be listed later.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == EACCES ? ERR_FILE_ACCESS : ERR_DIR_READ;
  close(fd);
  *handle = State().directories.Add(OpenDirectory{path});
  return *handle != 0 ? NOERROR : ERR_NO_MEMORY;
}

void ClearTime(TIMEDATE* time) {
  if (time != nullptr) *time = TIMEDATE{};
}

}  // namespace
}  // namespace kavel

using kavel::State;

extern "C" {

STATUS QDXDbOpen(const char* path, DBHANDLE* handle) {
  if (handle == nullptr) return ERR_INVALID_ARG;
  *handle = 0;
  std::string full;
  struct stat st;
  STATUS status = kavel::ResolveAndStat(path, &full, &st);
  if (status != NOERROR) return status;
  if (S_ISDIR(st.st_mode)) return kavel::OpenDirectoryPath(full, handle);
  return kavel::OpenDatabaseFile(full, handle);
}

// Opens databases only: a directory is refused, so that a list of databases
// that names one fails that line instead of scanning a whole tree.
STATUS QDXDbOpenExtended(const char* path, uint16_t /*options*/,
                         DHANDLE /*names*/, const TIMEDATE* /*modifiedSince*/,
                         DBHANDLE* handle, TIMEDATE* dataModified,
                         TIMEDATE* nonDataModified) {
  kavel::ClearTime(dataModified);
  kavel::ClearTime(nonDataModified);
  if (handle == nullptr) return ERR_INVALID_ARG;
  *handle = 0;
  std::string full;
  STATUS status = kavel::ResolveLibraryPath(path, &full);
  if (status != NOERROR) return status;
  status = kavel::OpenDatabaseFile(full, handle);
  if (status == NOERROR && KavelTestFaultOn("truncate-after-open")) {
    kavel::qdx::TruncateForTesting(full);
  }
  return status;
}

STATUS QDXDbModeGet(DBHANDLE handle, uint16_t* mode) {
  if (mode == nullptr) return ERR_INVALID_ARG;
  if (State().databases.Find(handle) != nullptr) {
    *mode = DB_MODE_DATABASE;
  } else if (State().directories.Find(handle) != nullptr) {
    *mode = DB_MODE_DIRECTORY;
  } else {
    return ERR_BAD_HANDLE;
  }
  return NOERROR;
}

STATUS QDXDbClose(DBHANDLE handle) {
  if (State().databases.Remove(handle)) return NOERROR;
  if (State().directories.Remove(handle)) return NOERROR;
  return ERR_BAD_HANDLE;
}

// The size is the file's size in whole kilobytes (rounded down, as every
// other kilobyte figure of the estimator).
STATUS QDXDbQuotaGet(const char* path, QuotaRecord* quota) {
  if (quota == nullptr) return ERR_INVALID_ARG;
  *quota = QuotaRecord{};
  if (KavelTestFaultOn("quota")) return ERR_INJECTED_FAULT;
  std::string full;
  struct stat st;
  STATUS status = kavel::ResolveAndStat(path, &full, &st);
  if (status != NOERROR) return status;
  if (S_ISDIR(st.st_mode)) return ERR_DB_IS_DIRECTORY;
  if (!S_ISREG(st.st_mode)) return ERR_NOT_DATABASE;
  uint64_t kilobytes = static_cast<uint64_t>(st.st_size) >> 10;
  quota->currentSizeKB =
      kilobytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(kilobytes);
  return NOERROR;
}

}  // extern "C"

// Searches: the database files below a directory, or the documents of a
// database that a formula and a note class mask select. Callbacks run
// synchronously inside QDXSearch and may open and close other handles.
#include <cstring>
#include <string>
#include <vector>

#include "platform/db/db_path.h"
#include "platform/db/directory_listing.h"
#include "platform/db/library_state.h"
#include "platform/db/summary_data.h"
#include "platform/kavel_db.h"
#include "platform/kavel_testing.h"

namespace kavel {
namespace {

// The note class follows the note id in a match.
constexpr size_t kNoteClassOffset = MATCH_NOTEID_OFFSET + 4;

void FillMatch(uint8_t* match, NOTEID noteId, uint16_t noteClass) {
  std::memset(match, 0, MATCH_RECORD_SIZE);
  std::memcpy(match + MATCH_NOTEID_OFFSET, &noteId, sizeof(noteId));
  std::memcpy(match + kNoteClassOffset, &noteClass, sizeof(noteClass));
}

const MatchRecord* AsMatch(const std::vector<uint8_t>& buffer) {
  return reinterpret_cast<const MatchRecord*>(buffer.data());
}

// With the test fault "dirsearch" (and "search" below) a search fails once
// it has reported its first match, or at its end when nothing matched.
STATUS SearchDirectory(const std::string& root, SEARCHPROC callback,
                       void* parameter) {
  std::string dataDirectory;
  if (DataDirectoryPath(&dataDirectory) != NOERROR) dataDirectory.clear();
  std::vector<std::string> files;
  STATUS status = ListDatabaseFiles(root, &files);
  if (status != NOERROR) return status;
  bool fail = KavelTestFaultOn("dirsearch");
  const std::string count = std::to_string(files.size());
  std::vector<uint8_t> buffer;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string full = root == "/" ? "/" + files[i] : root + "/" + files[i];
    BeginSummary(&buffer, MATCH_RECORD_SIZE);
    AddSummaryText(&buffer, MATCH_RECORD_SIZE, "$Path",
                   SummaryPathFor(full, dataDirectory));
    // How many matches the search hands out in all, for a caller's progress.
    AddSummaryText(&buffer, MATCH_RECORD_SIZE, "$Count", count);
    FillMatch(buffer.data(), static_cast<NOTEID>(i + 1), 0);
    status = callback(parameter, AsMatch(buffer));
    if (status != NOERROR) return status;
    if (fail) return ERR_INJECTED_FAULT;
  }
  return fail ? ERR_INJECTED_FAULT : NOERROR;
}

bool Selected(const qdx::NoteEntry& note, uint16_t classMask,
              bool attachmentsOnly) {
  if ((note.noteClass & classMask) == 0) return false;
  return !attachmentsOnly || (note.flags & qdx::kNoteHasFile) != 0;
}

// Note entries are checked as the search meets them: a damaged entry ends
// the search with ERR_SEARCH_DAMAGED after the matches before it.
STATUS SearchDatabase(std::shared_ptr<const qdx::QdxFile> file,
                      bool attachmentsOnly, uint16_t classMask,
                      SEARCHPROC callback, void* parameter) {
  bool fail = KavelTestFaultOn("search");
  std::vector<uint8_t> buffer;
  BeginSummary(&buffer, MATCH_RECORD_SIZE);
  uint32_t previousId = 0;
  for (uint32_t i = 0; i < file->noteCount(); ++i) {
    qdx::NoteEntry note = file->NoteAt(i);
    if (!file->NoteEntryUsable(note) || note.noteId <= previousId) {
      return ERR_SEARCH_DAMAGED;
    }
    previousId = note.noteId;
    if (!Selected(note, classMask, attachmentsOnly)) continue;
    FillMatch(buffer.data(), note.noteId, note.noteClass);
    STATUS status = callback(parameter, AsMatch(buffer));
    if (status != NOERROR) return status;
    if (fail) return ERR_INJECTED_FAULT;
  }
  return fail ? ERR_INJECTED_FAULT : NOERROR;
}

}  // namespace
}  // namespace kavel

extern "C" STATUS QDXSearch(DBHANDLE handle, FORMULAHANDLE formula,
                            const char* /*viewTitle*/, uint16_t flags,
                            uint16_t noteClassMask,
                            const TIMEDATE* /*since*/, SEARCHPROC callback,
                            void* parameter, TIMEDATE* until) {
  using kavel::State;
  if (until != nullptr) *until = TIMEDATE{};
  if (callback == nullptr) return ERR_INVALID_ARG;
  bool fileSearch = (flags & SEARCH_FILETYPE) != 0;
  if (const kavel::OpenDirectory* dir = State().directories.Find(handle)) {
    if (!fileSearch) return ERR_INVALID_ARG;
    // Copied: the callback may open handles and so grow the tables.
    std::string root = dir->path;
    return kavel::SearchDirectory(root, callback, parameter);
  }
  const kavel::OpenDatabase* db = State().databases.Find(handle);
  if (db == nullptr) return ERR_BAD_HANDLE;
  if (fileSearch) return ERR_NOT_DIRECTORY;
  bool attachmentsOnly = false;
  if (formula != 0) {
    const kavel::CompiledFormula* f = State().formulas.Find(formula);
    if (f == nullptr) return ERR_BAD_HANDLE;
    attachmentsOnly = f->selectsAttachments;
  }
  const STATUS loaded = db->file->Load();
  if (loaded != NOERROR) return loaded;
  return kavel::SearchDatabase(db->file, attachmentsOnly, noteClassMask,
                               callback, parameter);
}

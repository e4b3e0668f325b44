/*
 * Maps a status to a fixed English text by a linear search of a table of codes. ERR is applied
 * first, so any bits it masks off do not change the text that is found.
 */
#include "platform/kavel_runtime.h"

namespace {

struct StatusText {
  STATUS code;
  const char* text;
};

// The search returns the first entry whose code matches, so the order of entries matters only if
// two names share a value.
constexpr StatusText kTexts[] = {
    {NOERROR, "No error"},
    {ERR_NOTE_DAMAGED, "Document is damaged"},
    {ERR_ITEM_NOT_FOUND, "Item not found"},
    {ERR_NOT_AVAILABLE, "Operation not available in this library"},
    {ERR_BAD_HANDLE, "Invalid or stale handle"},
    {ERR_INVALID_ARG, "Invalid argument"},
    {ERR_NO_MEMORY, "Insufficient memory"},
    {ERR_PATH_TOO_LONG, "Path name is too long"},
    {ERR_FILE_NOT_FOUND, "File does not exist"},
    {ERR_FILE_ACCESS, "File cannot be accessed"},
    {ERR_NOT_DATABASE, "File is not a database"},
    {ERR_DB_VERSION, "Database file version is not supported"},
    {ERR_DB_DAMAGED, "Database file is damaged or truncated"},
    {ERR_DB_IS_DIRECTORY, "Path names a directory, not a database"},
    {ERR_NOT_DIRECTORY, "Path does not name a directory"},
    {ERR_DIR_READ, "Directory cannot be read"},
    {ERR_NOTE_NOT_FOUND, "Document not found"},
    {ERR_OBJECT_NOT_FOUND, "Object not found"},
    {ERR_FORMULA_COMPILE, "Formula cannot be compiled"},
    {ERR_SEARCH_DAMAGED, "Document table is damaged; search ended"},
    {ERR_LOG_WRITE, "Server log entry cannot be written"},
    {ERR_SETTINGS_UNREADABLE, "Settings file (KAVEL_INI) cannot be read"},
    {ERR_DATA_DIRECTORY, "Data directory (KAVEL_DATA) does not exist"},
    {ERR_NOT_INITIALIZED, "Kavel runtime is not initialized"},
    {ERR_INJECTED_FAULT, "Injected test fault"},
    {ERR_FILE_INCOMPLETE, "File ends before its last record"},
    {ERR_REMOTE_SERVER, "The remote server failed the request"},
    {ERR_DB_TOO_LARGE, "Database metadata is too large to hold in memory"},
};

}  // namespace

extern "C" const char* KavelStatusText(STATUS status) {
  STATUS code = ERR(status);
  for (const StatusText& entry : kTexts) {
    if (entry.code == code) return entry.text;
  }
  // Any code not in the table gets this text, never null, so callers such as CopyStatusText and
  // LogEventText can pass the result straight to a copy or a print.
  return "Unknown error";
}

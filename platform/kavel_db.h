// Databases, directories, searches, notes, items and objects.
#ifndef KAVEL_DB_H_
#define KAVEL_DB_H_

#include "platform/kavel_types.h"

KAVEL_EXTERN_C_BEGIN

#define DB_MODE_DATABASE ((uint16_t)1)
#define DB_MODE_DIRECTORY ((uint16_t)2)

// Search flags and note classes the estimator passes.
#define SEARCH_SUMMARY ((uint16_t)0x0002)
#define SEARCH_FILETYPE ((uint16_t)0x0004)
#define NOTE_CLASS_DOCUMENT ((uint16_t)0x0001)
#define NOTE_CLASS_DATABASES ((uint16_t)0x2004)

#define OPEN_RAW_MIME_SUMMARY ((uint32_t)0x3000001)

// Opens a database file or a directory. A relative path is taken relative
// to the data directory; an empty path names the data directory.
STATUS QDXDbOpen(const char* path, DBHANDLE* handle);
STATUS QDXDbOpenExtended(const char* path, uint16_t options, DHANDLE names,
                         const TIMEDATE* modifiedSince, DBHANDLE* handle,
                         TIMEDATE* dataModified, TIMEDATE* nonDataModified);
STATUS QDXDbModeGet(DBHANDLE handle, uint16_t* mode);
STATUS QDXDbClose(DBHANDLE handle);
// Third field of the record: the database file's size in kilobytes.
STATUS QDXDbQuotaGet(const char* path, QuotaRecord* quota);

// Only "@Attachments" compiles; the result is released with OSMemFree.
STATUS QDXFormulaCompile(const char* name, uint16_t nameLength,
                         const char* text, uint16_t textLength,
                         FORMULAHANDLE* formula, uint16_t* formulaLength,
                         STATUS* compileError, uint16_t* line,
                         uint16_t* column, uint16_t* offset,
                         uint16_t* length);

// On a directory: one match per database file below it (summary item
// "$Path" after the match). On a database with a formula: one match per
// selected data document. A non-zero callback answer ends the search and
// is returned.
STATUS QDXSearch(DBHANDLE handle, FORMULAHANDLE formula, const char* viewTitle,
                 uint16_t flags, uint16_t noteClassMask,
                 const TIMEDATE* since, SEARCHPROC callback, void* parameter,
                 TIMEDATE* until);
// Reads the text item `name` of the summary data that follows a match.
KBOOL QDXGetSummaryValue(const void* summary, const char* name, char* buffer,
                         uint16_t bufferLength);

STATUS QDXNoteOpenExt(DBHANDLE db, NOTEID noteId, uint32_t flags,
                      NOTEHANDLE* note);
STATUS QDXNoteClose(NOTEHANDLE note);
// First / next item called `name`; ERR_ITEM_NOT_FOUND after the last.
STATUS QDXItemInfo(NOTEHANDLE note, const char* name, uint16_t nameLength,
                   BlockRef* item, uint16_t* dataType, BlockRef* value,
                   uint32_t* valueLength);
STATUS QDXItemInfoNext(NOTEHANDLE note, BlockRef previousItem,
                       const char* name, uint16_t nameLength, BlockRef* item,
                       uint16_t* dataType, BlockRef* value,
                       uint32_t* valueLength);

// Stored size of an object in bytes (after compression).
STATUS QDXDbGetObjectSize(DBHANDLE db, uint32_t objectId, uint16_t objectType,
                          uint32_t* size, uint16_t* objectClass,
                          uint16_t* privileges);

KAVEL_EXTERN_C_END

#endif  // KAVEL_DB_H_

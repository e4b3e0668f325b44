#include "core/capture/capture_reader.h"

#include <cstdio>
#include <cstring>

#include "core/capture/capture_fields.h"
#include "core/capture/capture_parser.h"
#include "core/capture/quick_attachment.h"
#include "core/output/console_output.h"
#include "core/output/out_of_memory.h"
#include "core/output/shown_text.h"
#include "core/output/output_errors.h"
#include "core/output/progress.h"
#include "core/output/run_completeness.h"
#include "core/output/stop_signal.h"
#include "core/output/run_globals.h"
#include "core/report/db_report.h"
#include "core/store/run_accounting.h"

void CloseCaptureDatabase(const ScanRequest* request) {
  CloseDatabaseReport(&DbList, request->flags);
  EndAccountedDatabase(DbList);
  InitializeListHeader(&DbList);
  CheckOutputFile(RedirectFD, filenameAbs);
}

namespace {

void Reject() { recorderror += 1; }

// The largest size a database record may give: 2^32 KB.
constexpr uint64_t kDatabaseKBMax = uint64_t{1} << 32;

// What the reading of one capture file learns besides the accounting.
struct CaptureFileReading {
  const char* name = "";     // the capture file's path
  uint64_t attachments = 0;  // attachment records accounted
  // A capturing run writes its FOOTR record last: a file whose last record
  // is anything else was cut off.
  bool lastRecordWasFooter = false;
};

// The whole field must be the tag: "ATTMTX" or a tag with the line end
// attached does not match.
bool IsTag(const char* field, const char* tag) {
  while (*tag != '\0' && *field == *tag) {
    ++field;
    ++tag;
  }
  return *tag == '\0' && *field == '\0';
}

// Records between two looks at the progress line.
constexpr uint64_t kProgressEvery = 8192;

STATUS AccountRecord(const AttachmentEntry& entry, CaptureFileReading* file) {
  file->attachments += 1;
  return AccountAttachment(entry);
}

// An attachment record as the estimator writes it, read in one pass; any
// other line is left to the general reading.
bool QuickAttachment(const char* line, CaptureFileReading* file) {
  AttachmentEntry entry;
  size_t nameBytes = 0;
  if (!ParseQuickAttachment(line, &entry, &nameBytes)) return false;
  AccountRecord(entry, file);
  return true;
}

STATUS ParseAttachment(FieldSplitter* fields, CaptureFileReading* file) {
  const char* key = fields->Next();
  const char* name = fields->Next();
  const char* nameLength = fields->Next();
  const char* fileSize = fields->Next();
  const char* storedSize = fields->Next();
  const char* compression = fields->Next();
  if (compression == nullptr) {
    Reject();
    return 0;
  }
  // Every field is set below and the name is terminated, so the entry is
  // not cleared first: that would cost more than the record's parsing.
  AttachmentEntry entry;
  entry.key = ConvertLow32(key);
  // The name field holds 258 characters: a name written whole reads back
  // whole.
  CopyBounded(entry.name, name, sizeof(entry.name));
  entry.nameLength = ConvertLow32(nameLength);
  entry.fileSize = ConvertLow32(fileSize);
  entry.storedSize = ConvertLow32(storedSize);
  entry.compressionType = ConvertLow16(compression);
  entry.refCount = 0;
  return AccountRecord(entry, file);
}

// A DBASE record closes the file's previous database before its own fields
// are read; a record that turns out short leaves that done.
void ParseDatabase(FieldSplitter* fields, ScanRequest* request) {
  totaldbs += 1;
  if (firstdb == 0) CloseCaptureDatabase(request);
  const char* path = fields->Next();
  if (path != nullptr) CopyBounded(request->name, path, sizeof(request->name));
  const char* size = fields->Next();
  const char* analysed = fields->Next();
  if (analysed == nullptr) {
    Reject();
    return;
  }
  // A database's size is written as 32-bit kilobytes: a larger one is no
  // size a database can have, and summed it would carry the run's figures
  // past what they can hold.
  const uint64_t sizeKB = ConvertCount64(size);
  if (sizeKB > kDatabaseKBMax) {
    Reject();
    return;
  }
  AccountDatabase(&DbList, request->name, sizeKB, ConvertSigned32(analysed));
  firstdb = 0;
}

// Only the first complete header of the run counts. Each field is stored as
// soon as it is read, so a short header leaves the fields before the gap.
void ParseHeader(FieldSplitter* fields, ScanRequest* request) {
  if (FirstHeader == 0) return;
  const char* path = fields->Next();
  if (path == nullptr) return Reject();
  CopyBounded(request->name, path, sizeof(request->name));
  const char* minimum = fields->Next();
  if (minimum == nullptr) return Reject();
  request->minimum = ConvertSigned32(minimum);
  const char* percent = fields->Next();
  if (percent == nullptr) return Reject();
  request->percent = ConvertLow16(percent);
  // The capturing run's flags must be there, but the analysis keeps its own.
  if (fields->Next() == nullptr) return Reject();
  FirstHeader = 0;
}

void ParseFooter(FieldSplitter* fields, CaptureFileReading* file) {
  const char* errors = fields->Next();
  if (errors == nullptr) return Reject();
  const uint64_t failed = ConvertCount64(errors);
  DSI.dbErrors += failed;
  // The capturing run could not read these databases: neither can this one.
  if (failed != 0) NoteUnread(UnreadKind::kDatabase, file->name, NOERROR, failed);
  file->lastRecordWasFooter = true;
}

STATUS ParseRecord(char* line, ScanRequest* request, CaptureFileReading* file) {
  if (IsAttachmentTag(line) && QuickAttachment(line + 6, file)) {
    return OutOfMemory() ? ERR_NO_MEMORY : 0;
  }
  FieldSplitter fields(line);
  const char* tag = fields.Next();
  if (tag == nullptr) {
    Reject();
  } else if (IsTag(tag, "ATTMT")) {
    return ParseAttachment(&fields, file);
  } else if (IsTag(tag, "DBASE")) {
    ParseDatabase(&fields, request);
  } else if (IsTag(tag, "HEADR")) {
    ParseHeader(&fields, request);
  } else if (IsTag(tag, "FOOTR")) {
    ParseFooter(&fields, file);
  } else {
    Reject();
  }
  return 0;
}

// The bytes of a single capture file, or the attachments of a capture
// list's files, since the progress line last heard of them.
void ShowProgress(const CaptureParser& parser, bool countsBytes,
                  CaptureFileReading* file, uint64_t* shownAttachments) {
  if (countsBytes) SetProgressDone(parser.BytesRead());
  AddProgress(0, file->attachments - *shownAttachments);
  *shownAttachments = file->attachments;
}

// One line as the parser handed it over.
void AccountLine(const ParsedLine& line, ScanRequest* request, CaptureFileReading* file) {
  switch (line.kind) {
    case ParsedLine::Kind::kAttachment:
      file->attachments += 1;
      AccountAttachment(*line.entry, *line.hashed);
      break;
    case ParsedLine::Kind::kText:
      ParseRecord(line.text, request, file);
      break;
    case ParsedLine::Kind::kTooLong:
      // One rejected record, not pieces read as records.
      Reject();
      break;
  }
}

}  // namespace

STATUS ParseRecords(char* line, ScanRequest* request) {
  CaptureFileReading file;
  return ParseRecord(line, request, &file);
}

STATUS ReadRecords(ScanRequest* request, FILE* stream, const char* name) {
  CaptureParser parser(stream);
  CaptureFileReading file;
  file.name = name;
  uint64_t shownAttachments = 0;
  BeginCaptureSource(name);
  RunStore().ReadingUsesSecondCore(parser.ReadsAhead());
  const bool countsBytes = ProgressShown() && stream == InputFileFD;
  for (uint64_t records = 1; !StopRequested(); ++records) {
    if (records % kProgressEvery == 0) {
      ShowProgress(parser, countsBytes, &file, &shownAttachments);
    }
    ParsedLine line;
    if (!parser.Next(&line)) break;
    file.lastRecordWasFooter = false;
    AccountLine(line, request, &file);
    if (OutOfMemory()) return ERR_NO_MEMORY;
  }
  // The parser found no memory to read into.
  if (OutOfMemory()) return ERR_NO_MEMORY;
  ShowProgress(parser, countsBytes, &file, &shownAttachments);
  CloseCaptureDatabase(request);
  firstdb = 1;
  if (!file.lastRecordWasFooter && !StopRequested()) {
    ConsoleOut("Capture file %s has no FOOTR record: it may be incomplete\n",
               ShownText(name).c_str());
    NoteRunFailure(ERR_FILE_INCOMPLETE);
  }
  return 0;
}

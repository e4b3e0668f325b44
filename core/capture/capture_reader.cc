#include "core/capture/capture_reader.h"

#include <cstdio>
#include <cstring>

#include "core/capture/capture_fields.h"
#include "core/capture/capture_line_reader.h"
#include "core/output/out_of_memory.h"
#include "core/output/shown_text.h"
#include "core/output/output_errors.h"
#include "core/output/progress.h"
#include "core/output/run_globals.h"
#include "core/report/db_report.h"
#include "core/stats/attachment_tree.h"
#include "core/stats/clickhouse_run_wide.h"
#include "core/stats/database_accounting.h"
#include "core/stats/run_wide_accounting.h"

namespace {

// Reports the current database and starts an empty, unnamed one.
void CloseCaptureDatabase(const ScanRequest* request) {
  CloseDatabaseReport(&DbList, request->flags);
  InitializeListHeader(&DbList);
  CheckOutputFile(RedirectFD, filenameAbs);
}

void Reject() { recorderror += 1; }

// "ATTMT*" at the start of a terminated line, compared byte by byte: each
// comparison stops a shorter line at its terminator.
bool IsAttachmentTag(const char* line) {
  return line[0] == 'A' && line[1] == 'T' && line[2] == 'T' &&
         line[3] == 'M' && line[4] == 'T' && line[5] == '*';
}

// Numbers of up to this many digits cannot overflow on the quick path.
constexpr int kQuickDigits = 18;

// A capturing run writes its FOOTR record last: a file whose last record is
// anything else was cut off.
bool g_lastRecordWasFooter = false;

// The whole field must be the tag: "ATTMTX" or a tag with the line end
// attached does not match.
bool IsTag(const char* field, const char* tag) {
  while (*tag != '\0' && *field == *tag) {
    ++field;
    ++tag;
  }
  return *tag == '\0' && *field == '\0';
}

// Attachment records read in the run, for the progress line.
uint64_t g_attachmentsRead = 0;
// Records between two looks at the progress line.
constexpr uint64_t kProgressEvery = 8192;

STATUS AccountAttachment(const AttachmentEntry& entry) {
  g_attachmentsRead += 1;
  STATUS status = AddEntryToRunWide(&entry);
  if (status != 0) return status;
  return AddEntry(&DbList, &entry, kHistogramNone);
}

// Digits up to a '*', read as ConvertNumber reads a short run of them;
// null when the field is anything else.
const char* QuickNumber(const char* p, uint32_t* value) {
  uint64_t n = 0;
  const char* start = p;
  while (*p >= '0' && *p <= '9' && p - start < kQuickDigits) {
    n = n * 10 + static_cast<uint64_t>(*p - '0');
    ++p;
  }
  if (p == start || *p != '*') return nullptr;
  *value = static_cast<uint32_t>(n);
  return p + 1;
}

// An attachment record as the estimator writes it, read in one pass: plain
// digits in every number field and a name without a zero byte. Any other
// line (signs, blanks, empty or missing fields) is left to the general
// reading, which gives the same result for these lines, only slower.
bool QuickAttachment(const char* line) {
  AttachmentEntry entry;
  const char* p = QuickNumber(line, &entry.key);
  if (p == nullptr || *p == '*') return false;
  const char* nameEnd = strchrnul(p, '*');
  if (*nameEnd != '*') return false;
  const size_t nameBytes = static_cast<size_t>(nameEnd - p);
  const size_t kept = nameBytes < static_cast<size_t>(kAttachmentNameMax)
                          ? nameBytes
                          : static_cast<size_t>(kAttachmentNameMax);
  p = QuickNumber(nameEnd + 1, &entry.nameLength);
  if (p != nullptr) p = QuickNumber(p, &entry.fileSize);
  if (p != nullptr) p = QuickNumber(p, &entry.storedSize);
  if (p == nullptr || *p < '0' || *p > '9') return false;
  uint32_t compression = 0;
  for (int digits = 0; *p >= '0' && *p <= '9'; ++p, ++digits) {
    if (digits == kQuickDigits) return false;
    compression = compression * 10 + static_cast<uint32_t>(*p - '0');
  }
  std::memcpy(entry.name, nameEnd - nameBytes, kept);
  entry.name[kept] = '\0';
  entry.compressionType = static_cast<uint16_t>(compression);
  entry.refCount = 0;
  AccountAttachment(entry);
  return true;
}

STATUS ParseAttachment(FieldSplitter* fields) {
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
  return AccountAttachment(entry);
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
  CountDatabase(&DbList, request->name, ConvertCount64(size),
                ConvertSigned32(analysed));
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

void ParseFooter(FieldSplitter* fields) {
  const char* errors = fields->Next();
  if (errors == nullptr) return Reject();
  DSI.dbErrors += ConvertCount64(errors);
  g_lastRecordWasFooter = true;
}

}  // namespace

STATUS ParseRecords(char* line, ScanRequest* request) {
  if (IsAttachmentTag(line) && QuickAttachment(line + 6)) {
    return OutOfMemory() ? ERR_NO_MEMORY : 0;
  }
  FieldSplitter fields(line);
  const char* tag = fields.Next();
  if (tag == nullptr) {
    Reject();
  } else if (IsTag(tag, "ATTMT")) {
    return ParseAttachment(&fields);
  } else if (IsTag(tag, "DBASE")) {
    ParseDatabase(&fields, request);
  } else if (IsTag(tag, "HEADR")) {
    ParseHeader(&fields, request);
  } else if (IsTag(tag, "FOOTR")) {
    ParseFooter(&fields);
  } else {
    Reject();
  }
  return 0;
}

STATUS ReadRecords(ScanRequest* request, FILE* stream, const char* name) {
  CaptureLineReader reader(stream);
  char* line = nullptr;
  g_lastRecordWasFooter = false;
  NoteClickHouseSource(name);
  const bool countsBytes = ProgressShown() && stream == InputFileFD;
  for (uint64_t records = 1;; ++records) {
    if (records % kProgressEvery == 0) {
      if (countsBytes) {
        ReportProgress(reader.BytesRead(), g_attachmentsRead);
      } else {
        ReportAttachments(g_attachmentsRead);
      }
    }
    LineRead read = reader.NextInPlace(&line);
    if (read == LineRead::kEnd) break;
    g_lastRecordWasFooter = false;
    if (read == LineRead::kTooLong) {
      // One rejected record, not pieces read as records.
      Reject();
      continue;
    }
    ParseRecords(line, request);
    if (OutOfMemory()) return ERR_NO_MEMORY;
  }
  if (countsBytes) {
    ReportProgress(reader.BytesRead(), g_attachmentsRead);
  } else {
    ReportAttachments(g_attachmentsRead);
  }
  CloseCaptureDatabase(request);
  firstdb = 1;
  if (!g_lastRecordWasFooter) {
    ClearProgressLine();
    std::printf("Capture file %s has no FOOTR record: it may be incomplete\n",
                ShownText(name).c_str());
    NoteRunFailure(ERR_FILE_INCOMPLETE);
  }
  return 0;
}

#include "core/capture/capture_reader.h"

#include <cstdlib>
#include <cstring>

#include "core/report/db_report.h"
#include "core/run/output_errors.h"
#include "core/run/run_globals.h"
#include "core/stats/attachment_tree.h"

namespace {

// One record holds at most 399 characters, its line end included.
constexpr int kRecordMax = 399;
constexpr int kNumericFieldMax = 255;
constexpr uint16_t kWalkPrint = 3;
constexpr uint16_t kWalkOnly = 2;
constexpr uint16_t kRunWideHistogram = 4;

enum class LineRead { kRecord, kTooLong, kEnd };

// Reads one line, line end included, into `line` (kRecordMax + 1 bytes).
// A longer line is consumed whole and reported as kTooLong.
LineRead ReadRecordLine(FILE* stream, char* line) {
  int length = 0;
  int c = 0;
  while (length < kRecordMax && (c = getc_unlocked(stream)) != EOF) {
    line[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line[length] = '\0';
  if (length == 0) return LineRead::kEnd;
  if (line[length - 1] == '\n' || c == EOF) return LineRead::kRecord;
  int next = getc_unlocked(stream);
  if (next == EOF) return LineRead::kRecord;
  while (next != '\n' && next != EOF) next = getc_unlocked(stream);
  return LineRead::kTooLong;
}

// strtol with base 10 over the field's text alone.
long ConvertNumber(const char* field) {
  char text[kNumericFieldMax + 1];
  CopyBounded(text, field, sizeof(text));
  return std::strtol(text, nullptr, 10);
}

uint32_t Low32(const char* field) {
  return static_cast<uint32_t>(ConvertNumber(field));
}

int32_t Signed32(const char* field) { return static_cast<int32_t>(Low32(field)); }

// Splits a line at "*" the way strtok does: separators at the start are
// skipped and a run of them counts as one, so empty fields vanish.
class FieldSplitter {
 public:
  explicit FieldSplitter(char* line) : line_(line) {}
  char* Next() {
    char* field = strtok_r(line_, "*", &save_);
    line_ = nullptr;
    return field;
  }

 private:
  char* line_;
  char* save_ = nullptr;
};

uint16_t WalkFlags(const ScanRequest* request) {
  return (request->flags & kFlagVerbose) ? kWalkPrint : kWalkOnly;
}

// Reports the current database and starts an empty one.
void CloseCaptureDatabase(const ScanRequest* request) {
  WalkList(&DbList, WalkFlags(request));
  PrintDbStats(&DbList, request->flags);
  bt_destroy(&DbList);
  InitializeListHeader(&DbList);
  CheckOutputFile(RedirectFD, filenameAbs);
}

bool Rejected() {
  recorderror += 1;
  return false;
}

bool ParseAttachment(FieldSplitter* fields, STATUS* status) {
  char* key = fields->Next();
  char* name = fields->Next();
  char* nameLength = fields->Next();
  char* fileSize = fields->Next();
  char* storedSize = fields->Next();
  char* compression = fields->Next();
  if (compression == nullptr) return Rejected();

  AttachmentEntry entry{};
  entry.key = Low32(key);
  CopyBounded(entry.name, name, sizeof(entry.name));
  entry.nameLength = Low32(nameLength);
  entry.fileSize = Low32(fileSize);
  entry.storedSize = Low32(storedSize);
  entry.compressionType = static_cast<uint16_t>(ConvertNumber(compression));
  entry.refCount = 0;
  *status = AddEntry(&AllDbList, &entry, kRunWideHistogram);
  if (*status == 0) *status = AddEntry(&DbList, &entry, 0);
  return true;
}

bool ParseDatabase(FieldSplitter* fields, ScanRequest* request) {
  totaldbs += 1;
  if (firstdb == 0) CloseCaptureDatabase(request);
  char* path = fields->Next();
  if (path != nullptr) CopyBounded(request->name, path, sizeof(request->name));
  char* size = fields->Next();
  char* analysed = fields->Next();
  if (analysed == nullptr) return Rejected();

  uint32_t sizeKB = Low32(size);
  int32_t analysedFlag = Signed32(analysed);
  CopyBounded(DbList.dbName, request->name, sizeof(DbList.dbName));
  DbList.dbSizeKB = sizeKB;
  DbList.analyzed = analysedFlag;
  DSI.allDbKB += sizeKB;
  if (analysedFlag != 0) {
    AllDbList.dbSizeKB += sizeKB;
    DSI.dbsAnalyzed += 1;
  } else {
    totalskippeddbs += 1;
    DSI.skippedDbKB += sizeKB;
  }
  firstdb = 0;
  return true;
}

// Only the first complete header of the run counts; each field is stored
// as soon as it is read.
bool ParseHeader(FieldSplitter* fields, ScanRequest* request) {
  if (FirstHeader == 0) return true;
  char* path = fields->Next();
  if (path == nullptr) return Rejected();
  CopyBounded(request->name, path, sizeof(request->name));
  char* minimum = fields->Next();
  if (minimum == nullptr) return Rejected();
  request->minimum = Signed32(minimum);
  char* percent = fields->Next();
  if (percent == nullptr) return Rejected();
  request->percent = static_cast<uint16_t>(ConvertNumber(percent));
  if (fields->Next() == nullptr) return Rejected();
  FirstHeader = 0;
  return true;
}

bool ParseFooter(FieldSplitter* fields) {
  char* errors = fields->Next();
  if (errors == nullptr) return Rejected();
  DSI.dbErrors += Signed32(errors);
  return true;
}

}  // namespace

STATUS ParseRecords(char* line, ScanRequest* request) {
  FieldSplitter fields(line);
  const char* tag = fields.Next();
  STATUS status = 0;
  if (tag == nullptr) {
    Rejected();
  } else if (std::strcmp(tag, "ATTMT") == 0) {
    ParseAttachment(&fields, &status);
  } else if (std::strcmp(tag, "DBASE") == 0) {
    ParseDatabase(&fields, request);
  } else if (std::strcmp(tag, "HEADR") == 0) {
    ParseHeader(&fields, request);
  } else if (std::strcmp(tag, "FOOTR") == 0) {
    ParseFooter(&fields);
  } else {
    Rejected();
  }
  return status;
}

STATUS ReadRecords(ScanRequest* request, FILE* stream) {
  char line[kRecordMax + 1];
  for (;;) {
    LineRead read = ReadRecordLine(stream, line);
    if (read == LineRead::kEnd) break;
    if (read == LineRead::kTooLong) {
      Rejected();
      continue;
    }
    ParseRecords(line, request);
  }
  CloseCaptureDatabase(request);
  firstdb = 1;
  return 0;
}

#include "core/capture/capture_writer.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/output/run_globals.h"
#include "core/stats/attachment_tree.h"

namespace {

// "*" separates fields and a line end ends the record, so neither may
// appear inside a captured name or path. An empty field would vanish on
// reading and shift the fields after it, so it is written as "_".
constexpr char kReplacement = '_';

char CapturedChar(char c) {
  return (c == '*' || c == '\r' || c == '\n') ? kReplacement : c;
}

void WriteField(const char* text) {
  if (*text == '\0') {
    std::fputc(kReplacement, DatafileFD);
    return;
  }
  if (std::strpbrk(text, "*\r\n") == nullptr) {
    std::fputs(text, DatafileFD);
    return;
  }
  for (const char* c = text; *c != '\0'; ++c) {
    std::fputc(CapturedChar(*c), DatafileFD);
  }
}

// An attachment record is built in memory and written in one call: it is
// written once per attachment, and formatting it field by field through the
// stream would cost more than the rest of a capture run.
class RecordLine {
 public:
  void Text(const char* text) {
    const size_t length = std::strlen(text);
    std::memcpy(end_, text, length);
    end_ += length;
  }
  void Number(uint32_t value) {
    end_ = std::to_chars(end_, end_ + kNumberMax, value).ptr;
  }
  // Written as WriteField writes it; the terminator is overwritten by
  // what follows.
  void Field(const char* text, size_t length) { end_ += CapturedField(text, length, end_); }
  void Char(char c) { *end_++ = c; }
  void WriteTo(FILE* stream) const {
    std::fwrite(buffer_, 1, static_cast<size_t>(end_ - buffer_), stream);
  }

 private:
  static constexpr size_t kNumberMax = 10;  // "4294967295"
  // Tag, name, five numbers with their separators, the line end.
  char buffer_[8 + sizeof(AttachmentEntry::name) + 5 * (1 + kNumberMax) + 2];
  char* end_ = buffer_;
};

void WriteAttachmentRecord(const AttachmentEntry* entry) {
  RecordLine line;
  line.Text("ATTMT*");
  line.Number(entry->key);
  line.Char('*');
  line.Field(entry->name, strnlen(entry->name, sizeof(entry->name)));
  for (uint32_t value : {entry->nameLength, entry->fileSize, entry->storedSize,
                         uint32_t{entry->compressionType}}) {
    line.Char('*');
    line.Number(value);
  }
  line.Char('\n');
  line.WriteTo(DatafileFD);
}

}  // namespace

size_t CapturedField(const char* text, size_t length, char* out) {
  if (length == 0) {
    out[0] = kReplacement;
    out[1] = '\0';
    return 1;
  }
  for (size_t i = 0; i < length; ++i) out[i] = CapturedChar(text[i]);
  out[length] = '\0';
  return length;
}

STATUS AddEntryToFile(ListHeader* list, const AttachmentEntry* entry,
                      HistogramCounts* histogram) {
  if (!CountAttachment(list, entry)) return 0;
  uint32_t kb = SizeToKB(entry->storedSize);
  list->numCounted += 1;
  list->storedKB += kb;
  list->uniqueStoredKB += kb;
  if (histogram != nullptr) AddToHistogram(histogram, entry->storedSize, 0);
  if (DatafileFD != nullptr) WriteAttachmentRecord(entry);
  return 0;
}

void WriteHeaderRecord(const ScanRequest* request) {
  std::fputs("HEADR*", DatafileFD);
  WriteField(request->dbPath);
  // Every number is written unsigned, as its field is read back.
  std::fprintf(DatafileFD, "*%u*%u*%u\n",
               static_cast<unsigned>(request->minimum),
               static_cast<unsigned>(request->percent),
               static_cast<unsigned>(request->flags));
}

void WriteDatabaseRecord(const char* path, uint32_t sizeKB, int32_t analyzed) {
  std::fputs("DBASE*", DatafileFD);
  WriteField(path);
  std::fprintf(DatafileFD, "*%u*%d\n", static_cast<unsigned>(sizeKB), analyzed);
}

// A capture file that lost records to a failed write must not end like a
// complete one, even if later writes succeed again.
void WriteFooterRecord(uint64_t errors) {
  if (std::ferror(DatafileFD)) return;
  std::fprintf(DatafileFD, "FOOTR*%llu\n",
               static_cast<unsigned long long>(errors));
}

#include "core/capture/capture_writer.h"

#include <cstdio>
#include <cstring>

#include "core/run/run_globals.h"
#include "core/stats/histogram.h"

namespace {

// "*" separates fields and a line end ends the record, so neither may
// appear inside a captured name or path. An empty field would vanish on
// reading and shift the fields after it, so it is written as "_".
void WriteField(const char* text) {
  if (*text == '\0') {
    std::fputc('_', DatafileFD);
    return;
  }
  if (std::strpbrk(text, "*\r\n") == nullptr) {
    std::fputs(text, DatafileFD);
    return;
  }
  for (const char* c = text; *c != '\0'; ++c) {
    char out = (*c == '*' || *c == '\r' || *c == '\n') ? '_' : *c;
    std::fputc(out, DatafileFD);
  }
}

// 32-bit fields are written as signed numbers; a reader that keeps the low
// 32 bits of its conversion gets the value back.
int32_t AsWritten(uint32_t value) { return static_cast<int32_t>(value); }

void WriteAttachmentRecord(const AttachmentEntry* entry) {
  std::fprintf(DatafileFD, "ATTMT*%d*", AsWritten(entry->key));
  WriteField(entry->name);
  std::fprintf(DatafileFD, "*%d*%d*%d*%d\n", AsWritten(entry->nameLength),
               AsWritten(entry->fileSize), AsWritten(entry->storedSize),
               static_cast<int>(entry->compressionType));
}

}  // namespace

STATUS AddEntryToFile(ListHeader* list, const AttachmentEntry* entry,
                      uint16_t histogram) {
  list->numFiles += 1;
  if (entry->compressionType < kCompressionTypes) {
    list->perCompression[entry->compressionType] += 1;
  }
  if (entry->storedSize < XAROMinimum) return 0;
  uint32_t kb = SizeToKB(entry->storedSize);
  list->numCounted += 1;
  list->storedKB += kb;
  list->uniqueStoredKB += kb;
  if (histogram != 0) AddToHistogram(entry->storedSize, 0);
  if (DatafileFD != nullptr) WriteAttachmentRecord(entry);
  return 0;
}

void WriteHeaderRecord(const ScanRequest* request) {
  std::fputs("HEADR*", DatafileFD);
  WriteField(request->dbPath);
  std::fprintf(DatafileFD, "*%d*%d*%d\n", request->minimum,
               static_cast<int>(request->percent),
               static_cast<int>(request->flags));
}

void WriteDatabaseRecord(const char* path, uint32_t sizeKB, int32_t analyzed) {
  std::fputs("DBASE*", DatafileFD);
  WriteField(path);
  std::fprintf(DatafileFD, "*%d*%d\n", AsWritten(sizeKB), analyzed);
}

// A capture file that lost records to a failed write must not end like a
// complete one, even if later writes succeed again.
void WriteFooterRecord(int32_t errors) {
  if (std::ferror(DatafileFD)) return;
  std::fprintf(DatafileFD, "FOOTR*%d\n", errors);
}

// Placeholder until the capture file lands.
#include "core/capture/capture_writer.h"
STATUS AddEntryToFile(ListHeader*, const AttachmentEntry*, uint16_t) { return 0; }
void WriteHeaderRecord(const ScanRequest*) {}
void WriteDatabaseRecord(const char*, uint32_t, int32_t) {}
void WriteFooterRecord(int32_t) {}

// Placeholder until the capture analysis lands.
#include "core/capture/capture_reader.h"
STATUS ReadRecords(ScanRequest*, FILE*) { return 0; }
STATUS ParseRecords(char*, ScanRequest*) { return 0; }
STATUS ReadCaptureList(ScanRequest*) { return 0; }

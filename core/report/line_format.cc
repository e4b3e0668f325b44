// Placeholder until the reports land.
#include "core/report/line_format.h"
void lfmtClearBufferlocal(char* buffer, int length) { buffer[length - 1] = '\0'; }
void lfmtWriteAtPoslocal(char*, int, const char*, int, int, int, uint16_t) {}
int FormatDWORDToString(uint32_t, char* out, uint16_t) { out[0] = '\0'; return 0; }

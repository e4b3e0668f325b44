/*
 * Defines the run's shared file name buffers and stream pointers, and ResetRunGlobals, which
 * empties each name and nulls each pointer and the report-file flag.
 */
#include "core/output/run_globals.h"

char filename[kFileNameField];
char filenameAbs[kFileNameField];
char inputfileAbs[kFileNameField];
char indirectfileAbs[kFileNameField];
char datafileAbs[kFileNameField];
char tmp_inputfileAbs[kFileNameField];
char jsonfileAbs[kFileNameField];
char htmlfileAbs[kFileNameField];

FILE* RedirectFD = nullptr;
FILE* DatafileFD = nullptr;
FILE* InputFileFD = nullptr;
FILE* IndirectFileFD = nullptr;
FILE* tmp_InputFileFD = nullptr;
FILE* JsonFD = nullptr;
FILE* HtmlFD = nullptr;

bool reportFileOpened = false;

void ResetRunGlobals() {
  filename[0] = filenameAbs[0] = inputfileAbs[0] = '\0';
  indirectfileAbs[0] = datafileAbs[0] = tmp_inputfileAbs[0] = '\0';
  jsonfileAbs[0] = htmlfileAbs[0] = '\0';
  // Streams are not closed here; one still open when this runs stays open with no pointer left to
  // it.
  JsonFD = HtmlFD = nullptr;
  RedirectFD = DatafileFD = InputFileFD = IndirectFileFD = nullptr;
  tmp_InputFileFD = nullptr;
  reportFileOpened = false;
}

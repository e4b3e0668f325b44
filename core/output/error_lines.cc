/*
 * Records each failed database through RecordDatabaseError, then writes one error line with the
 * status code and its text on the report channel.
 */
#include "core/output/error_lines.h"

#include "core/output/console_output.h"
#include "core/output/run_record.h"
#include "core/output/run_globals.h"
#include "core/output/shown_text.h"
#include "platform/kavel_runtime.h"

void PrintOpenError(const char* path, STATUS status) {
  RecordDatabaseError(path, status);
  ErrorLineOut("Error opening database %s: 0x%x (%s)\n", ShownText(path).c_str(),
               ERR(status), KavelStatusText(status));
}

void PrintRunPathError(const char* path, STATUS status) {
  // A report file keeps report lines off the console unless the run is quiet, where ErrorLineOut
  // shows the line itself; so only this case writes it to the console first.
  if (RedirectFD != nullptr && !Quiet()) {
    ConsoleOut("Error opening database %s: 0x%x (%s)\n", ShownText(path).c_str(),
               ERR(status), KavelStatusText(status));
  }
  PrintOpenError(path, status);
}

void PrintSearchError(const char* path, STATUS status) {
  RecordDatabaseError(path, status);
  ErrorLineOut("Error: unable to search database %s: 0x%x (%s).\n",
               ShownText(path).c_str(), ERR(status), KavelStatusText(status));
}

// The report file of -o. It is opened when the option is met but emptied
// only once the command line is known, so that it can be refused without
// harm when it is one of the run's inputs or already holds a database.
#ifndef XAROEST_CORE_RUN_REPORT_FILE_H_
#define XAROEST_CORE_RUN_REPORT_FILE_H_

#include <string>

#include "core/stats/stats.h"

// Opens the file named `name` (as typed, its length already checked) whose
// path is built in filenameAbs, without changing it. Returns false, after
// "Unable to open file", when it cannot be opened or holds a database; the
// run then goes on with the report on the console and fails at its end.
bool OpenReportFile(const std::string& name);

// The run record's file of -j, with the same rules; it is written at the
// end of the run.
bool OpenJsonFile(const std::string& name);

// The HTML page's file of --html, with the same rules; written at the end
// of the run, from the run record.
bool OpenHtmlFile(const std::string& name);

// Makes the pending report file RedirectFD (and the run record's JsonFD,
// the page's HtmlFD): refused like one that cannot be opened when it is
// the same file as the capture file or list, a capture file the list
// names, the database list, or another of these output files; else
// emptied.
// REQUIRES: the input files of the command line read so far are open.
void SettleReportFile(uint16_t requestFlags);

// Closes a pending report file untouched (the run ends before reporting).
void AbandonReportFile();

#endif  // XAROEST_CORE_RUN_REPORT_FILE_H_

// The report channel, the banner, the footer and the help.
#ifndef XAROEST_CORE_OUTPUT_CONSOLE_OUTPUT_H_
#define XAROEST_CORE_OUTPUT_CONSOLE_OUTPUT_H_

#include <cstddef>

inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 5;

// printf-style text to the report file when one is open, else to standard
// output. Adds nothing to the text. Returns the result of the write.
int MessageOut(const char* format, ...) __attribute__((format(printf, 1, 2)));
// MessageOut("%s\n", line) without the formatting, for the many rows of a
// table.
int MessageLine(const char* line);
// MessageOut("%s", text) without the formatting, for `text` of `length`
// bytes, terminated.
int MessageText(const char* text, size_t length);
// printf-style text to standard output, the console, whether or not a
// report file is open; the progress line makes way for it when both show on
// one terminal. Returns the result of the write.
int ConsoleOut(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf-style text on the console and, when there is one, in the report
// file: warnings and notices that the administrator must see wherever the
// report goes. A quiet run (-q) keeps the warnings and drops the notices.
void WarningLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NoticeLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// An error line of the report channel: in a quiet run it reaches the
// console too, where the report's other lines do not.
void ErrorLineOut(const char* format, ...) __attribute__((format(printf, 1, 2)));

// -q: the console shows only warnings, errors and the run's closing lines;
// a report file is written as ever.
void SetQuiet(bool quiet);
bool Quiet();

// --help: every option and every setting, on standard output.
void DisplayFullHelp();
// --version: the version and the build's id.
void DisplayVersion();

void PrintHeader();
void PrintFooter();
void DisplayHelp();

#endif  // XAROEST_CORE_OUTPUT_CONSOLE_OUTPUT_H_

// The report channel, the banner, the footer and the help.
#ifndef XAROEST_CORE_OUTPUT_CONSOLE_OUTPUT_H_
#define XAROEST_CORE_OUTPUT_CONSOLE_OUTPUT_H_

inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 5;

// printf-style text to the report file when one is open, else to standard
// output. Adds nothing to the text. Returns the result of the write.
int MessageOut(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf-style text on the console and, when there is one, in the report
// file: warnings and notices that the administrator must see wherever the
// report goes.
void NoticeLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

void PrintHeader();
void PrintFooter();
void DisplayHelp();

#endif  // XAROEST_CORE_OUTPUT_CONSOLE_OUTPUT_H_

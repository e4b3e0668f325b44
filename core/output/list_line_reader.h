// Reading the run's list files (database lists, capture lists) one line at
// a time, however long a line is.
#ifndef XAROEST_CORE_OUTPUT_LIST_LINE_READER_H_
#define XAROEST_CORE_OUTPUT_LIST_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

class ListLineReader {
 public:
  ListLineReader() = default;
  ~ListLineReader();
  ListLineReader(const ListLineReader&) = delete;
  ListLineReader& operator=(const ListLineReader&) = delete;

  // The next line of `stream`, line end included, terminated; its length in
  // bytes goes to *length. Null at the end of the file. The text stays valid
  // until the next call.
  char* Read(FILE* stream, size_t* length);

 private:
  char* text_ = nullptr;
  size_t capacity_ = 0;
};

// Ends `line` (of `length` bytes) before its line end, LF or CR LF alike:
// a list written on Windows names the same files. False when nothing is
// left: an empty line.
bool EndLine(char* line, size_t length);

// The names a list holds, up to its first empty line, counted without
// using them up: the list is read again from where it was.
uint64_t CountListLines(FILE* list);

// After an empty line ended a list at line `line`: the lines with text that
// follow it, read to the end of `list`, are said in a warning, since an
// empty line left in the middle of a list silently drops the rest.
void WarnAboutLinesAfterTheEnd(FILE* list, const char* listName, uint64_t line);

#endif  // XAROEST_CORE_OUTPUT_LIST_LINE_READER_H_

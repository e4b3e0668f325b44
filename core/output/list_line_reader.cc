/*
 * Reads list files line by line through one getline buffer per reader, strips line ends, counts
 * the names before the first empty line and warns when text follows that line.
 */
#include "core/output/list_line_reader.h"

#include <sys/types.h>

#include <cstdlib>

#include "core/output/console_output.h"
#include "core/output/shown_text.h"

ListLineReader::~ListLineReader() { std::free(text_); }

bool EndLine(char* line, size_t length) {
  // The LF goes first, then a CR before it: "ab\r\n" of length 4 ends as "ab", while a bare "\r\n"
  // leaves nothing and counts as empty.
  if (length > 0 && line[length - 1] == '\n') line[--length] = '\0';
  if (length > 0 && line[length - 1] == '\r') line[--length] = '\0';
  return length > 0;
}

uint64_t CountListLines(FILE* list) {
  const long start = std::ftell(list);
  ListLineReader lines;
  size_t length = 0;
  uint64_t count = 0;
  while (char* line = lines.Read(list, &length)) {
    if (length <= 1 || !EndLine(line, length)) break;
    ++count;
  }
  // Reaching the end sets the stream's end-of-file flag; clearing it before the seek lets the
  // caller read the list again from the saved position.
  std::clearerr(list);
  std::fseek(list, start, SEEK_SET);
  return count;
}

void WarnAboutLinesAfterTheEnd(FILE* list, const char* listName, uint64_t line) {
  ListLineReader lines;
  size_t length = 0;
  uint64_t following = 0;
  while (char* text = lines.Read(list, &length)) {
    if (EndLine(text, length)) ++following;
  }
  if (following == 0) return;
  WarningLine("Warning: line %llu of %s is empty and ends the list: %llu line%s after it %s "
              "not read.\n",
              static_cast<unsigned long long>(line), ShownText(listName).c_str(),
              static_cast<unsigned long long>(following), following == 1 ? "" : "s",
              following == 1 ? "was" : "were");
}

char* ListLineReader::Read(FILE* stream, size_t* length) {
  ssize_t n = getline(&text_, &capacity_, stream);
  if (n < 0) return nullptr;
  *length = static_cast<size_t>(n);
  return text_;
}

#include "core/output/list_line_reader.h"

#include <sys/types.h>

#include <cstdlib>

ListLineReader::~ListLineReader() { std::free(text_); }

bool EndLine(char* line, size_t length) {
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
  std::clearerr(list);
  std::fseek(list, start, SEEK_SET);
  return count;
}

char* ListLineReader::Read(FILE* stream, size_t* length) {
  ssize_t n = getline(&text_, &capacity_, stream);
  if (n < 0) return nullptr;
  *length = static_cast<size_t>(n);
  return text_;
}

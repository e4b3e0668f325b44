#include "core/output/list_line_reader.h"

#include <sys/types.h>

#include <cstdlib>

ListLineReader::~ListLineReader() { std::free(text_); }

bool EndLine(char* line, size_t length) {
  if (length > 0 && line[length - 1] == '\n') line[--length] = '\0';
  if (length > 0 && line[length - 1] == '\r') line[--length] = '\0';
  return length > 0;
}

char* ListLineReader::Read(FILE* stream, size_t* length) {
  ssize_t n = getline(&text_, &capacity_, stream);
  if (n < 0) return nullptr;
  *length = static_cast<size_t>(n);
  return text_;
}

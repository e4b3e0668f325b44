#include "core/capture/capture_line_reader.h"

#include <cstring>

bool CaptureLineReader::Refill() {
  pos_ = 0;
  end_ = std::fread(buffer_, 1, sizeof(buffer_), stream_);
  return end_ > 0;
}

void CaptureLineReader::SkipRestOfLine() {
  while (pos_ < end_ || Refill()) {
    const void* found = std::memchr(buffer_ + pos_, '\n', end_ - pos_);
    if (found != nullptr) {
      pos_ = static_cast<const char*>(found) - buffer_ + 1;
      return;
    }
    pos_ = end_;
  }
}

LineRead CaptureLineReader::Next(char* line) {
  size_t length = 0;
  while (pos_ < end_ || Refill()) {
    const char* start = buffer_ + pos_;
    const char* found =
        static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
    size_t take = found != nullptr ? found - start + 1 : end_ - pos_;
    if (length + take > static_cast<size_t>(kRecordMax)) {
      SkipRestOfLine();
      return LineRead::kTooLong;
    }
    std::memcpy(line + length, start, take);
    length += take;
    pos_ += take;
    if (found != nullptr) break;
  }
  line[length] = '\0';
  return length == 0 ? LineRead::kEnd : LineRead::kRecord;
}

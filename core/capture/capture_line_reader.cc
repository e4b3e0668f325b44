/*
 * Hands out a stream's lines from a 64 KiB buffer: in place, with a terminator written over the
 * byte after the line end, or copied into a caller's array when the line reaches the buffer's end.
 * The covered byte is put back at the next in-place call.
 */
#include "core/capture/capture_line_reader.h"

#include <cstring>

// streamBytes_ counts everything read, so BytesRead subtracts the unread rest end_ - pos_.
bool CaptureLineReader::Refill() {
  pos_ = 0;
  end_ = std::fread(buffer_, 1, sizeof(buffer_), stream_);
  streamBytes_ += end_;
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

LineRead CaptureLineReader::NextInPlace(char** line) {
  // The covered byte is the next line's first; left as '\0', that line would look empty.
  if (covering_) {
    buffer_[covered_] = coveredByte_;
    covering_ = false;
  }
  if (pos_ < end_) {
    char* start = buffer_ + pos_;
    auto* found = static_cast<char*>(std::memchr(start, '\n', end_ - pos_));
    // The terminator goes on the byte after the line end, which must lie
    // inside the buffer.
    if (found != nullptr && found + 1 < buffer_ + end_) {
      const size_t take = static_cast<size_t>(found - start) + 1;
      if (take > static_cast<size_t>(kRecordMax)) {
        pos_ += take;
        return LineRead::kTooLong;
      }
      pos_ += take;
      covered_ = pos_;
      coveredByte_ = buffer_[pos_];
      covering_ = true;
      buffer_[pos_] = '\0';
      *line = start;
      return LineRead::kRecord;
    }
  }
  *line = spill_;
  return Next(spill_);
}

LineRead CaptureLineReader::Next(char* line) {
  size_t length = 0;
  while (pos_ < end_ || Refill()) {
    const char* start = buffer_ + pos_;
    const char* found =
        static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
    size_t take = found != nullptr ? found - start + 1 : end_ - pos_;
    // With kRecordMax 399, a 400-byte line fails here; SkipRestOfLine starts at the unadvanced
    // pos_ and finds the same line end.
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
  // A final line without a line end still counts as kRecord.
  return length == 0 ? LineRead::kEnd : LineRead::kRecord;
}

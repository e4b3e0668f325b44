// Reads a capture file one record line at a time.
#ifndef XAROEST_CORE_CAPTURE_CAPTURE_LINE_READER_H_
#define XAROEST_CORE_CAPTURE_CAPTURE_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

// A record holds at most 399 characters, its line end included.
inline constexpr int kRecordMax = 399;

enum class LineRead { kRecord, kTooLong, kEnd };

class CaptureLineReader {
 public:
  // REQUIRES: `stream` is open for reading and read only through this
  // reader from now on.
  explicit CaptureLineReader(FILE* stream) : stream_(stream) {}
  CaptureLineReader(const CaptureLineReader&) = delete;
  CaptureLineReader& operator=(const CaptureLineReader&) = delete;

  // kRecord: `line` (kRecordMax + 1 bytes) holds the next line, line end
  // included, terminated. The last line of a file may lack its line end.
  // kTooLong: a longer line was passed over whole. kEnd: nothing is left.
  LineRead Next(char* line);

  // The same without a copy where it can: *line points at the next line in
  // the reader's own buffer (or at a copy when the line crosses the end of
  // the buffer), terminated; the caller may change it until the next call.
  LineRead NextInPlace(char** line);

  // Bytes of the stream handed out as lines so far.
  uint64_t BytesRead() const { return streamBytes_ - (end_ - pos_); }

 private:
  bool Refill();
  void SkipRestOfLine();

  FILE* stream_;
  size_t pos_ = 0;
  size_t end_ = 0;
  uint64_t streamBytes_ = 0;  // read from the stream in all
  // The byte a terminator of a line handed out in place covers, put back
  // at the next call.
  size_t covered_ = 0;
  char coveredByte_ = 0;
  bool covering_ = false;
  char buffer_[1 << 16];
  char spill_[kRecordMax + 1];
};

#endif  // XAROEST_CORE_CAPTURE_CAPTURE_LINE_READER_H_

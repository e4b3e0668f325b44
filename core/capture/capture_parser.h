// Reads a capture file ahead on a thread of its own: splits it into record
// lines and reads the attachment records (nearly every line of a capture)
// into their fields and fingerprint, so that the run's thread is left with
// the accounting and both cores work. Every other line is handed over as
// text, in order, for the run's thread to read as before.
//
// Only a regular file is read ahead: a pipe could hold the thread in a read
// that no stop can end. Any other stream, or a run that cannot start a
// thread, is read by the same code on the run's thread.
#ifndef XAROEST_CORE_CAPTURE_CAPTURE_PARSER_H_
#define XAROEST_CORE_CAPTURE_CAPTURE_PARSER_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "core/capture/capture_line_reader.h"
#include "core/stats/attachment_fingerprint.h"
#include "core/stats/stats.h"

// A line as the parser hands it over; its parts last until the next one.
struct ParsedLine {
  enum class Kind : uint8_t {
    kAttachment,  // `hashed` and `entry` hold the record
    kText,        // `text` is the line, line end included, terminated
    kTooLong,     // a line past the longest record, passed over
  };
  Kind kind;
  const HashedAttachment* hashed;
  AttachmentEntry* entry;
  char* text;
};

// Aligned so that nothing beside it shares its cache lines.
class alignas(64) CaptureParser {
 public:
  // REQUIRES: `stream` is open for reading and read only through this
  // parser until it is destroyed.
  explicit CaptureParser(FILE* stream);
  ~CaptureParser();
  CaptureParser(const CaptureParser&) = delete;
  CaptureParser& operator=(const CaptureParser&) = delete;

  // The next line, which the caller may change until the next call; false
  // at the end of the stream, or when no memory could be had for reading
  // (the run's out-of-memory flag is then set).
  bool Next(ParsedLine* line);

  // Bytes of the stream handed out as lines so far.
  uint64_t BytesRead() const;

  // Whether the stream is read ahead on a thread of its own.
  bool ReadsAhead() const { return thread_.joinable(); }

 private:
  struct Chunk;

  bool Allocate(int chunks);
  bool StartReading();
  void Fill(Chunk* chunk);
  void Run();
  Chunk* NextChunk();
  Chunk& ChunkNumbered(uint64_t number);
  // Whether a thread may take the next chunk to fill: no one is filling
  // one, the stream goes on and the read-ahead has room. REQUIRES: mutex_.
  bool MayClaim() const;
  // Fills the chunk the calling thread took, and hands it over.
  void FillClaimed(uint64_t number);

  // Each thread's own fields on cache lines of their own: a line written by
  // one thread at every record and read by the other costs a transfer
  // between cores each time.
  alignas(64) CaptureLineReader reader_;  // the thread filling a chunk's only
  std::unique_ptr<Chunk[]> chunks_;
  int chunkCount_ = 0;

  // The run's thread only.
  alignas(64) Chunk* current_ = nullptr;
  size_t at_ = 0;  // lines of the current chunk handed out
  uint64_t endOffset_ = 0;  // at the end of the stream
  bool ended_ = false;

  alignas(64) std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t filled_ = 0;    // chunks filled so far; mutex_
  uint64_t released_ = 0;  // chunks handed back by the run's thread; mutex_
  bool filling_ = false;   // a thread fills chunk filled_; mutex_
  bool readEnded_ = false;  // the last chunk is filled; mutex_
  bool stopping_ = false;  // mutex_
  std::thread thread_;
};

#endif  // XAROEST_CORE_CAPTURE_CAPTURE_PARSER_H_

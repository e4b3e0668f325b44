#include "core/capture/capture_parser.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstring>
#include <new>
#include <system_error>

#include "core/capture/quick_attachment.h"
#include "core/output/out_of_memory.h"

namespace {

// Lines handed over at a time: the hand-over costs little per line.
constexpr size_t kChunkLines = 1024;
// Room for the text lines of a chunk; a chunk ends early rather than pass it.
constexpr size_t kTextBytes = 64 * 1024;
// Chunks read ahead at most: a few milliseconds of reading, about what the
// scheduler gives a thread at a time, so that the accounting does not run
// dry whenever the reading thread waits for a core (with -v, three threads
// share two).
constexpr int kChunksAhead = 16;

bool IsRegularFile(FILE* stream) {
  struct stat st;
  const int fd = fileno(stream);
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// A chunk's lines, a part in each array: the accounting of an attachment
// by fingerprint then reads only its 32 bytes of `hashed`, written on
// another core, and never its entry.
struct CaptureParser::Chunk {
  std::unique_ptr<HashedAttachment[]> hashed;
  std::unique_ptr<ParsedLine::Kind[]> kinds;
  std::unique_ptr<AttachmentEntry[]> entries;
  std::unique_ptr<char*[]> texts;
  std::unique_ptr<uint64_t[]> endOffsets;  // of each line in the stream
  std::unique_ptr<char[]> text;            // the text lines' copies
  size_t count = 0;
  bool last = false;  // the stream ended in this chunk
  uint64_t endOffset = 0;
};

CaptureParser::CaptureParser(FILE* stream) : reader_(stream) {
  if (IsRegularFile(stream) && Allocate(kChunksAhead) && StartReading()) return;
  if (!Allocate(1)) NoteOutOfMemory();
}

// The reading thread starts with the stop signals blocked, so that a stop
// is always caught on the run's thread, which looks at it.
bool CaptureParser::StartReading() {
  sigset_t stops;
  sigset_t before;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  bool started = true;
  try {
    thread_ = std::thread(&CaptureParser::Run, this);
  } catch (const std::system_error&) {
    // No second thread: read on this one.
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

CaptureParser::~CaptureParser() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool CaptureParser::Allocate(int chunks) {
  chunks_.reset(new (std::nothrow) Chunk[chunks]);
  if (chunks_ == nullptr) return false;
  for (int i = 0; i < chunks; ++i) {
    Chunk& chunk = chunks_[i];
    chunk.hashed.reset(new (std::nothrow) HashedAttachment[kChunkLines]);
    chunk.kinds.reset(new (std::nothrow) ParsedLine::Kind[kChunkLines]);
    chunk.entries.reset(new (std::nothrow) AttachmentEntry[kChunkLines]);
    chunk.texts.reset(new (std::nothrow) char*[kChunkLines]);
    chunk.endOffsets.reset(new (std::nothrow) uint64_t[kChunkLines]);
    chunk.text.reset(new (std::nothrow) char[kTextBytes]);
    if (chunk.hashed == nullptr || chunk.kinds == nullptr || chunk.entries == nullptr ||
        chunk.texts == nullptr || chunk.endOffsets == nullptr || chunk.text == nullptr) {
      chunks_.reset();
      return false;
    }
  }
  chunkCount_ = chunks;
  return true;
}

// Reads lines into `chunk` until it is full or the stream ends.
void CaptureParser::Fill(Chunk* chunk) {
  chunk->count = 0;
  chunk->last = false;
  size_t textUsed = 0;
  while (chunk->count < kChunkLines && textUsed + kRecordMax + 1 <= kTextBytes) {
    char* text = nullptr;
    const LineRead read = reader_.NextInPlace(&text);
    if (read == LineRead::kEnd) {
      chunk->last = true;
      break;
    }
    const size_t at = chunk->count++;
    chunk->endOffsets[at] = reader_.BytesRead();
    size_t nameBytes = 0;
    AttachmentEntry& entry = chunk->entries[at];
    if (read == LineRead::kTooLong) {
      chunk->kinds[at] = ParsedLine::Kind::kTooLong;
    } else if (IsAttachmentTag(text) && ParseQuickAttachment(text + 6, &entry, &nameBytes)) {
      chunk->kinds[at] = ParsedLine::Kind::kAttachment;
      chunk->hashed[at] = {FingerprintOf(entry, nameBytes), entry.compressionType,
                           static_cast<uint16_t>(nameBytes)};
    } else {
      // The reader's line lasts until its next read: kept as a copy.
      const size_t bytes = strnlen(text, kRecordMax);
      char* copy = chunk->text.get() + textUsed;
      std::memcpy(copy, text, bytes);
      copy[bytes] = '\0';
      textUsed += bytes + 1;
      chunk->kinds[at] = ParsedLine::Kind::kText;
      chunk->texts[at] = copy;
    }
  }
  chunk->endOffset = reader_.BytesRead();
}

bool CaptureParser::MayClaim() const {
  return !filling_ && !readEnded_ && filled_ - released_ < static_cast<uint64_t>(chunkCount_);
}

CaptureParser::Chunk& CaptureParser::ChunkNumbered(uint64_t number) {
  return chunks_[number % static_cast<uint64_t>(chunkCount_)];
}

void CaptureParser::FillClaimed(uint64_t number) {
  Chunk& chunk = ChunkNumbered(number);
  Fill(&chunk);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    filled_ = number + 1;
    filling_ = false;
    readEnded_ = chunk.last;
  }
  changed_.notify_all();
}

// The reading thread: fills the chunks in turn, at most kChunksAhead ahead
// of the run's thread, until the stream ends or the parser stops.
void CaptureParser::Run() {
  for (;;) {
    uint64_t number;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || readEnded_ || MayClaim(); });
      if (stopping_ || readEnded_) return;
      filling_ = true;
      number = filled_;
    }
    FillClaimed(number);
  }
}

// The chunk after the current one (handed back first); null when there is
// none to read into. When the reading thread is not ahead and not filling
// it, the run's thread fills it itself instead of waiting: three threads
// share two cores, and the reading thread is often the one that waits for
// a core.
CaptureParser::Chunk* CaptureParser::NextChunk() {
  if (chunks_ == nullptr) return nullptr;
  if (!thread_.joinable()) {
    Fill(&chunks_[0]);
    return &chunks_[0];
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (current_ != nullptr) released_ += 1;
  const uint64_t wanted = released_;
  if (filled_ <= wanted && MayClaim()) {
    filling_ = true;
    lock.unlock();
    FillClaimed(wanted);
    return &ChunkNumbered(wanted);
  }
  changed_.notify_all();
  changed_.wait(lock, [this, wanted] { return filled_ > wanted; });
  return &ChunkNumbered(wanted);
}

bool CaptureParser::Next(ParsedLine* line) {
  while (!ended_) {
    if (current_ != nullptr && at_ < current_->count) {
      const size_t at = at_++;
      line->kind = current_->kinds[at];
      line->hashed = &current_->hashed[at];
      line->entry = &current_->entries[at];
      line->text = current_->texts[at];
      return true;
    }
    if (current_ != nullptr && current_->last) {
      endOffset_ = current_->endOffset;
      ended_ = true;
      break;
    }
    current_ = NextChunk();
    at_ = 0;
    if (current_ == nullptr) ended_ = true;
  }
  return false;
}

uint64_t CaptureParser::BytesRead() const {
  if (ended_ || current_ == nullptr) return endOffset_;
  return at_ > 0 ? current_->endOffsets[at_ - 1] : 0;
}

/*
 * The run's thread appends rows to the chunk being filled, and Push hands full chunks to a queue
 * holding at most four. The sender thread runs one server_.Insert whose body FillBody draws from
 * that queue until it is ended and empty. Send then records the server's answer, and Finish pushes
 * the rest, joins and reports it.
 */
#include "core/clickhouse/streamed_insert.h"

#include <cstring>
#include <system_error>
#include <utility>

namespace {

// Chunks waiting to be sent at most; the run's thread then waits.
constexpr size_t kQueuedChunks = 4;

}  // namespace

StreamedInsert::StreamedInsert(const ClickHouseHttp& server, std::string statement,
                               std::string settings)
    : server_(server), statement_(std::move(statement)), settings_(std::move(settings)) {
  // The room for two chunks leaves space for the row that takes a chunk past kChunkBytes.
  filling_.reserve(kChunkBytes * 2);
  try {
    thread_ = std::thread(&StreamedInsert::Send, this);
  } catch (const std::system_error&) {
    // With done_ set and ok_ false, Push never waits and Finish returns this error.
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    error_ = "no thread could be started to send the rows";
  }
}

// Takes no memory: a run that ran out of it still ends its streams.
StreamedInsert::~StreamedInsert() {
  // After Finish, the sender is already joined.
  if (finished_) return;
  finished_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The chunk being filled is never pushed; FillBody ends the body once the queue drains.
    ended_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void StreamedInsert::Send() {
  std::string error;
  const bool ok = server_.Insert(
      statement_, settings_,
      [this](char* bytes, size_t capacity) { return FillBody(bytes, capacity); },
      &error);
  std::lock_guard<std::mutex> lock(mutex_);
  done_ = true;
  ok_ = ok;
  error_ = error;
  // After the request ends, queued chunks have no reader, and done_ releases a waiting Push.
  queue_.clear();
  changed_.notify_all();
}

// Runs on the sender's thread, inside the HTTP request.
size_t StreamedInsert::FillBody(char* bytes, size_t capacity) {
  if (sentOfChunk_ == sending_.size()) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !queue_.empty() || ended_; });
    // Returning 0 ends the body: ended_ is set and nothing is left.
    if (queue_.empty()) return 0;
    sending_ = std::move(queue_.front());
    queue_.pop_front();
    sentOfChunk_ = 0;
    // This wakes a Push waiting for room in the queue.
    changed_.notify_all();
  }
  size_t n = sending_.size() - sentOfChunk_;
  if (n > capacity) n = capacity;
  std::memcpy(bytes, sending_.data() + sentOfChunk_, n);
  sentOfChunk_ += n;
  return n;
}

void StreamedInsert::Push(bool last) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return queue_.size() < kQueuedChunks || done_; });
  // Once the sender is done, the chunk is dropped rather than queued.
  if (!done_ && !filling_.empty()) {
    queue_.push_back(std::move(filling_));
    filling_ = std::vector<char>();
  }
  filling_.clear();
  if (last) ended_ = true;
  changed_.notify_all();
  lock.unlock();
  if (!last) filling_.reserve(kChunkBytes * 2);
}

void StreamedInsert::RowWritten() {
  if (filling_.size() >= kChunkBytes) Push(false);
}

bool StreamedInsert::Finish(std::string* error) {
  // Only the first call pushes and joins; later calls, and the destructor, just report.
  if (!finished_) {
    finished_ = true;
    Push(true);
    if (thread_.joinable()) thread_.join();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ok_) *error = error_;
  return ok_;
}

bool FinishAndEnd(std::unique_ptr<StreamedInsert>* insert, std::string* error) {
  if (!*insert) return true;
  const bool ok = (*insert)->Finish(error);
  insert->reset();
  return ok;
}

// One INSERT whose rows are streamed to the server while they are made:
// the run's thread appends bytes, a thread of this object sends them. At
// most a few chunks wait at any time, so memory stays flat however many
// rows the run makes.
#ifndef XAROEST_CORE_CLICKHOUSE_STREAMED_INSERT_H_
#define XAROEST_CORE_CLICKHOUSE_STREAMED_INSERT_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/clickhouse/clickhouse_http.h"

class StreamedInsert {
 public:
  // Starts sending `statement` (an INSERT ... FORMAT) to `server`, with
  // `settings` ("name=value&...") for this insert alone.
  StreamedInsert(const ClickHouseHttp& server, std::string statement,
                 std::string settings);
  // Ends an unfinished insert with the chunks already handed to the
  // sender; the one being filled is dropped.
  ~StreamedInsert();
  StreamedInsert(const StreamedInsert&) = delete;
  StreamedInsert& operator=(const StreamedInsert&) = delete;

  // The chunk being filled: a row is appended to it, then RowWritten is
  // called.
  std::vector<char>& Row() { return filling_; }
  // Called after each row: sends the chunk once it is large enough, and
  // waits while the sender is far behind.
  void RowWritten();

  // Sends what is left, ends the body and waits for the server's answer.
  bool Finish(std::string* error);

  static constexpr size_t kChunkBytes = 1 << 20;

 private:
  void Send();
  size_t FillBody(char* bytes, size_t capacity);
  void Push(bool last);

  const ClickHouseHttp& server_;
  std::string statement_;
  std::string settings_;
  std::vector<char> filling_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<char>> queue_;  // guarded by mutex_
  std::vector<char> sending_;            // the sender's own
  size_t sentOfChunk_ = 0;               // the sender's own
  bool ended_ = false;                   // mutex_
  bool done_ = false;                    // mutex_
  bool ok_ = false;                      // mutex_, once done_
  std::string error_;                    // mutex_, once done_
  bool finished_ = false;
  std::thread thread_;
};

// Finishes `*insert` and ends it; true when there is none. False with
// `error` set when the server refused its rows.
bool FinishAndEnd(std::unique_ptr<StreamedInsert>* insert, std::string* error);

#endif  // XAROEST_CORE_CLICKHOUSE_STREAMED_INSERT_H_

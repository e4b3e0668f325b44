// The run-wide accounting by fingerprints on a thread of its own, so that it
// uses the second core while the run's own thread reads databases (all
// library calls stay there) or parses capture records. Nothing the run
// reports before its end depends on the run-wide block, so the worker may
// lag behind; the run waits for it only when it settles the block.
#ifndef XAROEST_CORE_STORE_RUN_WIDE_WORKER_H_
#define XAROEST_CORE_STORE_RUN_WIDE_WORKER_H_

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/stats/attachment_fingerprint.h"

// What the run-wide block needs of one attachment: its fingerprint (which
// holds its stored size), hashed on the run's thread.
struct RunWideItem {
  AttachmentFingerprint fingerprint;
  uint32_t database;      // the database's number in the run
  uint16_t compressionType;
  bool firstInDatabase;   // not a repeat inside its database
};

// Aligned so that nothing beside it shares its cache lines.
class alignas(64) RunWideWorker {
 public:
  using Count = void (*)(void* context, const RunWideItem& item);

  // `count` is called with `context` on the worker thread, once per item,
  // in the order the items were handed over.
  RunWideWorker(Count count, void* context);
  ~RunWideWorker();
  RunWideWorker(const RunWideWorker&) = delete;
  RunWideWorker& operator=(const RunWideWorker&) = delete;

  // Queues a copy of `item`; waits when the worker is far behind. Without a
  // thread (none could be started) it is counted at once.
  void Hand(const RunWideItem& item);

  // Returns once every item handed over has been counted. Needs no memory.
  void Finish();

  // From now on, items are counted on the handing thread as they come
  // (`onCaller`), or on the worker: for a run whose reading already keeps
  // the second core busy, the hand-over would cost more than it spares.
  // The worker still shares the final count.
  void CountOnCaller(bool onCaller);

  // Calls `work(0)` on the worker thread and `work(1)` on this one, and
  // returns when both are done. REQUIRES: Finish() was called.
  void Share(void (*work)(int half, void* context), void* context);

 private:
  // Items; filled without being cleared first.
  struct Batch {
    std::unique_ptr<RunWideItem[]> items;
    size_t size = 0;
  };

  static Batch NewBatch();

  void Run();
  void Push();
  void CountBatch(const Batch& batch) const;

  // Read by the worker at every item.
  Count count_;
  void* context_;
  // Written by the handing thread at every item: on a cache line of its
  // own, or each write would take the line from the worker's core.
  alignas(64) Batch filling_;
  bool onCaller_ = false;
  alignas(64) std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Batch> queue_;  // guarded by mutex_
  std::vector<Batch> spare_;  // counted batches, for reuse; mutex_
  size_t busy_ = 0;           // batches taken but not counted; mutex_
  bool stopping_ = false;     // mutex_
  void (*shared_)(int, void*) = nullptr;  // mutex_
  void* sharedContext_ = nullptr;          // mutex_
  std::thread thread_;
};

#endif  // XAROEST_CORE_STORE_RUN_WIDE_WORKER_H_

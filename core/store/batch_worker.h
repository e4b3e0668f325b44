// Run-wide counting on a thread of its own, so that it uses the second core
// while the run's own thread reads databases (all library calls stay there)
// or parses capture records. Nothing the run reports before its end depends
// on the run-wide block, so the worker may lag behind; the run waits for it
// only when it settles the block.
//
// Items are handed over in batches of a fixed size, counted in the order
// they were handed over; an item type holds everything its count reads.
#ifndef XAROEST_CORE_STORE_BATCH_WORKER_H_
#define XAROEST_CORE_STORE_BATCH_WORKER_H_

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// Aligned so that nothing beside it shares its cache lines.
template <typename Item>
class alignas(64) BatchWorker {
 public:
  using Count = void (*)(void* context, const Item& item);

  // `count` is called with `context` on the worker thread, once per item,
  // in the order the items were handed over.
  BatchWorker(Count count, void* context);
  ~BatchWorker();
  BatchWorker(const BatchWorker&) = delete;
  BatchWorker& operator=(const BatchWorker&) = delete;

  // Queues a copy of `item`; waits when the worker is far behind. Without a
  // thread (none could be started) it is counted at once.
  void Hand(const Item& item) {
    HandInPlace([&item](Item* slot) { *slot = item; });
  }
  // The same, `fill(Item*)` writing the item in its place in the batch:
  // for an item too large to copy whole.
  template <typename Fill>
  void HandInPlace(const Fill& fill);

  // Returns once every item handed over has been counted. Needs no memory.
  void Finish();

  // From now on, items are counted on the handing thread as they come
  // (`onCaller`), or on the worker: for a run whose reading already keeps
  // the second core busy, the hand-over would cost more than it spares.
  // The worker still shares the final count.
  void CountOnCaller(bool onCaller);

  // Whether a worker thread runs (none when it could not be started).
  bool HasThread() const { return thread_.joinable(); }

  // Calls `work(0)` on the worker thread and `work(1)` on this one, and
  // returns when both are done. REQUIRES: Finish() was called.
  void Share(void (*work)(int half, void* context), void* context);

 private:
  // Enough that the hand-over (which may wake the worker) costs little
  // per item; few enough that a few batches stay in the cache. A large item
  // is mostly unused room (a name's bytes past its end).
  static constexpr size_t kBatchItems = 2048;
  // Batches waiting at most; the run's thread then waits for the worker.
  static constexpr size_t kQueuedBatches = 4;

  // Items; filled without being cleared first.
  struct Batch {
    std::unique_ptr<Item[]> items;
    size_t size = 0;
  };

  static Batch NewBatch() { return {std::make_unique_for_overwrite<Item[]>(kBatchItems), 0}; }

  void Run();
  void Push();
  void CountBatch(const Batch& batch) const {
    for (size_t i = 0; i < batch.size; ++i) count_(context_, batch.items[i]);
  }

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

template <typename Item>
BatchWorker<Item>::BatchWorker(Count count, void* context)
    : count_(count), context_(context), filling_(NewBatch()) {
  // The worker thread must never allocate: an exception there would end
  // the process. Every batch that can exist has its place already.
  queue_.reserve(kQueuedBatches + 2);
  spare_.reserve(kQueuedBatches + 2);
  try {
    thread_ = std::thread(&BatchWorker::Run, this);
  } catch (const std::system_error&) {
    // No second thread: every item is counted where it is handed over.
  }
}

template <typename Item>
BatchWorker<Item>::~BatchWorker() {
  Finish();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

template <typename Item>
template <typename Fill>
void BatchWorker<Item>::HandInPlace(const Fill& fill) {
  fill(&filling_.items[filling_.size]);
  filling_.size += 1;
  if (onCaller_ || !thread_.joinable()) {
    CountBatch(filling_);
    filling_.size = 0;
  } else if (filling_.size == kBatchItems) {
    Push();
  }
}

template <typename Item>
void BatchWorker<Item>::Push() {
  Batch next;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < kQueuedBatches; });
    queue_.push_back(std::move(filling_));
    // Until a batch takes its place, the moved-from one holds nothing:
    // when none can be had (out of memory), the worker's end must not
    // count what went to the queue again, through a null pointer.
    filling_.size = 0;
    if (!spare_.empty()) {
      next = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  changed_.notify_all();
  if (next.items == nullptr) next = NewBatch();
  next.size = 0;
  filling_ = std::move(next);
}

template <typename Item>
void BatchWorker<Item>::Finish() {
  if (thread_.joinable()) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
  }
  // The last, partly filled batch is counted here, while the worker is
  // idle: handing it over would take a fresh batch to fill, and a run that
  // ends out of memory must still be able to finish.
  CountBatch(filling_);
  filling_.size = 0;
}

template <typename Item>
void BatchWorker<Item>::CountOnCaller(bool onCaller) {
  if (onCaller == onCaller_) return;
  // What was handed over before is counted first: the order stays.
  Finish();
  onCaller_ = onCaller;
}

template <typename Item>
void BatchWorker<Item>::Share(void (*work)(int half, void* context), void* context) {
  if (!thread_.joinable()) {
    work(0, context);
    work(1, context);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shared_ = work;
    sharedContext_ = context;
    busy_ += 1;
  }
  changed_.notify_all();
  work(1, context);
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return busy_ == 0; });
}

template <typename Item>
void BatchWorker<Item>::Run() {
  for (;;) {
    Batch batch;
    void (*shared)(int, void*) = nullptr;
    void* sharedContext = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || !queue_.empty() || shared_ != nullptr; });
      if (shared_ != nullptr) {
        std::swap(shared, shared_);
        sharedContext = sharedContext_;
      } else if (!queue_.empty()) {
        batch = std::move(queue_.front());
        queue_.erase(queue_.begin());
        busy_ += 1;
      } else {
        return;
      }
    }
    changed_.notify_all();
    if (shared != nullptr) {
      shared(0, sharedContext);
    } else {
      CountBatch(batch);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      busy_ -= 1;
      if (batch.items != nullptr) spare_.push_back(std::move(batch));
    }
    changed_.notify_all();
  }
}

#endif  // XAROEST_CORE_STORE_BATCH_WORKER_H_

// Run-wide counting on a thread of its own, so that it uses the second core
// while the run's own thread reads databases (all library calls stay there)
// or parses capture records. Nothing the run reports before its end depends
// on the run-wide block, so the worker may lag behind; the run waits for it
// only when it settles the block.
//
// Items are handed over in batches, counted in the order they were handed
// over; an item type holds everything its count reads, or points at bytes
// kept beside it in its batch (`kBatchBytes` of them, none by default): a
// name, whose size varies, would otherwise make every item as large as the
// longest.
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
template <typename Item, size_t kBatchBytes = 0>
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
  // The same, `fill(Item*)` writing the item in its place in the batch.
  template <typename Fill>
  void HandInPlace(const Fill& fill);

  // The same for an item with `bytes` bytes beside it: `fill(Item*, char*
  // room)` writes them at `room`, where they last until the item is
  // counted. REQUIRES: bytes <= kBatchBytes.
  template <typename Fill>
  void HandWithBytes(size_t bytes, const Fill& fill);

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
  // per item.
  static constexpr size_t kBatchItems = 2048;
  // Batches waiting at most; the run's thread then waits for the worker.
  // Three threads (the run's, a capture's reader, this worker) share two
  // cores, and a thread that is not running holds up its neighbours for
  // as long as their queues last: these last some milliseconds of
  // counting, about what the scheduler gives a thread at a time.
  static constexpr size_t kQueuedBatches = 32;

  // Items and their bytes; filled without being cleared first.
  struct Batch {
    std::unique_ptr<Item[]> items;
    std::unique_ptr<char[]> bytes;  // null without kBatchBytes
    size_t size = 0;
    size_t bytesUsed = 0;
  };

  static Batch NewBatch() {
    Batch batch{std::make_unique_for_overwrite<Item[]>(kBatchItems), nullptr, 0, 0};
    if constexpr (kBatchBytes > 0) batch.bytes = std::make_unique_for_overwrite<char[]>(kBatchBytes);
    return batch;
  }
  // The filling batch is taken as counted: emptied, its items and bytes
  // reused.
  void EmptyFilling() {
    filling_.size = 0;
    filling_.bytesUsed = 0;
  }
  // Counts the filling batch here, or hands it over when full.
  void AfterFill();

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

template <typename Item, size_t kBatchBytes>
BatchWorker<Item, kBatchBytes>::BatchWorker(Count count, void* context)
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

template <typename Item, size_t kBatchBytes>
BatchWorker<Item, kBatchBytes>::~BatchWorker() {
  Finish();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

template <typename Item, size_t kBatchBytes>
template <typename Fill>
void BatchWorker<Item, kBatchBytes>::HandInPlace(const Fill& fill) {
  fill(&filling_.items[filling_.size]);
  filling_.size += 1;
  AfterFill();
}

template <typename Item, size_t kBatchBytes>
template <typename Fill>
void BatchWorker<Item, kBatchBytes>::HandWithBytes(size_t bytes, const Fill& fill) {
  static_assert(kBatchBytes > 0, "a worker whose batches keep bytes");
  // A batch without room for the bytes goes as it is. (Counted where it is
  // handed over, a batch never holds more than one item.)
  if (filling_.bytesUsed + bytes > kBatchBytes) Push();
  fill(&filling_.items[filling_.size], filling_.bytes.get() + filling_.bytesUsed);
  filling_.size += 1;
  filling_.bytesUsed += bytes;
  AfterFill();
}

template <typename Item, size_t kBatchBytes>
void BatchWorker<Item, kBatchBytes>::AfterFill() {
  if (onCaller_ || !thread_.joinable()) {
    CountBatch(filling_);
    EmptyFilling();
  } else if (filling_.size == kBatchItems) {
    Push();
  }
}

template <typename Item, size_t kBatchBytes>
void BatchWorker<Item, kBatchBytes>::Push() {
  Batch next;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < kQueuedBatches; });
    queue_.push_back(std::move(filling_));
    // Until a batch takes its place, the moved-from one holds nothing:
    // when none can be had (out of memory), the worker's end must not
    // count what went to the queue again, through a null pointer.
    EmptyFilling();
    if (!spare_.empty()) {
      next = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  changed_.notify_all();
  if (next.items == nullptr) next = NewBatch();
  filling_ = std::move(next);
  EmptyFilling();
}

template <typename Item, size_t kBatchBytes>
void BatchWorker<Item, kBatchBytes>::Finish() {
  if (thread_.joinable()) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
  }
  // The last, partly filled batch is counted here, while the worker is
  // idle: handing it over would take a fresh batch to fill, and a run that
  // ends out of memory must still be able to finish.
  CountBatch(filling_);
  EmptyFilling();
}

template <typename Item, size_t kBatchBytes>
void BatchWorker<Item, kBatchBytes>::CountOnCaller(bool onCaller) {
  if (onCaller == onCaller_) return;
  // What was handed over before is counted first: the order stays.
  Finish();
  onCaller_ = onCaller;
}

template <typename Item, size_t kBatchBytes>
void BatchWorker<Item, kBatchBytes>::Share(void (*work)(int half, void* context), void* context) {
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

template <typename Item, size_t kBatchBytes>
void BatchWorker<Item, kBatchBytes>::Run() {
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

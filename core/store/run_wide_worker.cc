#include "core/store/run_wide_worker.h"

#include <system_error>
#include <utility>


namespace {

// Large enough that the hand-over costs little per item, small enough that
// a few batches stay in the cache.
constexpr size_t kBatchItems = 2048;
// Batches waiting at most; the run's thread then waits for the worker.
constexpr size_t kQueuedBatches = 4;

}  // namespace

RunWideWorker::Batch RunWideWorker::NewBatch() {
  return {std::make_unique_for_overwrite<RunWideItem[]>(kBatchItems), 0};
}

RunWideWorker::RunWideWorker(Count count, void* context)
    : count_(count), context_(context), filling_(NewBatch()) {
  // The worker thread must never allocate: an exception there would end
  // the process. Every batch that can exist has its place already.
  queue_.reserve(kQueuedBatches + 2);
  spare_.reserve(kQueuedBatches + 2);
  try {
    thread_ = std::thread(&RunWideWorker::Run, this);
  } catch (const std::system_error&) {
    // No second thread: every item is counted where it is handed over.
  }
}

RunWideWorker::~RunWideWorker() {
  Finish();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void RunWideWorker::Hand(const RunWideItem& item) {
  filling_.items[filling_.size++] = item;
  if (onCaller_ || !thread_.joinable()) {
    CountBatch(filling_);
    filling_.size = 0;
  } else if (filling_.size == kBatchItems) {
    Push();
  }
}

void RunWideWorker::CountBatch(const Batch& batch) const {
  for (size_t i = 0; i < batch.size; ++i) count_(context_, batch.items[i]);
}

void RunWideWorker::Push() {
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

void RunWideWorker::Finish() {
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

void RunWideWorker::CountOnCaller(bool onCaller) {
  if (onCaller == onCaller_) return;
  // What was handed over before is counted first: the order stays.
  Finish();
  onCaller_ = onCaller;
}

void RunWideWorker::Share(void (*work)(int half, void* context),
                          void* context) {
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

void RunWideWorker::Run() {
  for (;;) {
    Batch batch;
    void (*shared)(int, void*) = nullptr;
    void* sharedContext = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] {
        return stopping_ || !queue_.empty() || shared_ != nullptr;
      });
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

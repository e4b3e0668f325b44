#include "core/report/attachment_table_halves.h"

#include <atomic>
#include <memory>
#include <new>

#include "core/output/console_output.h"
#include "core/output/run_globals.h"
#include "core/report/attachment_rows.h"
#include "core/report/db_report.h"

namespace {

// Enough rows that a turn costs little beside them; few enough that both
// threads' blocks stay in their caches.
constexpr size_t kBlockRows = 2048;
constexpr size_t kBlockBytes = kBlockRows * kMaxRowBytes;

struct Halves {
  const TwoThreadWalk* walk;
  std::unique_ptr<char[]> buffers[2];
  // The block whose turn it is to be written.
  std::atomic<size_t> turn{0};
};

void WaitForTurn(std::atomic<size_t>& turn, size_t block) {
  for (size_t now = turn.load(std::memory_order_acquire); now != block;
       now = turn.load(std::memory_order_acquire)) {
    turn.wait(now, std::memory_order_acquire);
  }
}

// Blocks half, half + 2, half + 4...: formatted into this half's buffer,
// then written once the block before has been.
void PrintHalf(int half, void* context) {
  auto* halves = static_cast<Halves*>(context);
  const TwoThreadWalk& walk = *halves->walk;
  char* buffer = halves->buffers[half].get();
  for (size_t block = static_cast<size_t>(half); block * kBlockRows < walk.size; block += 2) {
    const size_t begin = block * kBlockRows;
    const size_t end = begin + kBlockRows < walk.size ? begin + kBlockRows : walk.size;
    size_t used = 0;
    walk.visitRange(begin, end, [buffer, &used](const AttachmentNode& node) {
      used += FormatAttachmentRow(node, buffer + used);
    });
    WaitForTurn(halves->turn, block);
    MessageText(buffer, used);
    halves->turn.store(block + 1, std::memory_order_release);
    halves->turn.notify_all();
  }
}

void PrintOnThisThread(ListHeader* list, const TwoThreadWalk& walk) {
  PrintAttachmentTable(list, [&walk](const NodeVisitor& visit) {
    walk.visitRange(0, walk.size, visit);
  });
}

}  // namespace

void PrintAttachmentTableOnTwoThreads(ListHeader* list, const TwoThreadWalk& walk) {
  if (RedirectFD == nullptr || list->analyzed != 1 || walk.size < 2 * kBlockRows) {
    PrintOnThisThread(list, walk);
    return;
  }
  Halves halves;
  halves.walk = &walk;
  for (auto& buffer : halves.buffers) buffer.reset(new (std::nothrow) char[kBlockBytes]);
  if (!halves.buffers[0] || !halves.buffers[1]) {
    PrintOnThisThread(list, walk);
    return;
  }
  NoteWalkedList(list, true);
  walk.share(PrintHalf, &halves);
}

// Items handed over with bytes beside them keep those bytes until they are
// counted, in order: whether a batch goes full of items or early, when its
// room for bytes runs out, and while counting moves to the handing thread
// and back. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/store/batch_worker.h"

namespace xaroest_test {
namespace {

struct ByteItem {
  uint32_t number;
  uint16_t bytes;
  const char* text;  // in the batch
};

constexpr size_t kRoom = 1000;
using ByteWorker = BatchWorker<ByteItem, kRoom>;

// Written by the counting thread only, read after Finish.
std::vector<std::string> g_seen;

void Record(void*, const ByteItem& item) {
  g_seen.push_back(std::to_string(item.number) + ":" + std::string(item.text, item.bytes));
}

// Texts of every size up to a batch's whole room, and a long stretch of
// empty ones, so that batches also go full of items.
std::string TextOf(uint32_t i) {
  if (i >= 5000 && i < 10000) return "";
  const size_t bytes = i % 1000 == 0 ? kRoom : (i * 37) % 301;
  return std::string(bytes, static_cast<char>('a' + i % 26));
}

void Hand(ByteWorker* worker, uint32_t i) {
  const std::string text = TextOf(i);
  worker->HandWithBytes(text.size(), [&](ByteItem* item, char* room) {
    std::memcpy(room, text.data(), text.size());
    *item = {i, static_cast<uint16_t>(text.size()), room};
  });
}

TEST(BatchWorkerBytesTest, EveryItemWithItsBytesInOrder) {
  constexpr uint32_t kItems = 20000;
  for (bool switching : {false, true}) {
    g_seen.clear();
    ByteWorker worker(Record, nullptr);
    for (uint32_t i = 0; i < kItems; ++i) {
      if (switching && i % 3000 == 0) worker.CountOnCaller((i / 3000) % 2 == 1);
      Hand(&worker, i);
    }
    worker.Finish();
    ASSERT_EQ(g_seen.size(), kItems) << switching;
    for (uint32_t i = 0; i < kItems; ++i) {
      ASSERT_EQ(g_seen[i], std::to_string(i) + ":" + TextOf(i)) << switching;
    }
  }
}

}  // namespace
}  // namespace xaroest_test

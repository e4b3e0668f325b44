// AddEntry throughput and memory per distinct attachment, for the arrival
// orders that matter: random keys, keys in ascending order (a sorted
// capture file), one attachment repeated, and attachments as a scan hands
// them over (each to the run-wide and to its database's block, a fifth of
// them repeats, the database's tree walked and freed every 1000).
//
// Usage: accounting_bench [millions...]   (default: 1 10)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/report/db_report.h"
#include "core/run/run_reset.h"
#include "core/stats/attachment_tree.h"
#include "core/stats/attachment_tree_storage.h"
#include "core/stats/stats.h"

namespace {

constexpr double kTargetPerSecond = 2e6;
constexpr double kTargetBytesBesideName = 64.0;
constexpr uint32_t kDistinctToJudgeMemory = 1000;

enum class Order { kRandom, kAscending, kAllDuplicates, kDatabases };

constexpr uint32_t kAttachmentsPerDatabase = 1000;

const char* NameOf(Order order) {
  switch (order) {
    case Order::kRandom:
      return "random";
    case Order::kAscending:
      return "ascending";
    case Order::kAllDuplicates:
      return "all-duplicate";
    case Order::kDatabases:
      return "databases";
  }
  return "";
}

// A bijection on 32 bits, so that random-looking ids stay distinct.
uint32_t Scramble(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

// Rewrites the entry as attachment number `id`: a distinct name and sizes.
// Returns the name's length.
uint32_t MakeEntry(AttachmentEntry* entry, uint32_t id, uint32_t fileSize) {
  static const char kHex[] = "0123456789abcdef";
  std::memcpy(entry->name, "attachment-", 11);
  for (int i = 0; i < 8; ++i)
    entry->name[11 + i] = kHex[(id >> (28 - 4 * i)) & 15];
  std::memcpy(entry->name + 19, ".pdf", 5);
  entry->nameLength = 23;
  entry->fileSize = fileSize;
  entry->key = entry->nameLength + fileSize;
  entry->storedSize = fileSize / 2 + 1024;
  entry->compressionType = static_cast<uint16_t>(id & 3);
  entry->refCount = 0;
  return entry->nameLength;
}

size_t ResidentBytes() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long size = 0, resident = 0;
  if (std::fscanf(statm, "%lu %lu", &size, &resident) != 2) resident = 0;
  std::fclose(statm);
  return resident * 4096;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

// Every fifth attachment repeats an earlier one, from any database.
uint32_t DatabaseAttachmentId(uint32_t i, bool* isRepeat) {
  *isRepeat = i % 5 == 4;
  if (!*isRepeat) return Scramble(i);
  uint32_t earlier = Scramble(i) % i;
  if (earlier % 5 == 4) earlier -= 1;
  return Scramble(earlier);
}

void CloseDatabase() {
  WalkList(&DbList, kWalkOnly);
  bt_destroy(&DbList);
  InitializeListHeader(&DbList);
}

struct Result {
  double perSecond;
  double bytesBesideName;
  double walkSeconds;
};

Result Run(Order order, uint32_t count) {
  ResetRun();
  const size_t residentBefore = ResidentBytes();
  AttachmentEntry entry{};
  uint64_t nameBytes = 0;
  if (order == Order::kAllDuplicates) nameBytes = MakeEntry(&entry, 7, 123456);

  HistogramCounts histogram{};
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t i = 0; i < count; ++i) {
    if (order == Order::kRandom) {
      const uint32_t id = Scramble(i);
      nameBytes += MakeEntry(&entry, id, id % 100000000u);
    } else if (order == Order::kAscending) {
      nameBytes += MakeEntry(&entry, i, i);
    } else if (order == Order::kDatabases) {
      bool isRepeat = false;
      const uint32_t id = DatabaseAttachmentId(i, &isRepeat);
      const uint32_t bytes = MakeEntry(&entry, id, id % 100000000u);
      if (!isRepeat) nameBytes += bytes;
    }
    AddEntry(&AllDbList, &entry, &histogram);
    if (order == Order::kDatabases) {
      AddEntry(&DbList, &entry, nullptr);
      if ((i + 1) % kAttachmentsPerDatabase == 0) CloseDatabase();
    }
  }
  if (order == Order::kDatabases) CloseDatabase();
  const double seconds = SecondsSince(start);

  const uint32_t distinct = bt_count(&AllDbList);
  const double storage =
      static_cast<double>(AttachmentStorageBytes(&AllDbList));
  const double resident = static_cast<double>(ResidentBytes() - residentBefore);
  // The ordered walk, as a verbose run prints it; a walk that prints
  // nothing does not sort.
  const auto walkStart = std::chrono::steady_clock::now();
  if (AllDbList.root != nullptr) {
    AllDbList.root->ForEachInWalkOrder([](const AttachmentNode&) {});
  }
  const double walkSeconds = SecondsSince(walkStart);

  Result result{count / seconds,
                (storage - static_cast<double>(nameBytes)) / distinct,
                walkSeconds};
  // A single distinct attachment shows the fixed start-up storage of a
  // tree, which no per-attachment budget can describe.
  const bool judgeMemory = distinct >= kDistinctToJudgeMemory;
  // The target is for AddEntry calls; a scan makes two per attachment.
  const double callsPerAttachment = order == Order::kDatabases ? 2.0 : 1.0;
  const bool ok =
      result.perSecond * callsPerAttachment >= kTargetPerSecond &&
      (!judgeMemory || result.bytesBesideName <= kTargetBytesBesideName);
  char beside[32];
  if (judgeMemory) {
    std::snprintf(beside, sizeof(beside), "%.1f", result.bytesBesideName);
  } else {
    std::snprintf(beside, sizeof(beside), "(%.0f total)", storage);
  }
  std::printf("%-14s %6.0fM %9u %12.0f %14s %10.1f %8.2f  %s\n", NameOf(order),
              count / 1e6, distinct, result.perSecond, beside,
              resident / distinct, walkSeconds, ok ? "ok" : "BELOW TARGET");
  ResetRun();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<uint32_t> millions;
  for (int i = 1; i < argc; ++i)
    millions.push_back(std::strtoul(argv[i], nullptr, 10));
  if (millions.empty()) millions = {1, 10};

  std::printf(
      "AddEntry into the run-wide block, with the histogram (databases: and "
      "into the database's block); adds are attachments.\n");
  std::printf(
      "Target: %.0f AddEntry calls per second (databases: two per "
      "attachment); at most %.0f bytes per "
      "distinct attachment beside its name.\n\n",
      kTargetPerSecond, kTargetBytesBesideName);
  std::printf("%-14s %7s %9s %12s %14s %10s %8s\n", "order", "adds", "distinct",
              "adds/second", "B beside name", "RSS/dist", "walk s");
  for (uint32_t m : millions) {
    for (Order order : {Order::kRandom, Order::kAscending,
                        Order::kAllDuplicates, Order::kDatabases}) {
      Run(order, m * 1000000u);
    }
  }
  return 0;
}

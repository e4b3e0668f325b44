/*
 * WriteCaptureFile seeds one SplitMix64 from options.seed, and every random choice draws from it
 * in a fixed order, so the same options give the same bytes. It writes HEADR, then for each
 * database a DBASE record followed, unless the database is marked skipped, by ATTMT records taken
 * from an AttachmentSource, then FOOTR. AttachmentSource keeps a pool of earlier attachments so a
 * record can repeat one from this database or another. Writer formats each record and adds its
 * line and bytes to the caller's totals, remembering any failed write.
 */
#include "bench/capture/capture_generator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A small deterministic generator, so the file does not depend on the C
// library's rand.
class SplitMix64 {
 public:
  explicit SplitMix64(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // n must be above zero; the result is in [0, n).
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  // The top 53 bits scaled by 2^-53 give a double in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

 private:
  uint64_t state_;
};

constexpr const char* kStems[] = {
    "Quarterly report",  "invoice",         "Minutes of meeting", "scan",
    "Budget 2026",       "contract_draft",  "IMG",                "presentation",
    "Sales forecast",    "meeting notes",   "Org chart",          "travel-expenses",
    "Screenshot",        "Project plan",    "logo",               "Release notes",
    "customer list",     "Price list EMEA", "signed agreement",   "newsletter",
};
constexpr const char* kExtensions[] = {".pdf", ".docx", ".xlsx", ".pptx", ".png",
                                       ".jpg", ".zip",  ".msg",  ".txt",  ".csv"};
constexpr const char* kFolders[] = {"mail", "apps", "archive", "projects", "hr"};

constexpr size_t kPoolSize = 1 << 18;

struct Attachment {
  char name[64];
  uint32_t nameLength;
  uint32_t fileSize;
  uint32_t storedSize;
  uint16_t compression;
};

template <typename T, size_t N>
const T& Pick(SplitMix64* rng, const T (&table)[N]) {
  return table[rng->Below(N)];
}

// Mostly small files, a few large ones, and now and then one of 2 GB or
// more, which the capture file writes as a negative number.
uint32_t FileSize(SplitMix64* rng) {
  // About one call in 100000 gives a size in [2^31, 2^31 + 2^30), which WriteAttachment's int32
  // cast prints as negative.
  if (rng->Below(100000) == 0) return 0x80000000u + rng->Below(0x40000000u);
  double u = rng->Unit();
  // Squaring u skews the exponent toward 8: u = 0.5 gives 12.5 bits, about 5793 bytes before the
  // random 0 to 1023 added.
  double bits = 8.0 + 18.0 * u * u;
  return static_cast<uint32_t>(std::exp2(bits)) + rng->Below(1024);
}

// 40% stored as type 0 at size plus 64, capped at UINT32_MAX; 30% type 1 at 60 to 95%; 25% type 2
// at 40 to 90%; 5% type 3 at 35 to 85%. A 10000-byte file at 60% stores 6000; the 64-bit size
// keeps size * percent from overflowing.
void Compress(SplitMix64* rng, Attachment* a) {
  uint32_t kind = rng->Below(100);
  uint64_t size = a->fileSize;
  uint32_t percent;
  if (kind < 40) {
    a->compression = 0;
    a->storedSize = static_cast<uint32_t>(std::min<uint64_t>(size + 64, UINT32_MAX));
    return;
  } else if (kind < 70) {
    a->compression = 1;
    percent = 60 + rng->Below(36);
  } else if (kind < 95) {
    a->compression = 2;
    percent = 40 + rng->Below(51);
  } else {
    a->compression = 3;
    percent = 35 + rng->Below(51);
  }
  a->storedSize = static_cast<uint32_t>(size * percent / 100);
}

Attachment NewAttachment(SplitMix64* rng) {
  Attachment a{};
  int n = std::snprintf(a.name, sizeof(a.name), "%s %u%s", Pick(rng, kStems),
                        rng->Below(100000), Pick(rng, kExtensions));
  // snprintf's return value, the full formatted length; the longest stem gives about 29
  // characters, well under the 64-byte buffer.
  a.nameLength = static_cast<uint32_t>(n);
  a.fileSize = FileSize(rng);
  Compress(rng, &a);
  return a;
}

class Writer {
 public:
  Writer(FILE* out, CaptureGeneratorTotals* totals) : out_(out), totals_(totals) {}
  // A failed write still counts as a line but adds no bytes.
  void Line(const char* format, auto... args) {
    int n = std::fprintf(out_, format, args...);
    if (n < 0) failed_ = true;
    totals_->lines += 1;
    totals_->bytes += static_cast<uint64_t>(n < 0 ? 0 : n);
  }
  bool failed() const { return failed_; }

 private:
  FILE* out_;
  CaptureGeneratorTotals* totals_;
  bool failed_ = false;
};

void WriteAttachment(Writer* w, const Attachment& a) {
  // Reinterprets an unsigned value as int32, so %d prints values of 2^31 or more as negative; the
  // first field is nameLength + fileSize.
  auto s = [](uint32_t v) { return static_cast<int32_t>(v); };
  w->Line("ATTMT*%d*%s*%d*%d*%d*%d\n", s(a.nameLength + a.fileSize), a.name,
          s(a.nameLength), s(a.fileSize), s(a.storedSize),
          static_cast<int>(a.compression));
}

class AttachmentSource {
 public:
  AttachmentSource(SplitMix64* rng, uint32_t repeatPercent)
      : rng_(rng), repeatPercent_(repeatPercent) {
    pool_.reserve(kPoolSize);
  }
  // Either a repeat of an earlier attachment, from this database or
  // another, or a new one that may repeat later.
  const Attachment& Next() {
    // Repeats with chance repeatPercent in 100, picked uniformly from the pool; the returned
    // reference is used at once, before the next call changes the pool.
    if (!pool_.empty() && rng_->Below(100) < repeatPercent_) {
      return pool_[rng_->Below(static_cast<uint32_t>(pool_.size()))];
    }
    if (pool_.size() < kPoolSize) {
      pool_.push_back(NewAttachment(rng_));
      return pool_.back();
    }
    // Once the pool is full a new attachment overwrites a random slot, so older attachments can no
    // longer repeat.
    Attachment& slot = pool_[rng_->Below(kPoolSize)];
    slot = NewAttachment(rng_);
    return slot;
  }

 private:
  SplitMix64* rng_;
  uint32_t repeatPercent_;
  std::vector<Attachment> pool_;
};

}  // namespace

bool WriteCaptureFile(FILE* out, const CaptureGeneratorOptions& options,
                      CaptureGeneratorTotals* totals) {
  SplitMix64 rng(options.seed);
  AttachmentSource source(&rng, options.repeatPercent);
  Writer w(out, totals);
  w.Line("HEADR*/local/kaveldata*0*0*0\n");
  uint64_t left = options.attachments;
  // At least 1, so Below(per) never gets zero.
  uint32_t per = std::max<uint32_t>(options.attachmentsPerDatabase, 1);
  for (uint64_t db = 0; left > 0; ++db) {
    // Databases 19, 39, 59 and so on are written with flag 0 and no attachments, and do not reduce
    // left.
    bool skipped = db % 20 == 19;
    uint32_t sizeKB = 51200 + rng.Below(2000000);
    w.Line("DBASE*/local/kaveldata/%s/user%05llu.qdx*%d*%d\n", Pick(&rng, kFolders),
           static_cast<unsigned long long>(db), static_cast<int32_t>(sizeKB),
           skipped ? 0 : 1);
    totals->databases += 1;
    if (skipped) continue;
    // Between per/2 and per/2 + per - 1, 1000 to 2999 for per 2000; capped by left so the total is
    // exactly options.attachments.
    uint64_t count = std::min<uint64_t>(left, per / 2 + rng.Below(per));
    for (uint64_t i = 0; i < count; ++i) WriteAttachment(&w, source.Next());
    totals->attachments += count;
    left -= count;
  }
  w.Line("FOOTR*0\n");
  // fflush reports write errors still held in the buffer.
  return !w.failed() && std::fflush(out) == 0;
}

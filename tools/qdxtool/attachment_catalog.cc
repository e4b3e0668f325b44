/*
 * Draws one synthetic attachment at a time from a fixed table of file kinds. DrawAttachment picks
 * a kind by weight, then builds a name in that kind's naming style. It also draws a size from the
 * kind's log-normal spread, a compression type, a stored size that follows from both, and two time
 * stamps. Every value comes from the caller's RandomSource in a fixed order, so the same sequence
 * of draws gives the same file. Adding or reordering a draw changes every file after it.
 * DrawSubject reuses the same word lists.
 */
#include "tools/qdxtool/attachment_catalog.h"

#include <algorithm>
#include <cstdio>

namespace qdxtool {
namespace {

enum class NameStyle { kWords, kNumbered, kCamera, kScan, kImage };

struct FileKind {
  const char* extension;
  // The weight is the kind's relative chance against the sum of all weights. medianBytes and sigma
  // set the log-normal size draw.
  double weight;
  double medianBytes;
  double sigma;
  double packedRatio;  // stored / size under LZ1; near 1 for packed formats
  NameStyle style;
};

// Weights are per thousand attachments.
constexpr FileKind kKinds[] = {
    {"pdf", 180, 150e3, 1.3, 0.85, NameStyle::kWords},
    {"docx", 120, 60e3, 1.1, 0.98, NameStyle::kWords},
    {"xlsx", 90, 40e3, 1.3, 0.98, NameStyle::kWords},
    {"pptx", 50, 1.5e6, 1.2, 0.95, NameStyle::kWords},
    {"doc", 50, 80e3, 1.0, 0.45, NameStyle::kWords},
    {"xls", 40, 60e3, 1.2, 0.40, NameStyle::kWords},
    {"txt", 40, 4e3, 1.5, 0.35, NameStyle::kNumbered},
    {"csv", 20, 30e3, 2.0, 0.30, NameStyle::kNumbered},
    {"rtf", 10, 20e3, 1.2, 0.30, NameStyle::kWords},
    {"msg", 30, 50e3, 1.0, 0.60, NameStyle::kWords},
    {"jpg", 140, 250e3, 1.0, 0.99, NameStyle::kCamera},
    {"png", 80, 80e3, 1.3, 0.98, NameStyle::kImage},
    {"gif", 40, 10e3, 1.0, 0.97, NameStyle::kImage},
    {"tif", 20, 600e3, 1.2, 0.60, NameStyle::kScan},
    {"bmp", 5, 800e3, 0.8, 0.30, NameStyle::kImage},
    {"zip", 40, 1.5e6, 1.5, 0.99, NameStyle::kNumbered},
    {"mp4", 10, 10e6, 1.2, 0.99, NameStyle::kCamera},
    {"mov", 5, 15e6, 1.2, 0.99, NameStyle::kCamera},
    {"exe", 5, 5e6, 1.3, 0.70, NameStyle::kNumbered},
    {"pst", 0.5, 150e6, 1.0, 0.70, NameStyle::kWords},
    {"iso", 0.3, 400e6, 0.8, 0.90, NameStyle::kNumbered},
};

constexpr const char* kWords[] = {
    "Quarterly", "Report",   "Budget",    "Minutes",   "Meeting",
    "Agenda",    "Contract", "Proposal",  "Invoice",   "Presentation",
    "Summary",   "Project",  "Plan",      "Forecast",  "Review",
    "Policy",    "Schedule", "Notes",     "Draft",     "Final",
    "Analysis",  "Results",  "Sales",     "Marketing", "Customer",
    "Training",  "Handbook", "Statement", "Offer",     "Order",
    "Memo",      "Newsletter", "Travel",  "Expenses",  "Timesheet"};
// A share of names is not ASCII, as on any international server.
constexpr const char* kAccentedWords[] = {
    "Pr\xc3\xa4sentation", "R\xc3\xa9sum\xc3\xa9", "\xc3\x9c" "bersicht",
    "Ergebnisse", "Angebot", "Cota\xc3\xa7\xc3\xa3o"};
constexpr const char* kSeparators[] = {" ", "_", "-"};

template <typename T, size_t N>
const T& Pick(RandomSource& rng, const T (&list)[N]) {
  return list[rng.Below(N)];
}

// Walks the table, subtracting each weight from a point scaled to the total. For x = 200, pdf
// (180) leaves 20, which falls inside docx (120). The final return only covers a point at or past
// the total through rounding.
const FileKind& DrawKind(RandomSource& rng) {
  double total = 0;
  for (const FileKind& k : kKinds) total += k.weight;
  double x = rng.Uniform() * total;
  for (const FileKind& k : kKinds) {
    if (x < k.weight) return k;
    x -= k.weight;
  }
  return kKinds[0];
}

// Gives a zero-padded decimal of exactly `digits` digits. For 5 digits the limit is 100000, and a
// draw of 42 prints 00042.
std::string Number(RandomSource& rng, int digits) {
  char text[24];
  uint64_t limit = 1;
  for (int i = 0; i < digits; ++i) limit *= 10;
  std::snprintf(text, sizeof(text), "%0*llu", digits,
                static_cast<unsigned long long>(rng.Below(limit)));
  return text;
}

std::string Word(RandomSource& rng) {
  // About 3 % of words come from the accented list, so names and subjects also carry UTF-8
  // multi-byte text.
  return rng.Chance(0.03) ? Pick(rng, kAccentedWords) : Pick(rng, kWords);
}

// One separator is chosen per name and used throughout, as in Budget_Plan_2019_v3. A year, when
// present, lies between 2015 and 2024.
std::string WordsName(RandomSource& rng) {
  std::string sep = Pick(rng, kSeparators);
  std::string name = Word(rng);
  int words = static_cast<int>(rng.Between(1, 3));
  for (int i = 0; i < words; ++i) name += sep + Word(rng);
  if (rng.Chance(0.4)) name += sep + std::to_string(2015 + rng.Below(10));
  if (rng.Chance(0.2)) name += sep + "v" + std::to_string(rng.Between(1, 9));
  return name;
}

std::string BaseName(RandomSource& rng, NameStyle style) {
  switch (style) {
    case NameStyle::kWords:
      return WordsName(rng);
    case NameStyle::kNumbered:
      return std::string(Pick(rng, kWords)) + "_" + Number(rng, 5);
    case NameStyle::kCamera:
      return (rng.Chance(0.5) ? "IMG_" : "DSC") + Number(rng, 4);
    case NameStyle::kScan:
      return "scan" + Number(rng, 4);
    case NameStyle::kImage:
      return rng.Chance(0.6) ? "image" + Number(rng, 3) : WordsName(rng);
  }
  // Reached only for a value outside the enumeration.
  return "file";
}

// Rarely a name longer than any field that holds it, as some mailers make.
std::string LongName(RandomSource& rng) {
  // Whole words with underscores are appended until the wanted length is reached, then the result
  // is cut to exactly that many bytes. This yields 260 bytes or more, longer than a 255-byte name
  // field.
  std::string name;
  size_t wanted = rng.Between(260, 320);
  while (name.size() < wanted) name += Word(rng) + "_";
  return name.substr(0, wanted);
}

uint32_t DrawSize(RandomSource& rng, const FileKind& kind) {
  // About 0.3 % of files are empty, and this is the only way a size of zero arises. About 0.03 %
  // are drawn log-uniformly from 500 MB up to kLargestFileSize, the multi-gigabyte tail. The clamp
  // keeps every other draw between 1 byte and that limit, so the cast to 32 bits cannot wrap.
  if (rng.Chance(0.003)) return 0;
  double size = rng.Chance(0.0003) ? rng.LogUniform(500e6, kLargestFileSize)
                                  : rng.LogNormal(kind.medianBytes, kind.sigma);
  size = std::clamp(size, 1.0, static_cast<double>(kLargestFileSize));
  return static_cast<uint32_t>(size);
}

uint16_t DrawCompression(RandomSource& rng) {
  double x = rng.Uniform();
  // Cumulative thresholds give 35 % none, 20 % Huffman, 40 % LZ1 and 5 % LZ1 with Huffman.
  if (x < 0.35) return 0;
  if (x < 0.55) return 1;
  if (x < 0.95) return 2;
  return 3;
}

// Huffman alone packs less than LZ1; both together a little more.
uint32_t StoredSize(RandomSource& rng, const FileKind& kind, uint32_t size,
                    uint16_t compression) {
  // Worked example for a pdf with packedRatio 0.85. Huffman alone gives 1 - 0.15 × 0.7 = 0.895,
  // and both methods give 0.85 × 0.92 = 0.782. A jitter factor between 0.95 and 1.05 then applies.
  // The clamp keeps the result between 1 and size, which keeps storedSize from ever exceeding
  // fileSize.
  if (compression == 0 || size == 0) return size;
  double ratio = kind.packedRatio;
  if (compression == 1) ratio = 1.0 - (1.0 - ratio) * 0.7;
  if (compression == 3) ratio *= 0.92;
  ratio *= 0.95 + 0.1 * rng.Uniform();
  double stored = std::clamp(static_cast<double>(size) * ratio, 1.0,
                             static_cast<double>(size));
  return static_cast<uint32_t>(stored);
}

}  // namespace

SyntheticFile DrawAttachment(RandomSource& rng) {
  const FileKind& kind = DrawKind(rng);
  SyntheticFile file;
  std::string base = rng.Chance(0.0002) ? LongName(rng) : BaseName(rng, kind.style);
  std::string extension = kind.extension;
  // Half of camera-style files get their extension in capitals, as in IMG_0042.JPG.
  if (kind.style == NameStyle::kCamera && rng.Chance(0.5)) {
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return static_cast<char>(c - 'a' + 'A'); });
  }
  file.name = base + "." + extension;
  file.fileSize = DrawSize(rng, kind);
  file.compression = DrawCompression(rng);
  file.storedSize = StoredSize(rng, kind, file.fileSize, file.compression);
  // Time stamps are opaque to the estimator; any distinct values will do.
  file.created = 0x0100000000000000ull + rng.Below(1ull << 40);
  file.modified = file.created + rng.Below(1ull << 32);
  return file;
}

std::string DrawSubject(RandomSource& rng) {
  // A subject is one word plus Between(1, 4) more, joined by spaces.
  std::string subject = Word(rng);
  int words = static_cast<int>(rng.Between(1, 4));
  for (int i = 0; i < words; ++i) subject += " " + Word(rng);
  return subject;
}

}  // namespace qdxtool

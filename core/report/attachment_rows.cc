#include "core/report/attachment_rows.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/output/console_output.h"
#include "core/output/run_globals.h"
#include "core/output/shown_text.h"
#include "core/report/line_format.h"

namespace {

constexpr int kTextField = 256;
constexpr size_t kRowBytes = 71;  // seventy cells and the line end
static_assert(kRowBytes <= kMaxRowBytes);
constexpr size_t kNameCells = 25;
constexpr size_t kTypeCells = 10;

// A code without a name shows its number.
void FormatCompressionType(char* text, uint16_t type) {
  const char* name = CompressionName(type);
  if (name != nullptr) {
    CopyBounded(text, name, kTextField);
  } else {
    std::snprintf(text, kTextField, "%u", static_cast<unsigned>(type));
  }
}

// The compression type's ten cells, centred; a longer name is cut at ten
// (the names are ASCII).
void PutCompressionType(char* cells, uint16_t type) {
  char text[kTextField];
  FormatCompressionType(text, type);
  const size_t bytes = std::strlen(text);
  if (bytes < kTypeCells) {
    std::memcpy(cells + (kTypeCells - bytes) / 2, text, bytes);
  } else {
    std::memcpy(cells, text, kTypeCells);
  }
}

// The named types' cells, made once: every row shows one.
struct TypeCells {
  char cells[kCompressionTypes][kTypeCells];
  TypeCells() {
    std::memset(cells, ' ', sizeof(cells));
    for (uint16_t type = 0; type < kCompressionTypes; ++type) {
      PutCompressionType(cells[type], type);
    }
  }
};

void PutTypeCells(char* cells, uint16_t type) {
  static const TypeCells named;
  if (type < kCompressionTypes) {
    std::memcpy(cells, named.cells[type], kTypeCells);
  } else {
    PutCompressionType(cells, type);
  }
}

// A 32-bit count, right-aligned in a field of ten cells, which it always
// fits.
void PutCount(char* field, uint32_t value) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* digit = field + 10;
  while (value >= 100) {
    const uint32_t pair = value % 100;
    value /= 100;
    digit -= 2;
    std::memcpy(digit, kPairs + 2 * pair, 2);
  }
  if (value >= 10) {
    digit -= 2;
    std::memcpy(digit, kPairs + 2 * value, 2);
  } else {
    *--digit = static_cast<char>('0' + value);
  }
}

bool IsControlByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 0x01 && byte <= 0x1F) || byte == 0x7F;
}

// Nonzero when an 8-byte word holds a byte below 0x20 or equal to 0x7F:
// exact tests for the presence of either, a word at a time.
uint64_t ControlBits(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  const uint64_t below = (word - 0x20 * kOnes) & ~word & kHighs;
  const uint64_t del = word ^ (0x7F * kOnes);
  return below | ((del - kOnes) & ~del & kHighs);
}

// Copies the `shown` bytes of the name (which hold no zero byte) into its
// cells, a word at a time, reading none past them; false when one of them
// is a control byte (0x01-0x1F, 0x7F).
bool CopyNameCells(const char* name, size_t shown, char* cells) {
  if (shown < 8) {
    for (size_t i = 0; i < shown; ++i) {
      if (IsControlByte(name[i])) return false;
      cells[i] = name[i];
    }
    return true;
  }
  uint64_t control = 0;
  size_t i = 0;
  for (; i + 8 <= shown; i += 8) {
    uint64_t word;
    std::memcpy(&word, name + i, 8);
    control |= ControlBits(word);
    std::memcpy(cells + i, &word, 8);
  }
  if (i < shown) {  // the last word overlaps the one before
    uint64_t word;
    std::memcpy(&word, name + shown - 8, 8);
    control |= ControlBits(word);
    std::memcpy(cells + shown - 8, &word, 8);
  }
  return control == 0;
}

// The row of an attachment whose shown name holds no control byte and is
// not cut inside a UTF-8 character (nearly every one), cell by cell into
// `row` (kRowBytes): the bytes the general way below gives, without its
// copies and scans of the whole name. False for any other name.
bool FormatPlainRow(const AttachmentNode& node, char* row) {
  const size_t nameBytes = strnlen(node.name, kNameCells + 1);
  const size_t shown = nameBytes < kNameCells ? nameBytes : kNameCells;
  // A cut before a UTF-8 continuation byte may move back to a character's
  // start: the general way decides.
  if (nameBytes > kNameCells &&
      (static_cast<unsigned char>(node.name[kNameCells]) & 0xC0) == 0x80) {
    return false;
  }
  std::memset(row, ' ', kRowBytes - 1);
  if (!CopyNameCells(node.name, shown, row + 2)) return false;
  PutCount(row + 27, node.fileSize);
  PutCount(row + 38, node.storedSize);
  PutTypeCells(row + 49, node.compressionType);
  PutCount(row + 60, node.refCount);
  row[kRowBytes - 1] = '\n';
  return true;
}

// Any other row, by the general line building: `row` has room for
// kMaxRowBytes. Returns its length.
size_t FormatGeneralRow(const AttachmentNode& node, char* row) {
  char line[kAttachmentLine];
  char text[kTextField];
  // As ShownText shows it, without a string for each of millions of rows.
  char name[kAttachmentNameMax + 1];
  CopyBounded(name, node.name, sizeof(name));
  ReplaceControlBytes(name);
  lfmtClearBufferlocal(line, kAttachmentLine);
  lfmtWriteAtPoslocal(line, kAttachmentLine, name, 2, 25, 0, LFMT_LEFT);
  FormatCountForField(node.fileSize, 10, text);
  lfmtWriteAtPoslocal(line, kAttachmentLine, text, 27, 10, 0, LFMT_RIGHT);
  FormatCountForField(node.storedSize, 10, text);
  lfmtWriteAtPoslocal(line, kAttachmentLine, text, 38, 10, 0, LFMT_RIGHT);
  FormatCompressionType(text, node.compressionType);
  lfmtWriteAtPoslocal(line, kAttachmentLine, text, 49, 10, 0, LFMT_CENTER);
  FormatCountForField(node.refCount, 10, text);
  lfmtWriteAtPoslocal(line, kAttachmentLine, text, 60, 10, 1, LFMT_RIGHT);
  const size_t length = strnlen(line, kAttachmentLine - 1);
  std::memcpy(row, line, length);
  row[length] = '\n';
  return length + 1;
}

}  // namespace

size_t FormatAttachmentRow(const AttachmentNode& node, char* row) {
  return FormatPlainRow(node, row) ? kRowBytes : FormatGeneralRow(node, row);
}

void PrintAttachmentRow(const AttachmentNode& node) {
  char row[kMaxRowBytes + 1];
  const size_t length = FormatAttachmentRow(node, row);
  row[length] = '\0';
  MessageText(row, length);
}

// The console shows lines as they come and a report file may be read while
// the run goes on, so only a report file's rows wait, and not beyond the
// table.
AttachmentRows::AttachmentRows() : buffered_(RedirectFD != nullptr) {}

AttachmentRows::~AttachmentRows() { Flush(); }

void AttachmentRows::Print(const AttachmentNode& node) {
  if (!buffered_) {
    PrintAttachmentRow(node);
    return;
  }
  if (kBufferBytes - used_ < kMaxRowBytes) Flush();
  used_ += FormatAttachmentRow(node, buffer_ + used_);
}

void AttachmentRows::Flush() {
  if (used_ == 0) return;
  MessageText(buffer_, used_);
  used_ = 0;
}

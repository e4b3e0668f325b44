/*
 * Writes a RowBinary string as a LEB128 length (seven bits a byte, high bit set while more follow)
 * and its bytes, and reads one back, refusing a length over ten bytes or longer than the response.
 */
#include "core/clickhouse/row_binary.h"

namespace {

constexpr int kLengthBytesMax = 10;

}  // namespace

void AppendString(std::vector<char>* out, const char* bytes, size_t size) {
  uint64_t length = size;
  // For example, 300 is written as 0xAC then 0x02; zero still writes one byte.
  do {
    char byte = static_cast<char>(length & 0x7f);
    length >>= 7;
    if (length != 0) byte = static_cast<char>(byte | 0x80);
    out->push_back(byte);
  } while (length != 0);
  out->insert(out->end(), bytes, bytes + size);
}

bool RowBinaryReader::ReadString(const char** bytes, size_t* size) {
  uint64_t length = 0;
  for (int i = 0;; ++i) {
    if (at_ == end_ || i == kLengthBytesMax) return false;
    const auto byte = static_cast<unsigned char>(*at_++);
    length |= static_cast<uint64_t>(byte & 0x7f) << (7 * i);
    if ((byte & 0x80) == 0) break;
  }
  if (length > static_cast<uint64_t>(end_ - at_)) return false;
  *bytes = at_;
  *size = static_cast<size_t>(length);
  at_ += length;
  return true;
}

// ClickHouse's RowBinary format: integers little-endian at their width,
// strings as a LEB128 length and their bytes, so any name travels exactly.
#ifndef XAROEST_CORE_CLICKHOUSE_ROW_BINARY_H_
#define XAROEST_CORE_CLICKHOUSE_ROW_BINARY_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Integers are written as this machine holds them: it is little-endian,
// as the format is.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

template <typename Integer>
void AppendInteger(std::vector<char>* out, Integer value) {
  const size_t at = out->size();
  out->resize(at + sizeof(value));
  std::memcpy(out->data() + at, &value, sizeof(value));
}

void AppendString(std::vector<char>* out, const char* bytes, size_t size);

// Reads the fields of rows from a complete response, in order.
class RowBinaryReader {
 public:
  RowBinaryReader(const char* bytes, size_t size) : at_(bytes), end_(bytes + size) {}

  template <typename Integer>
  bool Read(Integer* value) {
    if (static_cast<size_t>(end_ - at_) < sizeof(*value)) return false;
    std::memcpy(value, at_, sizeof(*value));
    at_ += sizeof(*value);
    return true;
  }
  // The string's bytes stay in the response.
  bool ReadString(const char** bytes, size_t* size);

  bool AtEnd() const { return at_ == end_; }
  size_t Remaining() const { return static_cast<size_t>(end_ - at_); }

 private:
  const char* at_;
  const char* end_;
};

#endif  // XAROEST_CORE_CLICKHOUSE_ROW_BINARY_H_

// RowBinary rows kept in a file (a response of any length, received whole
// before its first row is used) and read back a block at a time.
#ifndef XAROEST_CORE_CLICKHOUSE_ROW_FILE_H_
#define XAROEST_CORE_CLICKHOUSE_ROW_FILE_H_

#include <cstddef>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/clickhouse/row_binary.h"

class RowFile {
 public:
  // Reads `file` from where it stands; does not close it.
  explicit RowFile(FILE* file) : file_(file), block_(kBlock) {}

  // Reads the next row with `read`, which returns false when the bytes end
  // inside the row (it is then given the row again with more bytes). False
  // at the file's end, or at a row cut by it.
  bool Next(const std::function<bool(RowBinaryReader*)>& read);

 private:
  bool ReadMore();

  static constexpr size_t kBlock = 1 << 20;
  FILE* file_;
  std::vector<char> block_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool atEnd_ = false;
};

#endif  // XAROEST_CORE_CLICKHOUSE_ROW_FILE_H_

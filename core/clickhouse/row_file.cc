#include "core/clickhouse/row_file.h"

#include <cstring>

bool RowFile::Next(const std::function<bool(RowBinaryReader*)>& read) {
  for (;;) {
    if (end_ > begin_) {
      RowBinaryReader reader(block_.data() + begin_, end_ - begin_);
      if (read(&reader)) {
        begin_ = end_ - reader.Remaining();
        return true;
      }
    }
    if (!ReadMore()) return false;
  }
}

// Moves what is left of the block to its front and fills the rest; a row
// larger than the block makes the block larger.
bool RowFile::ReadMore() {
  if (atEnd_) return false;
  std::memmove(block_.data(), block_.data() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  if (end_ == block_.size()) block_.resize(block_.size() * 2);
  const size_t read = std::fread(block_.data() + end_, 1, block_.size() - end_, file_);
  end_ += read;
  if (read == 0) atEnd_ = true;
  return read != 0;
}

// The rows of the attachment tables (-v). A large run prints tens of
// millions of them, so a row is put together cell by cell and rows reach a
// report file a buffer at a time.
#ifndef XAROEST_CORE_REPORT_ATTACHMENT_ROWS_H_
#define XAROEST_CORE_REPORT_ATTACHMENT_ROWS_H_

#include <cstddef>

#include "core/stats/stats.h"

// The longest row, its line end included.
inline constexpr int kAttachmentLine = 80;
inline constexpr size_t kMaxRowBytes = kAttachmentLine;

// Writes one attachment's row, its line end included, at `row`, which has
// room for kMaxRowBytes; returns its length. Not terminated.
size_t FormatAttachmentRow(const AttachmentNode& node, char* row);

// One attachment's row, written at once.
void PrintAttachmentRow(const AttachmentNode& node);

// Rows of one table, in the order given. Rows for a report file wait in the
// buffer until it is full, Flush is called or the rows end; rows for the
// console go out one by one, as every other line does.
class AttachmentRows {
 public:
  AttachmentRows();
  ~AttachmentRows();
  AttachmentRows(const AttachmentRows&) = delete;
  AttachmentRows& operator=(const AttachmentRows&) = delete;

  void Print(const AttachmentNode& node);
  // Writes the rows waiting, before anything else is printed.
  void Flush();

 private:
  static constexpr size_t kBufferBytes = 64 * 1024;
  bool buffered_;
  size_t used_ = 0;
  char buffer_[kBufferBytes];
};

#endif  // XAROEST_CORE_REPORT_ATTACHMENT_ROWS_H_

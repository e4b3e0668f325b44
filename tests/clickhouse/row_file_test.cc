// Rows kept in a file and read back a block at a time: rows cut by a
// block's end, a row larger than a block, and a file cut inside a row.
#include "core/clickhouse/row_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Row {
  uint64_t number;
  std::string text;
};

bool ReadRow(RowBinaryReader* reader, Row* row) {
  const char* bytes = nullptr;
  size_t size = 0;
  if (!reader->Read(&row->number) || !reader->ReadString(&bytes, &size)) return false;
  row->text.assign(bytes, size);
  return true;
}

// Rows of every length from 0 to 300 bytes, then one of 3 MiB, then more:
// several megabytes, so that rows straddle every block boundary.
std::vector<Row> ManyRows() {
  std::vector<Row> rows;
  for (uint64_t i = 0; i < 40000; ++i) {
    rows.push_back({i, std::string(i % 301, static_cast<char>('a' + i % 26))});
    if (i == 20000) rows.push_back({~uint64_t{0}, std::string(3 << 20, 'L')});
  }
  return rows;
}

FILE* FileOf(const std::vector<Row>& rows, size_t cutBytes = 0) {
  std::vector<char> bytes;
  for (const Row& row : rows) {
    AppendInteger(&bytes, row.number);
    AppendString(&bytes, row.text.data(), row.text.size());
  }
  FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size() - cutBytes, file);
  std::rewind(file);
  return file;
}

TEST(RowFileTest, EveryRowReadBackWholeAcrossBlocks) {
  const std::vector<Row> rows = ManyRows();
  FILE* file = FileOf(rows);
  RowFile reader(file);
  Row row;
  size_t read = 0;
  while (reader.Next([&row](RowBinaryReader* r) { return ReadRow(r, &row); })) {
    ASSERT_LT(read, rows.size());
    ASSERT_EQ(row.number, rows[read].number) << read;
    ASSERT_EQ(row.text, rows[read].text) << read;
    ++read;
  }
  EXPECT_EQ(read, rows.size());
  std::fclose(file);
}

// A file that ends inside its last row gives every whole row and then
// ends: the cut row is never taken for one.
TEST(RowFileTest, FileCutInsideARowEndsBeforeIt) {
  const std::vector<Row> rows = ManyRows();
  FILE* file = FileOf(rows, 5);
  RowFile reader(file);
  Row row;
  size_t read = 0;
  while (reader.Next([&row](RowBinaryReader* r) { return ReadRow(r, &row); })) ++read;
  EXPECT_EQ(read, rows.size() - 1);
  std::fclose(file);
}

TEST(RowFileTest, EmptyFileHasNoRow) {
  FILE* file = std::tmpfile();
  RowFile reader(file);
  EXPECT_FALSE(reader.Next([](RowBinaryReader*) { return true; }));
  std::fclose(file);
}

}  // namespace

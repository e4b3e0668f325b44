/*
 * Each attachment passed to Add is counted into block_ and buckets_ by AddEntryToFile, which also
 * writes its ATTMT line; BeginDatabase writes the DBASE line, and Settle copies the accumulated
 * totals into the run's figures.
 */
#include "core/capture/capture_store.h"

#include "core/capture/capture_writer.h"

void CaptureStore::BeginDatabase(const DatabaseStart& database) {
  WriteDatabaseRecord(database.path, static_cast<uint32_t>(database.sizeKB),
                      database.analyzed);
}

STATUS CaptureStore::Add(const AttachmentEntry& entry, bool) {
  return AddEntryToFile(&block_, &entry, &buckets_);
}

void CaptureStore::EndDatabase(const ListHeader&) {}

STATUS CaptureStore::Settle(RunWideFigures* figures) {
  figures->attachments = block_.numFiles;
  for (int i = 0; i < kCompressionTypes; ++i) {
    figures->compression[i] = block_.perCompression[i];
  }
  figures->counted = block_.numCounted;
  figures->storedKB = block_.storedKB;
  // Distinct equals counted, because AddEntryToFile adds each counted entry's size to both
  // storedKB and uniqueStoredKB.
  figures->distinct = block_.numCounted;
  figures->distinctKB = block_.uniqueStoredKB;
  figures->buckets = buckets_;
  return NOERROR;
}

void CaptureStore::Visit(const NodeVisitor&) {}

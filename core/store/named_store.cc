#include "core/store/named_store.h"

#include "core/stats/attachment_tree.h"

NamedStore::NamedStore(bool sampling)
    : coverage_(sampling ? std::make_unique<SampleCoverage>() : nullptr) {}

NamedStore::~NamedStore() { bt_destroy(&block_); }

STATUS NamedStore::Fail(STATUS status) {
  if (failure_.status == NOERROR) failure_.status = status;
  return failure_.status;
}

void NamedStore::BeginDatabase(const DatabaseStart&) {}

STATUS NamedStore::Add(const AttachmentEntry& entry) {
  if (failure_.status != NOERROR) return failure_.status;
  if (coverage_ && entry.storedSize >= XAROMinimum && !coverage_->Add(entry)) {
    return Fail(ERR_NO_MEMORY);
  }
  const STATUS status = AddEntry(&block_, &entry, &buckets_);
  return status == NOERROR ? NOERROR : Fail(status);
}

void NamedStore::EndDatabase(const ListHeader& database) {
  if (coverage_) coverage_->Close(database);
}

STATUS NamedStore::Settle(RunWideFigures* figures) {
  if (failure_.status != NOERROR) return failure_.status;
  figures->attachments = block_.numFiles;
  for (int i = 0; i < kCompressionTypes; ++i) {
    figures->compression[i] = block_.perCompression[i];
  }
  figures->counted = block_.numCounted;
  figures->storedKB = block_.storedKB;
  figures->distinct = block_.numCounted - block_.numDups;
  figures->distinctKB = block_.uniqueStoredKB;
  figures->buckets = buckets_;
  if (coverage_) coverage_->TablesInto(&figures->sample);
  return NOERROR;
}

void NamedStore::Visit(const NodeVisitor& visit) {
  bt_inorder(&block_, WalkScope::kEvery, visit);
}

/*
 * Forwards every RunWideStore call to two owned stores, first and then second. Statuses report the
 * first's failure ahead of the second's. Figures and visits come from the first only, and facts
 * come from the first unless its run id is empty.
 */
#include "core/store/fan_out_store.h"

#include <utility>

FanOutStore::FanOutStore(std::unique_ptr<RunWideStore> first,
                         std::unique_ptr<RunWideStore> second)
    : first_(std::move(first)), second_(std::move(second)) {}

void FanOutStore::BeginSource(const char* file) {
  first_->BeginSource(file);
  second_->BeginSource(file);
}

void FanOutStore::ReadingUsesSecondCore(bool uses) {
  first_->ReadingUsesSecondCore(uses);
  second_->ReadingUsesSecondCore(uses);
}

void FanOutStore::BeginDatabase(const DatabaseStart& database) {
  first_->BeginDatabase(database);
  second_->BeginDatabase(database);
}

// Both stores get the entry even when the first fails; a first ERR_NO_MEMORY with a second NOERROR
// returns ERR_NO_MEMORY.
STATUS FanOutStore::Add(const AttachmentEntry& entry, bool firstInDatabase) {
  const STATUS first = first_->Add(entry, firstInDatabase);
  const STATUS second = second_->Add(entry, firstInDatabase);
  return first != NOERROR ? first : second;
}

STATUS FanOutStore::AddFingerprinted(const AttachmentEntry& entry, const HashedAttachment& hashed,
                                     bool firstInDatabase) {
  const STATUS first = first_->AddFingerprinted(entry, hashed, firstInDatabase);
  const STATUS second = second_->AddFingerprinted(entry, hashed, firstInDatabase);
  return first != NOERROR ? first : second;
}

void FanOutStore::EndDatabase(const ListHeader& database) {
  first_->EndDatabase(database);
  second_->EndDatabase(database);
}

// Both settle, so that neither is left with work unfinished; the second's
// figures are its own business.
STATUS FanOutStore::Settle(RunWideFigures* figures) {
  RunWideFigures ignored;
  const STATUS first = first_->Settle(figures);
  const STATUS second = second_->Settle(&ignored);
  return first != NOERROR ? first : second;
}

// The second store is never walked.
void FanOutStore::Visit(const NodeVisitor& visit) { first_->Visit(visit); }

// The second's failure is reported only while the first has none.
const StoreFailure& FanOutStore::Failure() const {
  return first_->Failure().status != NOERROR ? first_->Failure()
                                             : second_->Failure();
}

StoreFacts FanOutStore::Facts() const {
  StoreFacts facts = first_->Facts();
  // An empty run id in the first's facts makes the second's facts stand in whole.
  return facts.runId.empty() ? second_->Facts() : facts;
}

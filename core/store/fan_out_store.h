// A run that feeds two stores at once, for example a capturing run that
// also streams its attachments to a server: every call reaches both, the
// figures and the walk are the first one's, and either one's failure is the
// run's.
#ifndef XAROEST_CORE_STORE_FAN_OUT_STORE_H_
#define XAROEST_CORE_STORE_FAN_OUT_STORE_H_

#include <memory>

#include "core/store/run_wide_store.h"

class FanOutStore : public RunWideStore {
 public:
  FanOutStore(std::unique_ptr<RunWideStore> first,
              std::unique_ptr<RunWideStore> second);

  void BeginSource(const char* file) override;
  void ReadingUsesSecondCore(bool uses) override;
  void BeginDatabase(const DatabaseStart& database) override;
  STATUS Add(const AttachmentEntry& entry, bool firstInDatabase) override;
  STATUS AddFingerprinted(const AttachmentEntry& entry, const HashedAttachment& hashed,
                          bool firstInDatabase) override;
  void EndDatabase(const ListHeader& database) override;
  STATUS Settle(RunWideFigures* figures) override;
  void Visit(const NodeVisitor& visit) override;
  const StoreFailure& Failure() const override;
  StoreFacts Facts() const override;

 private:
  std::unique_ptr<RunWideStore> first_;
  std::unique_ptr<RunWideStore> second_;
};

#endif  // XAROEST_CORE_STORE_FAN_OUT_STORE_H_

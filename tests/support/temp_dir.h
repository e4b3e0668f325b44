// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
#ifndef XAROEST_TESTS_SUPPORT_TEMP_DIR_H_
#define XAROEST_TESTS_SUPPORT_TEMP_DIR_H_

#include <string>

namespace xaroest_test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace xaroest_test

#endif  // XAROEST_TESTS_SUPPORT_TEMP_DIR_H_

// Fuzz target for the command line: the input, split at line ends, is the
// argument list of one whole run (XAROEstMain), which opens the files its
// options name and runs whichever mode they select. It runs in the
// scratch directory with its small capture files, lists and databases;
// inputs holding a '/' are passed over, so every name stays inside it, and
// the files a run creates (report and capture files) are removed before
// the next input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/run/run_driver.h"
#include "core/output/run_globals.h"
#include "fuzz/fuzz_support.h"

namespace {

// Enough for every option with its argument, and then some.
constexpr size_t kMaxArguments = 32;

std::vector<std::string> SplitArguments(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments = {"xaroest"};
  std::string current;
  for (size_t i = 0; i < size && arguments.size() < kMaxArguments; ++i) {
    if (data[i] == '\n') {
      arguments.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  if (!current.empty() && arguments.size() < kMaxArguments) {
    arguments.push_back(current);
  }
  return arguments;
}

bool HoldsSlash(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '/') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (HoldsSlash(data, size)) return 0;
  xaroest_fuzz::ScratchDirectory();
  xaroest_fuzz::RestoreScratchFiles();
  xaroest_fuzz::StartInput();

  std::vector<std::string> arguments = SplitArguments(data, size);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  XAROEstMain(static_cast<int>(arguments.size()), argv.data());

  xaroest_fuzz::Require(RedirectFD == nullptr && DatafileFD == nullptr &&
                            InputFileFD == nullptr && IndirectFileFD == nullptr,
                        "a stream was left open at the end of the run");
  return 0;
}

/*
 * Starts the add-in SDK, stopping on failure, and ends it with the status AddInMain returns.
 */
#include "entry/xaroest.h"
#include "platform/kavel_runtime.h"

STATUS KavelMain(int argc, char** argv) {
  STATUS status = AddInSDKInit(argc, argv);
  if (status != NOERROR) return status;
  HMODULE module = 0;
  KavelInitModule(&module, nullptr, nullptr);
  return AddInSDKTerm(AddInMain(module, argc, argv));
}

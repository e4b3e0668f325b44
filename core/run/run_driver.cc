#include "core/run/run_driver.h"

#include <cstdio>
#include <cstring>

#include "core/capture/capture_writer.h"
#include "core/output/console_output.h"
#include "core/output/output_errors.h"
#include "core/output/run_globals.h"
#include "core/run/command_line.h"
#include "core/run/run_modes.h"
#include "core/stats/histogram.h"
#include "platform/kavel.h"

namespace {

void ApplyHistogramSetting() {
  char setting[256] = "";
  OSGetEnvironmentString("XAROEST_BUCKETS", setting, sizeof(setting) - 1);
  ApplyBucketSetting(setting);
}

void CloseStream(FILE** stream) {
  if (*stream == nullptr) return;
  std::fclose(*stream);
  *stream = nullptr;
}

STATUS CloseRun(STATUS status) {
  CloseStream(&InputFileFD);
  CloseStream(&IndirectFileFD);
  if (!CloseOutputFile(&RedirectFD, filenameAbs) && status == NOERROR) {
    status = ERR_FILE_ACCESS;
  }
  if (!CloseOutputFile(&DatafileFD, datafileAbs) && status == NOERROR) {
    status = ERR_FILE_ACCESS;
  }
  PrintFooter();
  if (status == NOERROR && OutputWriteFailed()) status = ERR_FILE_ACCESS;
  return status;
}

}  // namespace

STATUS XAROEstMain(int argc, char** argv) {
  ScanRequest request{};
  CommandLine line{};

  ApplyHistogramSetting();
  verboseflag = 1;

  if (argc <= 1) OSGetDataDirectory(request.dbPath);
  CommandLineEnd end = ReadCommandLine(argc, argv, &request, &line);
  if (end == CommandLineEnd::kAtClosing) return CloseRun(line.status);

  STATUS status = line.status;
  bool reachedFooter = end == CommandLineEnd::kAtFooter;
  if (!reachedFooter) {
    PrintHeader();
    if (IndirectFileFD != nullptr) {
      status = RunDatabaseList(&request);
      reachedFooter = true;
    } else if (InputFileFD != nullptr) {
      status = RunCaptureAnalysis(&request);
      reachedFooter = true;
    } else {
      reachedFooter = RunPathMode(&request, line.path, &status);
    }
  }
  if (reachedFooter && DatafileFD != nullptr) WriteFooterRecord(DSI.dbErrors);
  return CloseRun(status);
}

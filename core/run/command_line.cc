#include "core/run/command_line.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/output/console_output.h"
#include "core/output/run_globals.h"
#include "core/output/shown_text.h"
#include "core/run/capture_file.h"
#include "platform/kavel_os.h"

namespace {

constexpr uint16_t kDefaultPercent = 50;

// The name an option uses: the argument up to its first white-space
// character.
std::string FirstWord(const char* argument) {
  const char* end = argument;
  while (*end != '\0' && !std::isspace(static_cast<unsigned char>(*end))) ++end;
  return std::string(argument, end);
}

STATUS OpenStatusFromErrno() {
  return errno == ENOENT ? ERR_FILE_NOT_FOUND : ERR_FILE_ACCESS;
}

void ReplaceStream(FILE** stream, FILE* opened) {
  // The earlier file of a repeated option is left as it was opened.
  if (*stream != nullptr) std::fclose(*stream);
  *stream = opened;
}

// Copies the option's name into `filename` and builds `target` from it.
// A name that does not fit the field is refused, never cut.
STATUS BuildFileName(const std::string& name, char* target) {
  target[0] = '\0';
  if (name.size() >= static_cast<size_t>(kFileNameField)) {
    filename[0] = '\0';
    return ERR_PATH_TOO_LONG;
  }
  std::memcpy(filename, name.c_str(), name.size() + 1);
  return OSPathNetConstruct(nullptr, nullptr, filename, target, kFileNameField);
}

FILE* OpenBuilt(STATUS built, const char* target, const char* mode) {
  if (built == ERR_PATH_TOO_LONG) return nullptr;
  FILE* stream = std::fopen(target, mode);
  return stream;
}

// -a and -i: a file that cannot be opened ends the run.
bool OpenInputOption(const char* argument, char* target, const char* mode,
                     FILE** stream, CommandLine* line) {
  std::string name = FirstWord(argument);
  line->status = BuildFileName(name, target);
  FILE* opened = OpenBuilt(line->status, target, mode);
  if (opened == nullptr) {
    if (line->status == NOERROR) line->status = OpenStatusFromErrno();
    std::printf("Unable to open file %s\n",
                ShownText(line->status == ERR_PATH_TOO_LONG ? name.c_str()
                                                            : target)
                    .c_str());
    return false;
  }
  ReplaceStream(stream, opened);
  return true;
}

// -o: a report file that cannot be opened leaves the report on the console.
void OpenReportOption(const char* argument, CommandLine* line) {
  std::string name = FirstWord(argument);
  STATUS built = BuildFileName(name, filenameAbs);
  // A refused report name leaves the report on the console; it does not
  // make the run fail.
  if (built != ERR_PATH_TOO_LONG) line->status = built;
  FILE* opened = OpenBuilt(built, filenameAbs, "w");
  if (opened == nullptr) {
    std::printf("Unable to open file %s\n", ShownText(name.c_str()).c_str());
    return;
  }
  ReplaceStream(&RedirectFD, opened);
  reportFileOpened = true;
}

void OpenCaptureOption() {
  if (DatafileFD != nullptr) {
    std::fclose(DatafileFD);
    DatafileFD = nullptr;
  }
  if (!OpenCaptureFile()) std::printf("Unable to open file %s\n", ShownText(datafileAbs).c_str());
}

uint16_t ParsePercent(const char* text) {
  uint16_t value = static_cast<uint16_t>(std::strtol(text, nullptr, 10));
  return (value == 0 || value > 100) ? kDefaultPercent : value;
}

}  // namespace

CommandLineEnd ReadCommandLine(int argc, char** argv, ScanRequest* request,
                               CommandLine* line) {
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (argument[0] != '-') {
      CopyBounded(line->path, argument, sizeof(line->path));
      continue;
    }
    bool hasNext = i + 1 < argc;
    switch (argument[1]) {
      case 'a':
      case 'A':
        if (!hasNext) break;
        ++i;
        if (std::strstr(FirstWord(argv[i]).c_str(), ".ind") != nullptr) {
          request->flags |= kFlagCaptureList;
        }
        if (!OpenInputOption(argv[i], inputfileAbs,
                             (request->flags & kFlagCaptureList) ? "r" : "rb",
                             &InputFileFD, line)) {
          return CommandLineEnd::kAtClosing;
        }
        break;
      case 'c':
      case 'C':
        OpenCaptureOption();
        break;
      case 'h':
      case 'H':
        DisplayHelp();
        return CommandLineEnd::kAtFooter;
      case 'i':
      case 'I':
        if (!hasNext) break;
        ++i;
        if (!OpenInputOption(argv[i], indirectfileAbs, "r", &IndirectFileFD,
                             line)) {
          return CommandLineEnd::kAtClosing;
        }
        break;
      case 'o':
      case 'O':
        if (!hasNext) break;
        ++i;
        OpenReportOption(argv[i], line);
        break;
      case 'p':
      case 'P':
        request->flags |= kFlagSampling;
        request->percent = kDefaultPercent;
        if (hasNext && argv[i + 1][0] != '-') {
          request->percent = ParsePercent(argv[++i]);
        }
        std::srand(request->percent);
        break;
      case 'v':
      case 'V':
        request->flags |= kFlagVerbose;
        break;
      case 'Z':
        request->flags |= kFlagNoHistogram;
        break;
      default:
        DisplayHelp();
        return CommandLineEnd::kAtFooter;
    }
  }
  return CommandLineEnd::kRunMode;
}

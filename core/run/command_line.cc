#include "core/run/command_line.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/capture/capture_reader.h"
#include "core/output/console_output.h"
#include "core/output/input_file.h"
#include "core/output/output_errors.h"
#include "core/output/run_globals.h"
#include "core/output/run_record.h"
#include "core/output/shown_text.h"
#include "core/output/whole_setting.h"
#include "core/run/capture_file.h"
#include "core/run/report_file.h"
#include "platform/kavel_os.h"

namespace {

// The databases a sample takes follow from the percentage, so that the
// same run takes the same ones; XAROEST_SAMPLE_SEED draws another sample.
void SeedSampling(uint16_t percent) {
  const std::string setting = WholeSetting("XAROEST_SAMPLE_SEED");
  char* end = nullptr;
  const unsigned long seed = std::strtoul(setting.c_str(), &end, 10);
  const bool given = setting[0] >= '0' && setting[0] <= '9' && *end == '\0';
  std::srand(given ? static_cast<unsigned>(seed) : percent);
}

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

// -a and -i: a file that cannot be opened ends the run.
bool OpenInputOption(const char* argument, char* target, const char* mode,
                     FILE** stream, CommandLine* line) {
  std::string name = FirstWord(argument);
  line->status = BuildFileName(name, target);
  FILE* opened = line->status == ERR_PATH_TOO_LONG
                     ? nullptr
                     : OpenInputFile(target, mode);
  if (opened == nullptr) {
    const bool tooLong = line->status == ERR_PATH_TOO_LONG;
    const int error = errno;
    if (line->status == NOERROR) line->status = OpenStatusFromErrno();
    PrintUnableToOpen(tooLong ? name.c_str() : target,
                      tooLong ? "the name is too long for its field" : OpenFailureReason(error));
    return false;
  }
  ReplaceStream(stream, opened);
  return true;
}

// -o: a report file that cannot be opened leaves the report on the console,
// and the run fails at its end.
void OpenReportOption(const char* argument, CommandLine* line) {
  std::string name = FirstWord(argument);
  STATUS built = BuildFileName(name, filenameAbs);
  if (built != ERR_PATH_TOO_LONG) line->status = built;
  if (built == ERR_PATH_TOO_LONG) {
    PrintUnableToOpen(name.c_str(), "the name is too long for its field");
    NoteRunFailure(ERR_PATH_TOO_LONG);
    return;
  }
  OpenReportFile(name);
}

// Builds an output file's path in `target`; a name too long for its field
// is refused, never cut, and the run fails at its end.
bool OutputPathBuilt(const std::string& name, char* target) {
  if (name.size() < static_cast<size_t>(kFileNameField) &&
      OSPathNetConstruct(nullptr, nullptr, name.c_str(), target, kFileNameField) == NOERROR) {
    return true;
  }
  PrintUnableToOpen(name.c_str(), "the name is too long for its field");
  NoteRunFailure(ERR_PATH_TOO_LONG);
  return false;
}

// -j: the run record's file, with the report file's rules; "-" is
// standard output, settled once the report file is known.
void OpenJsonOption(const char* argument, CommandLine* line) {
  std::string name = FirstWord(argument);
  line->jsonToStandardOutput = name == "-";
  if (line->jsonToStandardOutput) return;
  if (OutputPathBuilt(name, jsonfileAbs)) OpenJsonFile(name);
}

// --html: the page's file, with the run record's rules.
void OpenHtmlOption(const char* argument) {
  std::string name = FirstWord(argument);
  if (OutputPathBuilt(name, htmlfileAbs)) OpenHtmlFile(name);
}

void OpenCaptureOption() {
  if (DatafileFD != nullptr) {
    std::fclose(DatafileFD);
    DatafileFD = nullptr;
  }
  if (!OpenCaptureFile()) {
    PrintUnableToOpen(datafileAbs, OpenFailureReason(errno));
    NoteRunFailure(ERR_FILE_ACCESS);
  }
}

// A path argument is never cut: one too long for its field fails the run
// (its start is kept for the error line).
void SetPath(const char* argument, CommandLine* line) {
  line->pathTooLong = std::strlen(argument) > kPathArgumentMax;
  CopyBoundedText(line->path, argument, sizeof(line->path));
}

// Whether `text` reads as a number: optional blanks and sign, then a digit.
bool IsNumber(const char* text) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  if (*text == '+' || *text == '-') ++text;
  return std::isdigit(static_cast<unsigned char>(*text)) != 0;
}

// A file option as the last argument is a mistake, not an option to ignore:
// it would otherwise scan the whole data directory.
CommandLineEnd MissingFileName(const char* option, CommandLine* line) {
  std::printf("Missing file name after %s\n", ShownText(option).c_str());
  line->status = ERR_INVALID_ARG;
  return CommandLineEnd::kAtFooter;
}

// The percentage as the design reads it: 0 and above 100 mean the default.
// A percentage that is not what was typed is said on the console, so that
// -p 0.5 or -p 200 never sample 50 % silently.
uint16_t ParsePercent(const char* text) {
  const long typed = std::strtol(text, nullptr, 10);
  // Kept to 16 bits, as scripts may rely on: 65537 samples 1 %, said below.
  const uint16_t value = static_cast<uint16_t>(typed);
  if (value == 0 || value > 100) {
    std::printf("xaroest: -p %s is not 1 to 100: sampling %u %%\n", ShownText(text).c_str(),
                static_cast<unsigned>(kDefaultPercent));
    return kDefaultPercent;
  }
  const bool plain = std::strspn(text, "0123456789") == std::strlen(text);
  if (!plain || typed != value) {
    std::printf("xaroest: -p %s is read as %u: sampling %u %%\n", ShownText(text).c_str(),
                static_cast<unsigned>(value), static_cast<unsigned>(value));
  }
  return value;
}

// "-p10" is -p, by the option's second character: its percentage is the
// next argument's, or the default.
void NoteAttachedPercent(const char* option, uint16_t percent) {
  if (!std::isdigit(static_cast<unsigned char>(option[2]))) return;
  std::printf("xaroest: %s is read as -p, whose percentage is the next argument: "
              "sampling %u %%\n",
              ShownText(option).c_str(), static_cast<unsigned>(percent));
}

// The first -a file: a capture, or a list of captures, by its content
// where it can be read twice, else by its name. A list under another name
// is refused: read as a capture it would give a summary of nothing.
bool OpenFirstCapture(const char* argument, ScanRequest* request, CommandLine* line) {
  if (!OpenInputOption(argument, inputfileAbs, "rb", &InputFileFD, line)) return false;
  switch (CaptureKindOf(InputFileFD, FirstWord(argument).c_str())) {
    case CaptureKind::kCapture:
      return true;
    case CaptureKind::kList:
      request->flags |= kFlagCaptureList;
      return true;
    case CaptureKind::kListMisnamed:
      break;
  }
  std::printf("xaroest: %s is not a capture file (it has no HEADR record) and looks like a "
              "capture list: name it *.ind\n",
              ShownText(FirstWord(argument).c_str()).c_str());
  line->status = ERR_INVALID_ARG;
  return false;
}

// The help, and a failed run: a typing mistake in a scheduled job must not
// pass for success. The option is named first, as typed.
CommandLineEnd UnknownOption(const char* argument, CommandLine* line) {
  std::printf("xaroest: unknown option '%s'\n", ShownText(argument).c_str());
  line->status = ERR_INVALID_ARG;
  return CommandLineEnd::kAtFooter;
}

// -j -: the record alone on standard output, for a pipe; whatever the
// console would show goes to standard error instead. Only with a report
// file, which would otherwise share standard output with the record.
bool RecordToStandardOutput(CommandLine* line) {
  if (RedirectFD == nullptr) {
    std::printf("xaroest: -j - writes the run record to standard output, where the report "
                "goes: give the report a file with -o FILE\n");
    line->status = ERR_INVALID_ARG;
    return false;
  }
  std::fflush(stdout);
  const int record = dup(STDOUT_FILENO);
  FILE* stream = record >= 0 ? fdopen(record, "w") : nullptr;
  if (stream == nullptr || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    if (stream != nullptr) std::fclose(stream);
    std::printf("xaroest: standard output cannot take the run record\n");
    line->status = ERR_FILE_ACCESS;
    return false;
  }
  JsonFD = stream;
  CopyBounded(jsonfileAbs, "standard output", kFileNameField);
  EnableRunRecord();
  return true;
}

CommandLineEnd MissingFleetRun(CommandLine* line) {
  std::printf("Missing fleet run name after --fleet\n");
  line->status = ERR_INVALID_ARG;
  return CommandLineEnd::kAtFooter;
}

// A fleet run is read from its server alone: any other input would be
// left out of its figures without a word.
CommandLineEnd RefuseFleetWithOtherInputs(uint16_t flags, bool otherInputs,
                                          CommandLine* line) {
  if (!otherInputs && DatafileFD == nullptr && (flags & kFlagVerbose) == 0) {
    return CommandLineEnd::kRunMode;
  }
  std::printf("xaroest: --fleet reads a fleet run from its ClickHouse server alone: it takes no "
              "path, -i, -a, -c or -v\n");
  line->status = ERR_INVALID_ARG;
  return CommandLineEnd::kAtClosing;
}

// Arguments that are neither options nor their values, with their places.
using Placed = std::vector<std::pair<int, std::string>>;

// With -a, every argument that is not an option is a capture too, in the
// order given; without, more than one path is refused.
CommandLineEnd SettleInputs(const Placed& positional, const Placed& captures,
                            CommandLine* line) {
  if (!captures.empty()) {
    Placed all = captures;
    all.insert(all.end(), positional.begin(), positional.end());
    std::sort(all.begin(), all.end());
    for (const auto& [at, name] : all) line->captures.push_back(name);
    line->path[0] = '\0';
    line->pathTooLong = false;
    return CommandLineEnd::kRunMode;
  }
  if (positional.size() <= 1 || IndirectFileFD != nullptr) return CommandLineEnd::kRunMode;
  std::string named;
  for (const auto& [at, name] : positional) named += (named.empty() ? "" : ", ") + name;
  std::printf("xaroest: %zu paths given (%s): one run scans one path; to scan several, list "
              "them one per line in a file and give it with -i FILE\n",
              positional.size(), ShownText(named.c_str()).c_str());
  line->status = ERR_INVALID_ARG;
  return CommandLineEnd::kAtClosing;
}

// Reads every argument; the help is shown by the caller, once the report
// file is settled.
CommandLineEnd ReadArguments(int argc, char** argv, ScanRequest* request,
                             CommandLine* line) {
  Placed positional;
  Placed captures;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (argument[0] != '-') {
      SetPath(argument, line);
      positional.push_back({i, argument});
      continue;
    }
    bool hasNext = i + 1 < argc;
    if (std::strcmp(argument, "--html") == 0) {
      if (!hasNext) return MissingFileName(argument, line);
      OpenHtmlOption(argv[++i]);
      continue;
    }
    if (std::strcmp(argument, "--fleet") == 0) {
      if (!hasNext) return MissingFleetRun(line);
      line->fleetRun = argv[++i];
      continue;
    }
    // Long options are whole words; any other is unknown, and said to be.
    if (argument[1] == '-') {
      line->fullHelp = std::strcmp(argument, "--help") == 0;
      line->version = std::strcmp(argument, "--version") == 0;
      if (!line->fullHelp && !line->version) return UnknownOption(argument, line);
      return CommandLineEnd::kAtFooter;
    }
    switch (argument[1]) {
      case 'a':
      case 'A':
        if (!hasNext) return MissingFileName(argument, line);
        ++i;
        // A later -a adds its capture; it replaced the earlier one once,
        // which dropped a capture from the figures without a word.
        if (captures.empty() && !OpenFirstCapture(argv[i], request, line)) {
          return CommandLineEnd::kAtClosing;
        }
        captures.push_back({i, FirstWord(argv[i])});
        break;
      case 'c':
      case 'C':
        OpenCaptureOption();
        break;
      case 'h':
      case 'H':
        return CommandLineEnd::kAtFooter;
      case 'i':
      case 'I':
        if (!hasNext) return MissingFileName(argument, line);
        ++i;
        if (!OpenInputOption(argv[i], indirectfileAbs, "r", &IndirectFileFD,
                             line)) {
          return CommandLineEnd::kAtClosing;
        }
        break;
      case 'o':
      case 'O':
        if (!hasNext) return MissingFileName(argument, line);
        ++i;
        OpenReportOption(argv[i], line);
        break;
      case 'j':
      case 'J':
        if (!hasNext) return MissingFileName(argument, line);
        ++i;
        OpenJsonOption(argv[i], line);
        break;
      case 'p':
      case 'P':
        request->flags |= kFlagSampling;
        request->percent = kDefaultPercent;
        // An argument that is no number (a path) is left for what it is.
        if (hasNext && argv[i + 1][0] != '-' && IsNumber(argv[i + 1])) {
          request->percent = ParsePercent(argv[++i]);
        }
        NoteAttachedPercent(argument, request->percent);
        SeedSampling(request->percent);
        break;
      case 'v':
      case 'V':
        request->flags |= kFlagVerbose;
        break;
      case 'Z':
        request->flags |= kFlagNoHistogram;
        break;
      case 'q':
      case 'Q':
        SetQuiet(true);
        break;
      default:
        return UnknownOption(argument, line);
    }
  }
  if (!line->fleetRun.empty()) {
    return RefuseFleetWithOtherInputs(
        request->flags,
        !positional.empty() || !captures.empty() || IndirectFileFD != nullptr, line);
  }
  return SettleInputs(positional, captures, line);
}

}  // namespace

CommandLineEnd ReadCommandLine(int argc, char** argv, ScanRequest* request,
                               CommandLine* line) {
  CommandLineEnd end = ReadArguments(argc, argv, request, line);
  if (end == CommandLineEnd::kAtClosing) {
    AbandonReportFile();
  } else {
    SettleReportFile(request->flags);
    if (line->jsonToStandardOutput && end == CommandLineEnd::kRunMode &&
        !RecordToStandardOutput(line)) {
      return CommandLineEnd::kAtClosing;
    }
    if (end == CommandLineEnd::kAtFooter) {
      if (line->version) {
        DisplayVersion();
      } else if (line->fullHelp) {
        DisplayFullHelp();
      } else {
        DisplayHelp();
      }
    }
  }
  return end;
}


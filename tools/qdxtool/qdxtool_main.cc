// qdxtool: builds database files from manifests, generates synthetic server
// data directories, and prints databases as manifests.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/kavel_runtime.h"
#include "tools/qdxtool/data_directory_generator.h"
#include "tools/qdxtool/database_dump.h"
#include "tools/qdxtool/manifest.h"
#include "tools/qdxtool/manifest_tokens.h"
#include "tools/qdxtool/output_files.h"
#include "tools/qdxtool/qdx_writer.h"

namespace qdxtool {
namespace {

// Work that fails exits 1 through Fail, and a bad command line exits 2 through Usage; success is
// 0.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "usage: qdxtool build MANIFEST OUT\n"
    "         OUT is the database file, or the directory when the manifest\n"
    "         has database lines; MANIFEST - reads standard input\n"
    "       qdxtool generate --out DIR [--seed N] [--databases N]\n"
    "         [--attachments N] [--dup-share F] [--spread S] [--structure S]\n"
    "         [--manifest FILE]\n"
    "         --seed N          generator seed (default 1)\n"
    "         --databases N     databases to make (default 20)\n"
    "         --attachments N   attached files in data documents (default 2000)\n"
    "         --dup-share F     share of attachments that repeat a file (default 0.2)\n"
    "         --spread S        how repeats mailed to many spread: even (default)\n"
    "                           or heavy-tail (a few files to thousands of\n"
    "                           mailboxes, most to one or two)\n"
    "         --structure S     mixed (default), small-shared (mailed files\n"
    "                           small, private ones large), large-shared (a few\n"
    "                           large files mailed to many), giant-databases (a\n"
    "                           few databases hold half of the attachments),\n"
    "                           inside-only (repeats only inside a database),\n"
    "                           one-everywhere (every database holds the same\n"
    "                           one file), one-giant (one database holds 99 %)\n"
    "         --manifest FILE   also write the manifest of everything made\n"
    "       qdxtool dump FILE.qdx\n"
    "       qdxtool -h | --help | help\n";

// An empty problem prints only the usage text, which is what main does when no command is given.
int Usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "qdxtool: %s\n", problem.c_str());
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

int Fail(const std::string& reason) {
  std::fprintf(stderr, "qdxtool: %s\n", reason.c_str());
  return kExitFailure;
}

// "-" reads standard input to its end. A file is read in chunks and appended to *text, which is
// not cleared first, and a read error is caught by ferror after the loop.
bool ReadInput(const std::string& path, std::string* text) {
  if (path == "-") {
    text->assign(std::istreambuf_iterator<char>(std::cin),
                 std::istreambuf_iterator<char>());
    return true;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
    text->append(buffer, n);
  }
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Plain files are written before databases, and the first failure stops the run, leaving files
// already written in place. Any error on a database line, including one from creating its parent
// directories, is prefixed with the database's manifest path.
bool BuildDirectory(const Manifest& manifest, const std::string& out,
                    std::string* error) {
  if (!PrepareEmptyDirectory(out, error)) return false;
  std::string full;
  for (const PlainFileEntry& file : manifest.plainFiles) {
    if (!MakeParentDirectories(out, file.path, &full, error) ||
        !WriteTextFile(full, file.content, error)) {
      return false;
    }
  }
  for (const DatabaseEntry& db : manifest.databases) {
    if (!MakeParentDirectories(out, db.path, &full, error) ||
        !WriteDatabase(db.model, full, error)) {
      *error = db.path + ": " + *error;
      return false;
    }
  }
  return true;
}

int Build(const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage("build takes MANIFEST and OUT");
  std::string text;
  if (!ReadInput(args[0], &text)) return Fail(args[0] + ": cannot be read");
  Manifest manifest;
  std::string error;
  if (!ParseManifest(text, &manifest, &error)) {
    return Fail(args[0] + ": " + error);
  }
  // When the manifest does not describe a directory, databases[0] is used, so this relies on
  // ParseManifest having produced at least one database in that case.
  bool ok = manifest.describesDirectory
                ? BuildDirectory(manifest, args[1], &error)
                : WriteDatabase(manifest.databases[0].model, args[1], &error);
  return ok ? 0 : Fail(error);
}

// Thin wrapper over ParseNumber with a per-option upper bound.
bool NumberOption(const std::string& text, uint64_t max, uint64_t* out) {
  return ParseNumber(text, max, out);
}

// The whole text must be consumed and the value must lie in [0, 1]: "0.2" is accepted, while
// "0.2x", "1.5" and "" are rejected. Writing the test as a negated range also rejects NaN, since
// every comparison with NaN is false.
bool ShareOption(const std::string& text, double* out) {
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(value >= 0.0 && value <= 1.0)) {
    return false;
  }
  *out = value;
  return true;
}

// Reads --name VALUE pairs into the options; a problem text when one is
// wrong.
std::string ReadGeneratorOptions(const std::vector<std::string>& args,
                                 GeneratorOptions* o) {
  // Arguments are taken in name/value pairs, and a trailing name without a value is reported. A
  // repeated option overwrites its earlier value.
  for (size_t i = 0; i < args.size(); i += 2) {
    const std::string& name = args[i];
    if (i + 1 >= args.size()) return name + " needs a value";
    const std::string& value = args[i + 1];
    uint64_t n = 0;
    bool ok = true;
    if (name == "--out") {
      o->outDirectory = value;
    } else if (name == "--manifest") {
      o->manifestPath = value;
    } else if (name == "--seed") {
      ok = NumberOption(value, UINT64_MAX, &o->seed);
    } else if (name == "--databases") {
      // The bound of 1000000 keeps the cast to uint32_t exact. n is stored even when it is
      // rejected, but the error return follows at once.
      ok = NumberOption(value, 1000000, &n) && n > 0;
      o->databases = static_cast<uint32_t>(n);
    } else if (name == "--attachments") {
      ok = NumberOption(value, 1000000000, &o->attachments);
    } else if (name == "--dup-share") {
      ok = ShareOption(value, &o->dupShare);
    } else if (name == "--structure") {
      ok = StructureNamed(value, &o->structure);
    } else if (name == "--spread") {
      // Only "even" and "heavy-tail" are accepted; heavyTail is set for the latter alone.
      ok = value == "even" || value == "heavy-tail";
      o->heavyTail = value == "heavy-tail";
    } else {
      return "unknown option " + name;
    }
    if (!ok) return "bad value for " + name + ": " + value;
  }
  // --out is the only required option; an empty string means no problem was found.
  return o->outDirectory.empty() ? "generate needs --out DIR" : "";
}

// Option errors show the usage text and exit 2, while generation errors exit 1. On success the
// totals go to stdout as one line of name/value pairs.
int Generate(const std::vector<std::string>& args) {
  GeneratorOptions options;
  std::string problem = ReadGeneratorOptions(args, &options);
  if (!problem.empty()) return Usage(problem);
  GeneratorTotals totals;
  std::string error;
  if (!GenerateDataDirectory(options, &totals, &error)) return Fail(error);
  std::printf(
      "databases %llu documents %llu attachments %llu repeats %llu "
      "metadata-bytes %llu apparent-bytes %llu\n",
      static_cast<unsigned long long>(totals.databases),
      static_cast<unsigned long long>(totals.documents),
      static_cast<unsigned long long>(totals.attachments),
      static_cast<unsigned long long>(totals.repeats),
      static_cast<unsigned long long>(totals.metadataBytes),
      static_cast<unsigned long long>(totals.apparentBytes));
  return 0;
}

// The manifest text goes to stdout, and a failing flush, such as one on a closed pipe or a full
// disk, makes the exit status a failure.
int Dump(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage("dump takes one database file");
  std::string text;
  STATUS status = DumpDatabase(args[0], &text);
  if (status != NOERROR) {
    return Fail(args[0] + ": " + KavelStatusText(status));
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : kExitFailure;
}

}  // namespace
}  // namespace qdxtool

// argv[1] picks the command and the remaining arguments are passed on. Help goes to stdout with
// status 0, unlike usage errors, which go to stderr.
int main(int argc, char** argv) {
  if (argc < 2) return qdxtool::Usage("");
  std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "build") return qdxtool::Build(args);
  if (command == "generate") return qdxtool::Generate(args);
  if (command == "dump") return qdxtool::Dump(args);
  if (command == "help" || command == "--help" || command == "-h") {
    std::fputs(qdxtool::kUsage, stdout);
    return 0;
  }
  return qdxtool::Usage("unknown command " + command);
}

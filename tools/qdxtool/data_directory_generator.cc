/*
 * Builds a synthetic data directory from one seeded RandomSource. Run writes the plain files,
 * reshapes PlanServer's database plan for the chosen Structure, then fills each database with
 * design notes and data documents. For every attachment, NextFile decides whether it repeats a
 * file of this database, repeats one of the shared broadcast candidates, or is newly drawn; this
 * fixes how much duplication the directory holds. DatabaseBuilder keeps the model and its manifest
 * lines in step, and a database's manifest text is written only after its file is. All draws go
 * through rng_ in a fixed order, so reordering any call changes the output.
 */
#include "tools/qdxtool/data_directory_generator.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/db/qdx_format.h"
#include "tools/qdxtool/attachment_catalog.h"
#include "tools/qdxtool/database_model.h"
#include "tools/qdxtool/manifest_writer.h"
#include "tools/qdxtool/output_files.h"
#include "tools/qdxtool/qdx_writer.h"
#include "tools/qdxtool/server_layout.h"

namespace qdxtool {
namespace {

using kavel::qdx::kTypeText;

// Note ids run 4, 8, 12 and so on within each database, since every builder counts from zero.
constexpr uint32_t kNoteIdStep = 4;
constexpr uint16_t kDataClass = 0x0001;
// Design notes: information, form, view, shared resource, access list.
constexpr uint16_t kDesignClasses[] = {0x0002, 0x0004, 0x0008, 0x0020,
                                       0x0040};
// The shared-resource class is the only design class that gets a picture file.
constexpr uint16_t kResourceClass = 0x0020;
// Files mailed to many people are drawn from a bounded set of candidates.
constexpr size_t kBroadcastCandidates = 100000;
// This is the chance of an extra document without files before each document that gets files.
constexpr double kEmptyDocumentShare = 0.25;
// When both sources exist, half of all repeats come from this database's own files.
constexpr double kLocalRepeatShare = 0.5;
// This share of newly drawn files also becomes broadcast candidates; under kLargeShared it is
// replaced by kLargeSharedShare.
constexpr double kBroadcastShare = 0.1;
// The heavy tail: this share of mailed repeats goes to a handful of files,
// the rest to one of the few latest candidates.
constexpr double kHotShare = 0.2;
constexpr size_t kHotFiles = 8;
constexpr size_t kRecentFiles = 4;

// Maps each Structure to its command-line name; StructureNamed and StructureName both search it in
// order.
constexpr struct {
  Structure structure;
  const char* name;
} kStructureNames[] = {
    {Structure::kMixed, "mixed"},
    {Structure::kSmallShared, "small-shared"},
    {Structure::kLargeShared, "large-shared"},
    {Structure::kGiantDatabases, "giant-databases"},
    {Structure::kInsideOnly, "inside-only"},
    {Structure::kOneEverywhere, "one-everywhere"},
    {Structure::kOneGiant, "one-giant"},
};

// Giant databases: one in this many holds a share of the half.
constexpr uint32_t kDatabasesPerGiant = 500;
// Under kGiantDatabases there are max(2, databases / 500) giants. For example, 20 databases give 2
// giants and 3000 give 6, and together they hold half the attachments.
constexpr double kGiantsShare = 0.5;
constexpr double kOneGiantShare = 0.99;
// Sizes of the files a structure makes small or large.
constexpr uint32_t kSmallLowest = 2 << 10;
// All sizes are in bytes: 2 << 10 is 2 KiB, 64 << 10 is 64 KiB and 1 << 20 is 1 MiB. The huge
// range of 10 to 50 MiB overlaps the large one.
constexpr uint32_t kSmallHighest = 64 << 10;
constexpr uint32_t kLargeLowest = 1 << 20;
constexpr uint32_t kLargeHighest = 20 << 20;
constexpr uint32_t kHugeLowest = 10 << 20;
constexpr uint32_t kHugeHighest = 50 << 20;
constexpr double kLargeSharedShare = 0.02;

// The file with its sizes replaced, compressed as much as before.
SyntheticFile Resized(SyntheticFile file, uint32_t fileSize) {
  // An empty file keeps a ratio of 1. For example, 100000 bytes stored as 85000 gives 0.85, so
  // resizing to 2048 bytes stores 1740. A ratio of at most 1 keeps storedSize at or below
  // fileSize.
  const double ratio = file.fileSize == 0 ? 1.0
                                          : static_cast<double>(file.storedSize) /
                                                static_cast<double>(file.fileSize);
  file.fileSize = fileSize;
  file.storedSize = static_cast<uint32_t>(static_cast<double>(fileSize) * ratio);
  return file;
}

uint32_t SizeBetween(RandomSource& rng, uint32_t lowest, uint32_t highest) {
  return static_cast<uint32_t>(rng.Between(lowest, highest));
}

// Moves `share` of all attachments into `giants` databases (the first
// mail files, as a shared mailbox or a journal would be), the rest keeping
// their proportions among the others.
void MakeGiants(std::vector<PlannedDatabase>* dbs, uint32_t giants, double share) {
  // The giants are the first `giants` mail databases in plan order. With no mail database, or no
  // attachments at all, the plan stays as it was.
  uint64_t total = 0;
  for (const PlannedDatabase& db : *dbs) total += db.attachments;
  std::vector<size_t> chosen;
  for (size_t i = 0; i < dbs->size() && chosen.size() < giants; ++i) {
    if ((*dbs)[i].kind == DatabaseKind::kMail) chosen.push_back(i);
  }
  if (chosen.empty() || total == 0) return;
  // Every other database is scaled by (total - toGiants) / othersBefore, with truncation, and the
  // giants split whatever remains, so the sum stays exactly total. Example: total 1000, share 0.5,
  // giants holding 10 and 20, others 970. The others are scaled by 500/970 and might come to 498,
  // leaving 502 for the giants, 251 each.
  const uint64_t toGiants = static_cast<uint64_t>(static_cast<double>(total) * share);
  uint64_t othersBefore = total;
  for (size_t i : chosen) othersBefore -= (*dbs)[i].attachments;
  uint64_t given = 0;
  for (size_t i = 0; i < dbs->size(); ++i) {
    if (std::find(chosen.begin(), chosen.end(), i) != chosen.end()) continue;
    PlannedDatabase& db = (*dbs)[i];
    db.attachments = othersBefore == 0 ? 0
                                       : static_cast<uint64_t>(
                                             static_cast<double>(db.attachments) *
                                             static_cast<double>(total - toGiants) /
                                             static_cast<double>(othersBefore));
    given += db.attachments;
  }
  for (size_t j = 0; j < chosen.size(); ++j) {
    const uint64_t left = total - given;
    (*dbs)[chosen[j]].attachments = left / (chosen.size() - j);
    given += (*dbs)[chosen[j]].attachments;
  }
}

// 55 % of documents carry one file, 20 % two and 10 % three. Another 10 % carry Between(4, 6)
// files and 5 % Between(7, 20).
uint64_t AttachmentsPerDocument(RandomSource& rng) {
  double x = rng.Uniform();
  if (x < 0.55) return 1;
  if (x < 0.75) return 2;
  if (x < 0.85) return 3;
  if (x < 0.95) return rng.Between(4, 6);
  return rng.Between(7, 20);
}

const char* FormName(DatabaseKind kind) {
  switch (kind) {
    case DatabaseKind::kMail:
    case DatabaseKind::kArchive:
      return "Memo";
    case DatabaseKind::kApplication:
      return "Document";
    case DatabaseKind::kSystem:
      return "Person";
  }
  return "Document";
}

// Splits each 64-bit time stamp into its low and high 32-bit halves, in that order; fields not set
// here stay zero.
FileObjectInfo DescriptorFor(const SyntheticFile& file, uint32_t objectId) {
  FileObjectInfo info{};
  info.objectId = objectId;
  info.fileNameLength = static_cast<uint16_t>(file.name.size());
  info.compressionType = file.compression;
  info.fileSize = file.fileSize;
  info.fileCreated = TIMEDATE{{static_cast<uint32_t>(file.created),
                               static_cast<uint32_t>(file.created >> 32)}};
  info.fileModified = TIMEDATE{{static_cast<uint32_t>(file.modified),
                                static_cast<uint32_t>(file.modified >> 32)}};
  return info;
}

// One database under construction, with its manifest lines beside it.
class DatabaseBuilder {
 public:
  // The manifest string belongs to the caller and must outlive the builder. Every note, item and
  // file goes to both the model and that string, in the same order.
  explicit DatabaseBuilder(std::string* manifest) : writer_(manifest) {}

  ManifestWriter& writer() { return writer_; }
  DatabaseModel& model() { return model_; }

  NoteModel* AddNote(uint16_t noteClass) {
    model_.notes.emplace_back();
    NoteModel* note = &model_.notes.back();
    // Ids are pre-incremented, so the first note gets 4. No has-file flag value is written
    // (nullopt); the flag follows from the items, and AddFile sets hasFile to match.
    note->noteId = (nextNote_ += kNoteIdStep);
    note->noteClass = noteClass;
    writer_.Note(note->noteId, noteClass, std::nullopt);
    return note;
  }

  void AddText(NoteModel* note, const std::string& name,
               const std::string& value) {
    AppendItem(note, ItemModel{name, kTypeText, value});
    writer_.Item(name, kTypeText, value);
  }

  // Each attached file is an object of its own, even a repeated one: the
  // database stores every copy, which is what de-duplication would save.
  void AddFile(NoteModel* note, const SyntheticFile& file) {
    // Object ids start at 1 and are never reused within a database, so repeated files still get
    // distinct objects.
    uint32_t objectId = ++lastObject_;
    FileObjectInfo info = DescriptorFor(file, objectId);
    ItemModel item{kavel::qdx::kFileItemName, kavel::qdx::kTypeObject,
                  FileItemPayload(info, file.name)};
    AppendItem(note, std::move(item));
    note->hasFile = true;
    model_.objects.push_back(ObjectModel{objectId, 0, 0, file.storedSize});
    ObjectReference ref;
    // The stored size goes into the manifest only when it differs from the file size.
    if (file.storedSize != file.fileSize) ref.stored = file.storedSize;
    writer_.File(info, file.name, ref);
  }

 private:
  ManifestWriter writer_;
  DatabaseModel model_;
  uint32_t nextNote_ = 0;
  uint32_t lastObject_ = 0;
};

class Generator {
 public:
  Generator(const GeneratorOptions& options, GeneratorTotals* totals)
      : options_(options), rng_(options.seed), totals_(totals) {}

  // Steps run in order and stop at the first failure, but CloseManifest always runs so an opened
  // manifest gets closed. Plan() is evaluated once, before the loop first tests ok.
  bool Run(std::string* error) {
    if (!PrepareEmptyDirectory(options_.outDirectory, error)) return false;
    if (!OpenManifest(error)) return false;
    bool ok = WritePlainFiles(error);
    for (const PlannedDatabase& db : Plan()) {
      if (!ok) break;
      ok = GenerateDatabase(db, error);
    }
    return CloseManifest(ok, error);
  }

 private:
  bool OpenManifest(std::string* error) {
    if (options_.manifestPath.empty()) return true;
    manifest_ = std::fopen(options_.manifestPath.c_str(), "wb");
    if (manifest_ == nullptr) {
      *error = options_.manifestPath + ": cannot be created";
      return false;
    }
    // The first line records the options as a generate command, with the structure spelled as
    // StructureNamed accepts it.
    char line[200];
    std::snprintf(line, sizeof(line),
                  "# qdxtool generate --seed %llu --databases %u "
                  "--attachments %llu --dup-share %g%s --structure %s\n",
                  static_cast<unsigned long long>(options_.seed),
                  options_.databases,
                  static_cast<unsigned long long>(options_.attachments),
                  options_.dupShare, options_.heavyTail ? " --spread heavy-tail" : "",
                  StructureName(options_.structure));
    std::fputs(line, manifest_);
    return true;
  }

  // PlanServer draws from rng_ before any database is filled, so the plan for a seed does not
  // depend on the files drawn later. Under kOneEverywhere, every database gets exactly one
  // attachment.
  std::vector<PlannedDatabase> Plan() {
    std::vector<PlannedDatabase> dbs =
        PlanServer(options_.databases, options_.attachments, rng_);
    switch (options_.structure) {
      case Structure::kGiantDatabases:
        MakeGiants(&dbs, std::max<uint32_t>(2, options_.databases / kDatabasesPerGiant),
                   kGiantsShare);
        break;
      case Structure::kOneGiant:
        MakeGiants(&dbs, 1, kOneGiantShare);
        break;
      case Structure::kOneEverywhere:
        for (PlannedDatabase& db : dbs) db.attachments = 1;
        break;
      default:
        break;
    }
    return dbs;
  }

  bool CloseManifest(bool ok, std::string* error) {
    if (manifest_ == nullptr) return ok;
    // A close failure sets the error only when everything before succeeded, so the first error
    // message is the one kept.
    if (std::fclose(manifest_) != 0 && ok) {
      *error = options_.manifestPath + ": cannot be written";
      return false;
    }
    return ok;
  }

  bool Emit(const std::string& text, std::string* error) {
    // Without a manifest path, Emit always succeeds and the text is dropped.
    if (manifest_ == nullptr) return true;
    if (std::fwrite(text.data(), 1, text.size(), manifest_) == text.size()) {
      return true;
    }
    *error = options_.manifestPath + ": cannot be written";
    return false;
  }

  bool WritePlainFiles(std::string* error) {
    std::string text;
    ManifestWriter writer(&text);
    // Each plain file is written to disk first, then listed in a text that is emitted in one piece
    // after all of them.
    for (const PlannedPlainFile& file : PlanPlainFiles(options_.databases)) {
      std::string full;
      if (!MakeParentDirectories(options_.outDirectory, file.path, &full,
                                 error) ||
          !WriteTextFile(full, file.content, error)) {
        return false;
      }
      writer.PlainFile(file.path, file.content);
    }
    return Emit(text, error);
  }

  // The manifest text is built in memory and emitted only after the database file is laid out and
  // written. The database and byte totals grow only for written databases.
  bool GenerateDatabase(const PlannedDatabase& db, std::string* error) {
    std::string text;
    DatabaseBuilder builder(&text);
    builder.writer().Database(db.path);
    AddDesignNotes(&builder);
    AddDocuments(&builder, db);
    DatabaseImage image;
    std::string full;
    if (!LayOutDatabase(builder.model(), &image, error) ||
        !MakeParentDirectories(options_.outDirectory, db.path, &full, error) ||
        !WriteDatabaseImage(image, full, error)) {
      return false;
    }
    ++totals_->databases;
    totals_->metadataBytes += image.metadata.size();
    totals_->apparentBytes += image.fileSize;
    return Emit(text, error);
  }

  // Design notes hold no data but may hold files (pictures of a form), so a
  // search that ignored the note class would count them.
  void AddDesignNotes(DatabaseBuilder* builder) {
    // Classes cycle through kDesignClasses, so the resource class appears only as the fourth note,
    // and at most once with so few notes. Its logo is uncompressed and has zero time stamps. It is
    // not counted in the totals' attachments or repeats.
    uint64_t count = rng_.Between(3, 7);
    for (uint64_t i = 0; i < count; ++i) {
      uint16_t noteClass = kDesignClasses[i % std::size(kDesignClasses)];
      NoteModel* note = builder->AddNote(noteClass);
      builder->AddText(note, "$TITLE", "Design " + std::to_string(i + 1));
      if (noteClass == kResourceClass) {
        SyntheticFile logo;
        logo.name = "logo.gif";
        logo.fileSize = static_cast<uint32_t>(rng_.Between(2000, 40000));
        logo.storedSize = logo.fileSize;
        builder->AddFile(note, logo);
      }
    }
  }

  void AddDocuments(DatabaseBuilder* builder, const PlannedDatabase& db) {
    // System databases also get a batch of empty documents ahead of the rest.
    if (db.kind == DatabaseKind::kSystem) {
      for (uint64_t i = rng_.Between(5, 20); i > 0; --i) {
        AddEmptyDocument(builder, db.kind);
      }
    }
    // `local` belongs to one database, so local repeats never cross databases. broadcast_ persists
    // across all of them.
    std::vector<SyntheticFile> local;
    // Each pass may first add an empty document, then one data document that takes at most what is
    // left. The file count thus ends exactly at db.attachments, and zero attachments yields no
    // document with files.
    for (uint64_t left = db.attachments; left > 0;) {
      if (rng_.Chance(kEmptyDocumentShare)) AddEmptyDocument(builder, db.kind);
      uint64_t count = std::min(AttachmentsPerDocument(rng_), left);
      NoteModel* note = builder->AddNote(kDataClass);
      builder->AddText(note, "Form", FormName(db.kind));
      builder->AddText(note, "Subject", DrawSubject(rng_));
      for (uint64_t i = 0; i < count; ++i) {
        builder->AddFile(note, NextFile(&local));
      }
      ++totals_->documents;
      totals_->attachments += count;
      left -= count;
    }
  }

  void AddEmptyDocument(DatabaseBuilder* builder, DatabaseKind kind) {
    NoteModel* note = builder->AddNote(kDataClass);
    builder->AddText(note, "Form", FormName(kind));
    builder->AddText(note, "Subject", DrawSubject(rng_));
    ++totals_->documents;
  }

  // A repeat is either a file this database already holds (forwarded or
  // replied to with its attachment) or one mailed to many people.
  SyntheticFile NextFile(std::vector<SyntheticFile>* local) {
    // kOneEverywhere bypasses dupShare entirely.
    if (options_.structure == Structure::kOneEverywhere) return OneForEveryone();
    const bool insideOnly = options_.structure == Structure::kInsideOnly;
    // A repeat happens only when a source exists. The first file of the run can never be one, and
    // under kInsideOnly neither can the first file of any database.
    if (rng_.Chance(options_.dupShare) &&
        (!local->empty() || (!broadcast_.empty() && !insideOnly))) {
      ++totals_->repeats;
      // Local is forced when there are no broadcast candidates or under kInsideOnly; otherwise it
      // is a 50 % choice when local files exist. Reaching the broadcast branch therefore implies
      // broadcast_ is not empty.
      bool fromLocal = broadcast_.empty() || insideOnly ||
                       (!local->empty() && rng_.Chance(kLocalRepeatShare));
      if (fromLocal) return (*local)[rng_.Below(local->size())];
      if (options_.heavyTail) return HeavyTailRepeat();
      // Squaring favours the earliest candidates: a few files go to very
      // many mailboxes.
      double u = rng_.Uniform();
      // Since u is below 1, the index stays in range. u = 0.5 gives the index a quarter of the way
      // in, so half of these repeats hit the first quarter of candidates.
      return broadcast_[static_cast<size_t>(u * u * broadcast_.size())];
    }
    SyntheticFile file = DrawAttachment(rng_);
    // kSmallShared gives mailed files 2 to 64 KiB and private ones 1 to 20 MiB. kLargeShared
    // redraws the mailed choice at 2 %, then gives mailed files 10 to 50 MiB and private ones 2 to
    // 64 KiB. Both keep each file's compression ratio.
    bool mailed = rng_.Chance(kBroadcastShare);
    switch (options_.structure) {
      case Structure::kSmallShared:
        file = mailed ? Resized(file, SizeBetween(rng_, kSmallLowest, kSmallHighest))
                      : Resized(file, SizeBetween(rng_, kLargeLowest, kLargeHighest));
        break;
      case Structure::kLargeShared:
        mailed = rng_.Chance(kLargeSharedShare);
        file = mailed ? Resized(file, SizeBetween(rng_, kHugeLowest, kHugeHighest))
                      : Resized(file, SizeBetween(rng_, kSmallLowest, kSmallHighest));
        break;
      default:
        break;
    }
    local->push_back(file);
    // Once the list is full, a new mailed file overwrites a random candidate, so the list never
    // grows past kBroadcastCandidates.
    if (mailed) {
      if (broadcast_.size() < kBroadcastCandidates) {
        broadcast_.push_back(file);
      } else {
        broadcast_[rng_.Below(broadcast_.size())] = file;
      }
    }
    return file;
  }

  // The same file in every database, drawn once.
  SyntheticFile OneForEveryone() {
    // The first call draws one file and resizes it to 250 KiB (256000 bytes); every later call
    // counts as a repeat of it.
    if (broadcast_.empty()) {
      broadcast_.push_back(Resized(DrawAttachment(rng_), 250 << 10));
    } else {
      ++totals_->repeats;
    }
    return broadcast_.front();
  }

  SyntheticFile HeavyTailRepeat() {
    const size_t size = broadcast_.size();
    // Callers guarantee broadcast_ is not empty. 20 % of repeats pick among the first eight
    // candidates and the rest among the four newest; with ten candidates, those are indices 6 to
    // 9.
    if (rng_.Chance(kHotShare)) return broadcast_[rng_.Below(std::min(size, kHotFiles))];
    return broadcast_[size - 1 - rng_.Below(std::min(size, kRecentFiles))];
  }

  // This is a reference, so the options must outlive the Generator, as they do in
  // GenerateDataDirectory.
  const GeneratorOptions& options_;
  // Seeded from options.seed, this is the only source of randomness, so each draw's place in the
  // sequence matters.
  RandomSource rng_;
  GeneratorTotals* totals_;
  FILE* manifest_ = nullptr;
  // Shared across all databases, this holds the candidates for mailed repeats, or under
  // kOneEverywhere just the single file.
  std::vector<SyntheticFile> broadcast_;
};

}  // namespace

// On no match, *out is left unchanged.
bool StructureNamed(const std::string& name, Structure* out) {
  for (const auto& entry : kStructureNames) {
    if (name == entry.name) {
      *out = entry.structure;
      return true;
    }
  }
  return false;
}

const char* StructureName(Structure structure) {
  for (const auto& entry : kStructureNames) {
    if (entry.structure == structure) return entry.name;
  }
  // Reached only for a value outside the table.
  return "mixed";
}

bool GenerateDataDirectory(const GeneratorOptions& options,
                           GeneratorTotals* totals, std::string* error) {
  *totals = GeneratorTotals{};
  return Generator(options, totals).Run(error);
}

}  // namespace qdxtool

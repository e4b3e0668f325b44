/*
 * Turns manifest text into a Manifest, one line at a time. ParseManifest splits the text into
 * lines, TokenizeLine splits each line into tokens, and Parser::Line dispatches on the first word
 * to a handler. Each handler reads its key=value fields through Fields, which rejects duplicate
 * keys, extra words and keys no handler read. Parser carries state across lines: the open note
 * (closed by the next note or database line, or by Finish, which then settles its attachments
 * flag), the last note id for default ids, and a per-database map of object ids. Without database
 * lines, the first line that needs a database creates one unnamed database; database and plainfile
 * lines switch to directory mode and must come before any such line.
 */
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>

#include "platform/db/qdx_format.h"
#include "tools/qdxtool/manifest.h"
#include "tools/qdxtool/manifest_tokens.h"

namespace qdxtool {
namespace {

// Largest values of 16-, 32- and 64-bit fields, passed to ParseNumber as upper limits.
constexpr uint64_t kU16 = 0xFFFF;
constexpr uint64_t kU32 = 0xFFFFFFFF;
constexpr uint64_t kU64 = std::numeric_limits<uint64_t>::max();
// A note line without id= takes the previous note's id plus this step.
constexpr uint32_t kNoteIdStep = 4;
// Referenced by a file item but deliberately absent from the object table.
constexpr size_t kMissingObject = std::numeric_limits<size_t>::max();

// The key=value fields of one line; each may be read once, and a field that
// no reader asked for is an error, so that a misspelt key is never ignored.
class Fields {
 public:
  // Token 0 is the keyword and is skipped. Tokens without a key become words. On a repeated key
  // the first value is kept and only the key's name is recorded, to be reported by Finish.
  Fields(const std::vector<Token>& tokens, std::string* error)
      : error_(error) {
    for (size_t i = 1; i < tokens.size(); ++i) {
      if (tokens[i].key.empty()) {
        words_.push_back(tokens[i].value);
      } else if (!fields_.emplace(tokens[i].key, tokens[i].value).second) {
        duplicate_ = tokens[i].key;
      }
    }
  }

  const std::vector<std::string>& words() const { return words_; }

  // Only a key that is present is marked as read; Finish treats every key missing from used_ as
  // unknown.
  const std::string* Find(const std::string& key) {
    auto it = fields_.find(key);
    if (it == fields_.end()) return nullptr;
    used_.push_back(key);
    return &it->second;
  }

  // An absent field leaves *out at the caller's default and succeeds. For example, size=0x10 with
  // max kU32 stores 16, while size=0x100000000 fails.
  bool Number(const std::string& key, uint64_t max, uint64_t* out) {
    const std::string* text = Find(key);
    if (text == nullptr) return true;
    if (ParseNumber(*text, max, out)) return true;
    return Fail(key + "=" + *text + " is not a number up to " +
                std::to_string(max));
  }

  // Checks presence without marking the key as read, so the handler must still read it with Find
  // or Number, or Finish reports it as unknown.
  bool Required(const std::string& key) {
    if (fields_.count(key) != 0) return true;
    return Fail("missing " + key + "=");
  }

  // An absent field leaves *out empty, so callers can tell "not given" from "no".
  bool YesNo(const std::string& key, std::optional<bool>* out) {
    const std::string* text = Find(key);
    if (text == nullptr) return true;
    if (*text == "yes" || *text == "no") {
      *out = *text == "yes";
      return true;
    }
    return Fail(key + "= takes yes or no");
  }

  // Must run after every read of the line, because keys read later would count as unknown. Errors
  // are checked in order: duplicate key, then too many words (the last word is named), then an
  // unread key.
  bool Finish(size_t wordsAllowed) {
    if (!duplicate_.empty()) return Fail("field " + duplicate_ + " twice");
    if (words_.size() > wordsAllowed) return Fail("unexpected " + words_.back());
    for (const auto& [key, value] : fields_) {
      bool used = false;
      for (const std::string& u : used_) used = used || u == key;
      if (!used) return Fail("unknown field " + key + "=");
    }
    return true;
  }

  // Only stores the reason; ParseManifest adds the "line N: " prefix.
  bool Fail(const std::string& reason) {
    *error_ = reason;
    return false;
  }

 private:
  std::string* error_;
  std::map<std::string, std::string> fields_;
  std::vector<std::string> words_;
  std::vector<std::string> used_;
  std::string duplicate_;
};

class Parser {
 public:
  explicit Parser(Manifest* manifest) : m_(manifest) {}

  // ParseManifest calls this only with at least one token. Fields is built first so that even the
  // keyword error can be reported through Fail.
  bool Line(const std::vector<Token>& tokens, std::string* error) {
    const Token& head = tokens[0];
    Fields f(tokens, error);
    if (!head.key.empty()) return f.Fail("a line starts with a keyword");
    const std::string& k = head.value;
    if (k == "database") return Database(f);
    if (k == "plainfile") return PlainFile(f);
    if (k == "note") return Note(f);
    if (k == "file") return File(f);
    if (k == "item") return Item(f);
    if (k == "segment") return Segment(f);
    if (k == "damage") return Damage(f);
    if (k == "object") return Object(f);
    return f.Fail("unknown keyword " + k);
  }

  // Closes the last note so that its attachments flag is settled like every other note's.
  void Finish() { CloseNote(); }

 private:
  // Finish(1) comes first and allows at most one word, then the count is checked to be exactly
  // one. CloseNote runs before the push because it works on databases.back(). Object ids, note ids
  // and the object map then restart for the new database.
  bool Database(Fields& f) {
    if (!f.Finish(1)) return false;
    if (f.words().size() != 1) return f.Fail("database needs a path");
    if (!OpenDirectoryManifest(f)) return false;
    if (!RelativePath(f, f.words()[0])) return false;
    CloseNote();
    m_->databases.push_back(DatabaseEntry{f.words()[0], {}});
    objects_.clear();
    lastNoteId_ = 0;
    nextObjectId_ = 1;
    return true;
  }

  // When both text= and hex= are given, hex= wins, because ParseHex clears content before filling
  // it. With neither, the file is empty.
  bool PlainFile(Fields& f) {
    const std::string* text = f.Find("text");
    const std::string* hex = f.Find("hex");
    if (!f.Finish(1)) return false;
    if (f.words().size() != 1) return f.Fail("plainfile needs a path");
    if (!OpenDirectoryManifest(f) || !RelativePath(f, f.words()[0])) {
      return false;
    }
    PlainFileEntry entry{f.words()[0], text != nullptr ? *text : ""};
    if (hex != nullptr && !ParseHex(*hex, &entry.content)) {
      return f.Fail("hex= needs pairs of hexadecimal digits");
    }
    m_->plainFiles.push_back(std::move(entry));
    return true;
  }

  bool Note(Fields& f) {
    // Computed in 64 bits so that a default after id 0xfffffffc becomes 0x100000000 and is
    // rejected by the range check instead of wrapping to 0.
    uint64_t id = lastNoteId_ + kNoteIdStep;
    uint64_t noteClass = 1;
    std::optional<bool> attachments;
    // The note class defaults to 1. An absent attachments= stays empty until CloseNote derives the
    // flag from the note's items.
    if (!f.Number("id", kU32, &id) || !f.Number("class", kU16, &noteClass) ||
        !f.YesNo("attachments", &attachments) || !f.Finish(0)) {
      return false;
    }
    if (id == 0 || id > kU32) return f.Fail("note id must be 1 to 0xffffffff");
    DatabaseModel* db = CurrentDatabase(f);
    if (db == nullptr) return false;
    // The previous note must be closed before the new one becomes
    // databases.back().model.notes.back().
    CloseNote();
    NoteModel note;
    note.noteId = static_cast<uint32_t>(id);
    note.noteClass = static_cast<uint16_t>(noteClass);
    db->notes.push_back(std::move(note));
    noteAttachments_ = attachments;
    noteOpen_ = true;
    lastNoteId_ = static_cast<uint32_t>(id);
    return true;
  }

  bool File(Fields& f) {
    FileObjectInfo info{};
    uint64_t size = 0, stored = 0, compression = 0, objectType = 0, host = 0,
             attributes = 0, flags = 0, created = 0, modified = 0;
    // Find marks stored as read and records whether it was given; stored defaults to size only
    // when it is absent. name and object are fetched here for use after the checks.
    bool storedGiven = f.Find("stored") != nullptr;
    const std::string* name = f.Find("name");
    const std::string* object = f.Find("object");
    std::optional<bool> missing;
    if (!f.Required("name") || !f.Required("size") ||
        !f.Number("size", kU32, &size) || !f.Number("stored", kU32, &stored) ||
        !f.Number("compression", kU16, &compression) ||
        !f.Number("objtype", kU16, &objectType) ||
        !f.Number("host", kU16, &host) ||
        !f.Number("attributes", kU16, &attributes) ||
        !f.Number("flags", kU16, &flags) ||
        !f.Number("created", kU64, &created) ||
        !f.Number("modified", kU64, &modified) ||
        !f.YesNo("missing", &missing)) {
      return false;
    }
    // namelength is read only after this check, with the real name length as its default, so that
    // it can be set to a value other than the name's length.
    if (name->size() > kU16) return f.Fail("file name longer than 65535");
    uint64_t nameLength = name->size();
    if (!f.Number("namelength", kU16, &nameLength) || !f.Finish(0)) {
      return false;
    }
    if (!storedGiven) stored = size;
    // The note is checked before ResolveObject so that a line without an open note adds no object.
    NoteModel* note = CurrentNote(f);
    if (note == nullptr) return false;
    uint32_t objectId = 0;
    if (!ResolveObject(f, object, missing.value_or(false),
                       static_cast<uint16_t>(objectType),
                       static_cast<uint32_t>(stored), storedGiven,
                       &objectId)) {
      return false;
    }
    info.objectType = static_cast<uint16_t>(objectType);
    info.objectId = objectId;
    info.fileNameLength = static_cast<uint16_t>(nameLength);
    info.hostType = static_cast<uint16_t>(host);
    info.compressionType = static_cast<uint16_t>(compression);
    info.fileAttributes = static_cast<uint16_t>(attributes);
    info.flags = static_cast<uint16_t>(flags);
    info.fileSize = static_cast<uint32_t>(size);
    // The 64-bit value is split low half first into innards[0], the reverse of the writer's
    // TimeBits.
    info.fileCreated = TIMEDATE{{static_cast<uint32_t>(created),
                                 static_cast<uint32_t>(created >> 32)}};
    info.fileModified = TIMEDATE{{static_cast<uint32_t>(modified),
                                  static_cast<uint32_t>(modified >> 32)}};
    ItemModel item;
    item.name = kavel::qdx::kFileItemName;
    item.dataType = kavel::qdx::kTypeObject;
    item.payload = FileItemPayload(info, *name);
    AppendItem(note, std::move(item));
    return true;
  }

  // type defaults to text. value= and hex= exclude each other; with neither, the payload is empty.
  bool Item(Fields& f) {
    const std::string* name = f.Find("name");
    const std::string* type = f.Find("type");
    const std::string* value = f.Find("value");
    const std::string* hex = f.Find("hex");
    if (!f.Required("name") || !f.Finish(0)) return false;
    ItemModel item;
    item.name = *name;
    item.dataType = kavel::qdx::kTypeText;
    if (type != nullptr && !ItemType(f, *type, &item.dataType)) return false;
    if (value != nullptr && hex != nullptr) {
      return f.Fail("give value= or hex=, not both");
    }
    if (value != nullptr) item.payload = *value;
    if (hex != nullptr && !ParseHex(*hex, &item.payload)) {
      return f.Fail("hex= needs pairs of hexadecimal digits");
    }
    NoteModel* note = CurrentNote(f);
    if (note == nullptr) return false;
    AppendItem(note, std::move(item));
    return true;
  }

  // Starts an empty segment, so that the items that follow begin there even if they would fit the
  // previous one.
  bool Segment(Fields& f) {
    if (!f.Finish(0)) return false;
    NoteModel* note = CurrentNote(f);
    if (note == nullptr) return false;
    note->segments.emplace_back();
    return true;
  }

  // note-entry marks the note itself. The other kinds apply to the last segment, and item-overrun
  // also needs an item in that segment; after a bare `segment` line it fails.
  bool Damage(Fields& f) {
    if (!f.Finish(1)) return false;
    if (f.words().size() != 1) return f.Fail("damage needs a kind");
    NoteModel* note = CurrentNote(f);
    if (note == nullptr) return false;
    const std::string& kind = f.words()[0];
    if (kind == "note-entry") {
      note->badEntry = true;
      return true;
    }
    if (note->segments.empty()) return f.Fail("damage " + kind + ": no item yet");
    SegmentModel& segment = note->segments.back();
    if (kind == "segment-outside") {
      segment.damage = SegmentDamage::kOutside;
    } else if (kind == "segment-count") {
      segment.damage = SegmentDamage::kWrongCount;
    } else if (kind == "item-overrun" && !segment.items.empty()) {
      segment.items.back().damage = ItemDamage::kValueOverrun;
    } else {
      return f.Fail("unknown or misplaced damage " + kind);
    }
    return true;
  }

  // type and class default to 0. An id already taken in this database is rejected, including one
  // that a file line created or marked missing.
  bool Object(Fields& f) {
    uint64_t id = 0, stored = 0, type = 0, objectClass = 0;
    if (!f.Required("id") || !f.Required("stored") ||
        !f.Number("id", kU32, &id) || !f.Number("stored", kU32, &stored) ||
        !f.Number("type", kU16, &type) ||
        !f.Number("class", kU16, &objectClass) || !f.Finish(0)) {
      return false;
    }
    DatabaseModel* db = CurrentDatabase(f);
    if (db == nullptr) return false;
    if (objects_.count(static_cast<uint32_t>(id)) != 0) {
      return f.Fail("object " + std::to_string(id) + " already exists");
    }
    AddObject(db, static_cast<uint32_t>(id), static_cast<uint16_t>(type),
              static_cast<uint32_t>(stored))
        ->objectClass = static_cast<uint16_t>(objectClass);
    return true;
  }

  // The object a file item refers to: a new one by default, the one named
  // by object=N (made when it does not exist yet), or none at all.
  bool ResolveObject(Fields& f, const std::string* object, bool missing,
                     uint16_t type, uint32_t stored, bool storedGiven,
                     uint32_t* id) {
    // Non-null here, because the caller's CurrentNote succeeded only with a database present.
    DatabaseModel* db = CurrentDatabase(f);
    // Without object=, or with object=missing, a fresh id is used. When missing, the id is
    // recorded only in objects_, so that later fresh ids skip it, and no table entry is added.
    if (object == nullptr || *object == "missing") {
      *id = FreshObjectId();
      if (object != nullptr || missing) {
        objects_[*id] = kMissingObject;
      } else {
        AddObject(db, *id, type, stored);
      }
      return true;
    }
    // The first mention of an explicit id creates the object or marks it missing. Later mentions
    // must agree on missing and, when stored= is given, on the stored size.
    uint64_t n = 0;
    if (!ParseNumber(*object, kU32, &n)) {
      return f.Fail("object= takes a number or missing");
    }
    *id = static_cast<uint32_t>(n);
    auto it = objects_.find(*id);
    if (it == objects_.end()) {
      if (missing) {
        objects_[*id] = kMissingObject;
      } else {
        AddObject(db, *id, type, stored);
      }
      return true;
    }
    if (missing != (it->second == kMissingObject)) {
      return f.Fail("object " + *object + " is both missing and present");
    }
    if (it->second == kMissingObject) return true;
    // The descriptor may name another type than the object has: the size
    // query then finds nothing, which is a case worth a fixture.
    if (storedGiven && db->objects[it->second].storedSize != stored) {
      return f.Fail("object " + *object + " has another stored size");
    }
    return true;
  }

  // objects_ holds the index into db->objects. The returned pointer stays valid only until the
  // next push onto db->objects.
  ObjectModel* AddObject(DatabaseModel* db, uint32_t id, uint16_t type,
                        uint32_t stored) {
    objects_[id] = db->objects.size();
    db->objects.push_back(ObjectModel{id, type, 0, stored});
    return &db->objects.back();
  }

  // Skips ids that are already taken. For example, with objects 1 and 2 declared, the next fresh
  // id is 3 and nextObjectId_ becomes 4.
  uint32_t FreshObjectId() {
    while (objects_.count(nextObjectId_) != 0) ++nextObjectId_;
    return nextObjectId_++;
  }

  bool ItemType(Fields& f, const std::string& text, uint16_t* type) {
    if (text == "text") {
      *type = kavel::qdx::kTypeText;
    } else if (text == "number") {
      *type = kavel::qdx::kTypeNumber;
    } else if (text == "object") {
      *type = kavel::qdx::kTypeObject;
    } else {
      uint64_t n = 0;
      if (!ParseNumber(text, kU16, &n)) {
        return f.Fail("type= takes text, number, object or a number");
      }
      *type = static_cast<uint16_t>(n);
    }
    return true;
  }

  // Databases without the directory flag means an earlier note, object or file line already
  // created the implicit single database.
  bool OpenDirectoryManifest(Fields& f) {
    if (!m_->describesDirectory && !m_->databases.empty()) {
      return f.Fail("database and plainfile lines must come first");
    }
    m_->describesDirectory = true;
    return true;
  }

  // Rejects empty, absolute and trailing-slash paths and any ".." path component. For example,
  // "a/../b" and "x/.." fail, while "a..b" passes.
  bool RelativePath(Fields& f, const std::string& path) {
    bool bad = path.empty() || path[0] == '/' || path.back() == '/' ||
               path == ".." || path.rfind("../", 0) == 0 ||
               path.find("/../") != std::string::npos ||
               (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0);
    if (bad) return f.Fail("path must stay inside the output directory");
    return true;
  }

  // In single mode the first use creates the unnamed database; in directory mode a database line
  // must come first.
  DatabaseModel* CurrentDatabase(Fields& f) {
    if (m_->databases.empty()) {
      if (m_->describesDirectory) {
        f.Fail("no database line yet");
        return nullptr;
      }
      m_->databases.emplace_back();
    }
    return &m_->databases.back().model;
  }

  // noteOpen_ is cleared by CloseNote on every database line, so a note never carries over into
  // the next database.
  NoteModel* CurrentNote(Fields& f) {
    if (!noteOpen_) {
      f.Fail("no note line yet");
      return nullptr;
    }
    return &m_->databases.back().model.notes.back();
  }

  void CloseNote() {
    if (!noteOpen_) return;
    NoteModel& note = m_->databases.back().model.notes.back();
    // An explicit attachments= wins; otherwise the flag is set when the note has any $FILE item.
    note.hasFile = noteAttachments_.value_or(NoteHasFileItem(note));
    noteOpen_ = false;
  }

  Manifest* m_;
  bool noteOpen_ = false;
  std::optional<bool> noteAttachments_;
  uint32_t lastNoteId_ = 0;
  uint32_t nextObjectId_ = 1;
  // Per database. kMissingObject marks an id used by a file item but kept out of the object table.
  std::unordered_map<uint32_t, size_t> objects_;  // id -> index or missing
};

}  // namespace

// The manifest is reset first; on failure it is left partly filled. Blank and comment-only lines
// give no tokens and are skipped, but still counted for line numbers. A last line without a
// newline is still parsed.
bool ParseManifest(std::string_view text, Manifest* manifest,
                   std::string* error) {
  *manifest = Manifest{};
  Parser parser(manifest);
  std::vector<Token> tokens;
  size_t lineNumber = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    std::string reason;
    if (!TokenizeLine(line, &tokens, &reason) ||
        (!tokens.empty() && !parser.Line(tokens, &reason))) {
      *error = "line " + std::to_string(lineNumber) + ": " + reason;
      return false;
    }
  }
  parser.Finish();
  // A manifest with no database lines describes one database, even when the text is empty; a
  // directory manifest may hold plain files only.
  if (manifest->databases.empty() && !manifest->describesDirectory) {
    manifest->databases.emplace_back();  // an empty database
  }
  return true;
}

}  // namespace qdxtool

/*
 * Holds a suite of typed preferences in memory and keeps it on disk as a JSON file, with an
 * optional journal of changes beside it. Construction loads the file and replays the journal over
 * it; reads use only the map in memory and convert between types. A change updates the map and
 * then calls persistLocked, which rewrites the whole file or, once journalChanges was called,
 * appends one line and folds an outgrown journal into the file. The mutex guards the object among
 * threads and the lock file orders disk work among processes, with the mutex taken first. suite()
 * shares one live object per path.
 */
#include "platform/foundation/settings_suite.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/file_ops.h"
#include "platform/foundation/json_reader.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"

namespace vorel {

// ---- PrefValue ----

PrefValue::PrefValue() = default;
PrefValue::PrefValue(std::string value) : type_(Type::String), text_(std::move(value)) {}
// Without this overload a string literal would become a Bool, because pointer to bool is a
// standard conversion and beats the one to std::string. Null becomes an empty string.
PrefValue::PrefValue(const char* value) : type_(Type::String), text_(value ? value : "") {}
// An int converts equally well to int64_t, bool and double, so without this overload such a call
// would be ambiguous.
PrefValue::PrefValue(int value) : type_(Type::Int), int_(value) {}
PrefValue::PrefValue(int64_t value) : type_(Type::Int), int_(value) {}
PrefValue::PrefValue(bool value) : type_(Type::Bool), bool_(value) {}
PrefValue::PrefValue(double value) : type_(Type::Double), double_(value) {}
PrefValue::PrefValue(std::vector<std::string> value) : type_(Type::StringList), list_(std::move(value)) {}
PrefValue::PrefValue(Dict value) : type_(Type::Dict), dict_(std::make_unique<Dict>(std::move(value))) {}

// The text is later written out as it stands, so it must be one valid JSON value.
PrefValue PrefValue::otherJson(std::string jsonText) {
  PrefValue v;
  v.type_ = Type::Other;
  v.text_ = std::move(jsonText);
  return v;
}

// Written by hand because the dictionary sits behind a unique_ptr, which cannot be copied. The
// nested values are copied all the way down.
PrefValue::PrefValue(const PrefValue& other)
    : type_(other.type_),
      text_(other.text_),
      int_(other.int_),
      bool_(other.bool_),
      double_(other.double_),
      list_(other.list_),
      dict_(other.dict_ ? std::make_unique<Dict>(*other.dict_) : nullptr) {}

PrefValue& PrefValue::operator=(const PrefValue& other) {
  if (this != &other) {
    // The copy is complete before the old content goes, so a value can be assigned from a member
    // of its own dictionary, and an exception while copying leaves this one unchanged.
    PrefValue copy(other);
    *this = std::move(copy);
  }
  return *this;
}

PrefValue::PrefValue(PrefValue&& other) noexcept = default;
PrefValue& PrefValue::operator=(PrefValue&& other) noexcept = default;
PrefValue::~PrefValue() = default;

// Types are not converted: Int 1 and Double 1.0 differ. Other values compare as text, so the same
// JSON with different spacing is unequal.
bool PrefValue::operator==(const PrefValue& other) const {
  if (type_ != other.type_) return false;
  switch (type_) {
    case Type::String:
    case Type::Other: return text_ == other.text_;
    case Type::Int: return int_ == other.int_;
    case Type::Bool: return bool_ == other.bool_;
    case Type::Double: return double_ == other.double_;
    case Type::StringList: return list_ == other.list_;
    // Relies on a Dict value having its dictionary. A moved-from one has lost it and needs a new
    // value before it is compared.
    case Type::Dict: return *dict_ == *other.dict_;
  }
  return false;
}

namespace {

// ---- JSON <-> PrefValue ----

constexpr int kMaxDepth = 64;

std::string jsonText(const rapidjson::Value& v) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  v.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

PrefValue fromJson(const rapidjson::Value& v, int depth) {
  if (v.IsString()) return PrefValue(std::string(v.GetString(), v.GetStringLength()));
  if (v.IsBool()) return PrefValue(v.GetBool());
  // Tested before IsNumber, which is true for integers too, so large integers keep every digit. 3
  // becomes Int and 3.5 Double; an integer beyond the int64_t range becomes Double.
  if (v.IsInt64()) return PrefValue(static_cast<int64_t>(v.GetInt64()));
  if (v.IsNumber()) return PrefValue(v.GetDouble());
  if (v.IsArray()) {
    std::vector<std::string> list;
    for (const auto& item : v.GetArray()) {
      // One element that is not a string turns the whole array into Other, so [1,"a"] is kept as
      // text instead of losing its number. An empty array is an empty StringList.
      if (!item.IsString()) return PrefValue::otherJson(jsonText(v));
      list.emplace_back(item.GetString(), item.GetStringLength());
    }
    return PrefValue(std::move(list));
  }
  // Bounds this recursion: an object at depth 64 is kept as raw text, as is null at any depth, and
  // is written back unchanged.
  if (v.IsObject() && depth < kMaxDepth) {
    PrefValue::Dict dict;
    for (const auto& member : v.GetObject()) {
      dict[std::string(member.name.GetString(), member.name.GetStringLength())] = fromJson(member.value, depth + 1);
    }
    return PrefValue(std::move(dict));
  }
  return PrefValue::otherJson(jsonText(v));
}

// A template, so that the compact writer of the journal and the indenting one of the file share
// the same rules.
template <typename Writer>
void writeJson(Writer& w, const PrefValue& v) {
  switch (v.type()) {
    case PrefValue::Type::String:
      w.String(v.string()->data(), static_cast<rapidjson::SizeType>(v.string()->size()));
      break;
    case PrefValue::Type::Int: w.Int64(*v.integer()); break;
    case PrefValue::Type::Bool: w.Bool(*v.boolean()); break;
    case PrefValue::Type::Double:
      // JSON has no NaN or infinity; such a value is stored as null.
      if (std::isfinite(*v.real())) {
        w.Double(*v.real());
      } else {
        w.Null();
      }
      break;
    case PrefValue::Type::StringList:
      w.StartArray();
      for (const std::string& s : *v.stringList()) w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
      w.EndArray();
      break;
    case PrefValue::Type::Dict:
      w.StartObject();
      for (const auto& [key, member] : *v.dict()) {
        w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        writeJson(w, member);
      }
      w.EndObject();
      break;
    case PrefValue::Type::Other:
      // Copied without a check or new indentation. The type argument does not alter the output, so
      // it serves arrays and null as well.
      w.RawValue(v.otherJsonText()->data(), v.otherJsonText()->size(), rapidjson::kObjectType);
      break;
  }
}

// ---- journal lines ----

// {"set":{"<key>":<value>}}, {"remove":"<key>"} or {"clear":true}: one
// line each (JSON escapes every line break inside a text).
std::string setLine(const std::string& key, const PrefValue& value) {
  rapidjson::StringBuffer buffer;
  // This has to be the compact writer: the line breaks of the indenting one would split the entry.
  // Key "volume" with 7 gives {"set":{"volume":7}} and the closing newline, which marks the line
  // as complete.
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("set");
  w.StartObject();
  w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
  writeJson(w, value);
  w.EndObject();
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

std::string removeLine(const std::string& key) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("remove");
  w.String(key.data(), static_cast<rapidjson::SizeType>(key.size()));
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

const char kClearLine[] = "{\"clear\":true}\n";

// The journal is folded into the file once it is larger than the file
// (and than this), so a change costs its own size on average.
constexpr int64_t kMinJournalBytes = 64 * 1024;

// A file that cannot be examined counts as 0 bytes, the same as an empty one.
int64_t fileSize(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// A descriptor stays usable after its file is removed or replaced, so device and inode are
// compared with what the name refers to now.
bool sameFile(int fd, const std::string& path) {
  struct stat open{};
  struct stat named{};
  return fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// Held while a suite's files are read or changed. Every process of the
// suite takes it, so the file and the journal are read as one, and a fold
// (which writes the file anew and removes the journal) never drops a line
// that another process appended. Without a lock file (a folder that takes
// none) the suite goes on unlocked.
class SuiteFileLock {
 public:
  // Waits until the lock is free. A signal only restarts the wait; any other error sets the
  // descriptor to -1, so the destructor has nothing to release.
  explicit SuiteFileLock(int fd) : fd_(fd) {
    while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        fd_ = -1;
        break;
      }
    }
  }
  ~SuiteFileLock() {
    if (fd_ >= 0) flock(fd_, LOCK_UN);
  }
  SuiteFileLock(const SuiteFileLock&) = delete;
  SuiteFileLock& operator=(const SuiteFileLock&) = delete;

 private:
  // Borrowed from the suite, which closes it; -1 stands for no lock held.
  int fd_;
};

// ---- conversions of the typed reads ----

std::optional<double> parseNumber(const std::string& s) {
  // The whole text must be a number: "1.5" passes, "12px" does not. Values out of double's range
  // are refused too.
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  double d = strtod(s.c_str(), &end);
  if (*end != '\0' || errno == ERANGE) return std::nullopt;
  return d;
}

std::optional<int64_t> parseInteger(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  // Tried first because a double cannot hold every 64-bit integer: 9007199254740993 would come
  // back as 9007199254740992. Texts such as "1e3" or "3.9" take the second way and give 1000 and
  // 3.
  long long n = strtoll(s.c_str(), &end, 10);
  if (*end == '\0' && errno != ERANGE) return static_cast<int64_t>(n);
  if (std::optional<double> d = parseNumber(s)) {
    if (*d >= -9.2e18 && *d <= 9.2e18) return static_cast<int64_t>(*d);
  }
  return std::nullopt;
}

std::optional<int64_t> doubleToInt(double d) {
  // The bounds lie a little inside the limits of int64_t (about 9.223e18), where the cast is
  // defined. The cast drops the fraction, so -2.7 gives -2.
  if (!(d >= -9.2e18 && d <= 9.2e18)) return std::nullopt;  // also NaN
  return static_cast<int64_t>(d);
}

std::string formatDouble(double d) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%.17g", d);
  // The shortest form that reads back the same.
  for (int precision = 1; precision <= 17; ++precision) {
    char shorter[32];
    snprintf(shorter, sizeof shorter, "%.*g", precision, d);
    // 0.1 stops at precision 1 and 0.25 at 2. Fewest digits can mean an exponent: 100.0 gives
    // "1e+02". NaN equals nothing, itself included, so it runs through the loop and returns the
    // first buffer.
    if (strtod(shorter, nullptr) == d) return shorter;
  }
  return buffer;
}

// ---- the shared objects ----

std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}

// Use it only with registryMutex held. The weak pointers let a suite go once its last user drops
// it, and the map is never destroyed, so code running at exit can still reach it.
std::map<std::string, std::weak_ptr<SettingsSuite>>& registry() {
  static auto* r = new std::map<std::string, std::weak_ptr<SettingsSuite>>();
  return *r;
}

}  // namespace

SettingsSuite::SettingsSuite(const std::string& suiteName, const std::string& path)
    : suiteName_(suiteName), path_(path), journalPath_(path + ".journal") {
  // The journal is replayed even though journaling is not on yet, so changes that an earlier run
  // left there count.
  SuiteFileLock lock(lockFd(false));
  readStored(&values_, &damaged_, true);
}

SettingsSuite::~SettingsSuite() {
  // The journal is not folded here; its lines stay on disk for the next load.
  if (journalFd_ >= 0) close(journalFd_);
  if (lockFd_ >= 0) close(lockFd_);
}

int SettingsSuite::lockFd(bool makeFolder) {
  if (lockFd_ >= 0) return lockFd_;
  size_t slash = path_.find_last_of('/');
  // A suite that is only read makes no folder: without one there is
  // nothing to read either.
  if (makeFolder && slash != std::string::npos && !fileops::ensureDirectory(path_.substr(0, slash), 0755)) return -1;
  // The lock needs a file of its own, because the settings file is replaced and the journal
  // removed, and a lock on either would stay with a file that others no longer open. A failed open
  // is tried again at the next call.
  const std::string lockPath = path_ + ".lock";
  lockFd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  return lockFd_;
}

void SettingsSuite::journalChanges() {
  std::lock_guard<std::mutex> lock(mutex_);
  journaling_ = true;
}

int64_t SettingsSuite::storedBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fileSize(path_) + fileSize(journalPath_);
}

std::shared_ptr<SettingsSuite> SettingsSuite::standard(const AppFolders& folders) {
  return suite(folders, folders.appName());
}

std::string SettingsSuite::suitePath(const AppFolders& folders, const std::string& name) {
  return folders.preferences() + "/" + fileops::safeFileName(name) + ".json";
}

// Keyed by path, so two names that lead to the same file share one object.
std::shared_ptr<SettingsSuite> SettingsSuite::suite(const AppFolders& folders, const std::string& name) {
  std::string path = suitePath(folders, name);
  std::lock_guard<std::mutex> lock(registryMutex());
  auto& slot = registry()[path];
  if (std::shared_ptr<SettingsSuite> existing = slot.lock()) return existing;
  // Built with the registry still locked, so two threads cannot both load the same path and end up
  // with separate maps.
  auto made = std::make_shared<SettingsSuite>(name, path);
  slot = made;
  return made;
}

void SettingsSuite::readStored(std::map<std::string, PrefValue>* values, bool* damaged, bool logDamage) {
  values->clear();
  *damaged = false;
  // Stays 0 for a missing or damaged file, which leaves kMinJournalBytes as the limit that the
  // journal is measured against.
  fileBytes_ = 0;
  journalBytes_ = 0;
  if (std::optional<std::string> text = fileops::readFile(path_)) {
    rapidjson::Document doc;
    if (!parseJson(*text, &doc, nullptr, kJsonMaxDepth, true) || !doc.IsObject()) {
      if (logDamage) {
        logMessage(LOG_ERROR, "user defaults file %s is damaged; read as empty and kept until the next change",
                   path_.c_str());
      }
      *damaged = true;
    } else {
      for (const auto& member : doc.GetObject()) {
        (*values)[std::string(member.name.GetString(), member.name.GetStringLength())] = fromJson(member.value, 0);
      }
      fileBytes_ = static_cast<int64_t>(text->size());
    }
  }
  // Applied after the file and in order, so the last change to a key wins, and applied even when
  // the file was damaged.
  std::optional<std::string> text = fileops::readFile(journalPath_);
  if (!text) return;
  journalBytes_ = static_cast<int64_t>(text->size());
  size_t start = 0;
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    // For "A\nB" the first round takes "A" and moves start to 2; the second finds no newline,
    // takes "B" and ends. A last line without its newline still counts if it parses.
    bool complete = end != std::string::npos;
    std::string line = text->substr(start, complete ? end - start : std::string::npos);
    start = complete ? end + 1 : text->size();
    rapidjson::Document doc;
    bool applied = false;
    if (parseJson(line, &doc, nullptr, kJsonMaxDepth, true) && doc.IsObject()) {
      auto set = doc.FindMember("set");
      auto remove = doc.FindMember("remove");
      if (set != doc.MemberEnd() && set->value.IsObject()) {
        for (const auto& member : set->value.GetObject()) {
          (*values)[std::string(member.name.GetString(), member.name.GetStringLength())] = fromJson(member.value, 0);
        }
        applied = true;
      } else if (remove != doc.MemberEnd() && remove->value.IsString()) {
        values->erase(std::string(remove->value.GetString(), remove->value.GetStringLength()));
        // Only the presence of "clear" matters, not its value.
        applied = true;
      } else if (doc.HasMember("clear")) {
        values->clear();
        applied = true;
      }
    }
    if (!applied && logDamage) {
      // A kill in the middle of an append cuts the last line short; any
      // other bad line is damage. Either way the rest still counts.
      logMessage(complete ? LOG_ERROR : LOG_WARNING, "user defaults journal %s: %s line skipped",
                 journalPath_.c_str(), complete ? "a damaged" : "an unfinished last");
    }
  }
}

// Expects the mutex and normally the file lock to be held. True means that the whole line went
// out.
bool SettingsSuite::appendJournalLocked(const std::string& line) {
  // Another process may have folded the journal since: the open one is
  // gone from the folder, and lines written to it would be lost.
  if (journalFd_ >= 0 && !sameFile(journalFd_, journalPath_)) {
    close(journalFd_);
    journalFd_ = -1;
  }
  if (journalFd_ < 0) {
    size_t slash = path_.find_last_of('/');
    if (slash != std::string::npos && !fileops::ensureDirectory(path_.substr(0, slash), 0755)) return false;
    journalFd_ = open(journalPath_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (journalFd_ < 0) return false;
    // A line cut short by an earlier kill must not swallow the next one.
    int64_t size = fileSize(journalPath_);
    if (size > 0) {
      char last = 0;
      // journalFd_ is open for writing only, so the last byte is read through a separate
      // descriptor. A cut line that gets its newline here is skipped on reading instead of merging
      // with the next.
      int readFd = open(journalPath_.c_str(), O_RDONLY | O_CLOEXEC);
      if (readFd >= 0) {
        if (pread(readFd, &last, 1, size - 1) != 1) last = '\n';
        close(readFd);
      }
      if (last != '\n') {
        if (write(journalFd_, "\n", 1) != 1) {
          close(journalFd_);
          journalFd_ = -1;
          return false;
        }
        ++journalBytes_;
      }
    }
  }
  // Remembers the old end for undoing a partial write. The file lock keeps other processes from
  // appending in between.
  const off_t before = lseek(journalFd_, 0, SEEK_END);
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = write(journalFd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes makes no progress and is treated as a full disk, as the loop would
    // otherwise never end. If 25 of 40 bytes went out before the failure, the file is cut back to
    // its old length and 25 comes off the count.
    if (n <= 0) {
      // Whatever part went out is cut off again (which needs no room), so
      // the journal ends with whole lines and the next change reads back.
      const int error = n < 0 ? errno : ENOSPC;
      if (done > 0 && (before < 0 || ftruncate(journalFd_, before) != 0)) {
        // It could not be cut: the journal is opened again for the next
        // change, which first ends the cut line (read back as damage).
        close(journalFd_);
        journalFd_ = -1;
      }
      journalBytes_ -= static_cast<int64_t>(done);
      logMessage(LOG_ERROR, "user defaults journal %s could not be written: %s", journalPath_.c_str(),
                 strerror(error));
      return false;
    }
    done += static_cast<size_t>(n);
    journalBytes_ += n;
  }
  return true;
}

// Called with the mutex held; the file lock lasts until return, so append, size check and fold are
// one step for other processes. The line is ignored when journaling is off, as the whole map is
// written then.
bool SettingsSuite::persistLocked(const std::string& journalLine) {
  SuiteFileLock lock(lockFd(true));
  if (!journaling_) return writeLocked();
  // The change goes to the journal first, so that a fold, which reads the
  // suite from disk (every process's changes), has it too.
  if (!appendJournalLocked(journalLine)) return false;
  struct stat st{};
  // Asked of the file itself, because other processes append to the same journal and the running
  // count covers only what this object read or wrote.
  if (journalFd_ >= 0 && fstat(journalFd_, &st) == 0) journalBytes_ = static_cast<int64_t>(st.st_size);
  // A damaged file is moved aside by the next fold, as before.
  if (!damaged_ && journalBytes_ <= std::max(kMinJournalBytes, fileBytes_) + foldPostponedBytes_) return true;
  // The journal outgrew the file: folded into a new file, which takes room
  // for a whole copy. Where the disk lacks it, changes go on to the
  // journal (the fold is tried again once the journal has grown by as much
  // again). The change is kept either way.
  if (foldLocked()) {
    foldPostponedBytes_ = 0;
  } else {
    // This size is added to the limit. With a file of 200 KiB and a fold that failed at 201 KiB,
    // the next try comes once the journal exceeds 401 KiB.
    foldPostponedBytes_ = journalBytes_;
  }
  return true;
}

bool SettingsSuite::foldLocked() {
  // What the files hold, not what this object holds: other processes of
  // the suite append to the same journal.
  std::map<std::string, PrefValue> stored;
  bool damaged = false;
  // Read into a separate map: values_ stays as it is, so a fold does not bring other processes'
  // changes into this object. Damage is not logged, as each fold would repeat the message.
  readStored(&stored, &damaged, false);
  damaged_ = damaged_ || damaged;
  if (!writeValuesLocked(stored)) return false;
  damaged_ = false;
  return true;
}

bool SettingsSuite::writeLocked() { return writeValuesLocked(values_); }

bool SettingsSuite::writeValuesLocked(const std::map<std::string, PrefValue>& values) {
  size_t slash = path_.find_last_of('/');
  if (slash != std::string::npos && !fileops::ensureDirectory(path_.substr(0, slash), 0755)) return false;
  // The damaged file must be out of the way before the write below, which replaces whatever stands
  // at path_.
  if (damaged_) {
    std::string aside = path_ + ".damaged";
    if (rename(path_.c_str(), aside.c_str()) == 0) {
      logMessage(LOG_WARNING, "damaged user defaults file kept as %s", aside.c_str());
    }
    damaged_ = false;
  }
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
  writer.SetIndent(' ', 2);
  writer.StartObject();
  for (const auto& [key, value] : values) {
    writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
    writeJson(writer, value);
  }
  writer.EndObject();
  std::string text(buffer.GetString(), buffer.GetSize());
  text += '\n';
  // The file is written before the journal is removed, so a failed write leaves the journal in
  // place. If a fold is killed between the two steps, replaying the same lines over the new file
  // gives the same values again.
  if (!fileops::writeFileAtomically(path_, text, 0600)) return false;
  fileBytes_ = static_cast<int64_t>(text.size());
  // The file now holds everything the journal did.
  if (journalFd_ >= 0) {
    // The descriptor would go on pointing at the removed file; the next append opens a new one.
    close(journalFd_);
    journalFd_ = -1;
  }
  // The disk is checked as well as the count, since another process may have added lines that this
  // object has not counted.
  if (journalBytes_ > 0 || fileSize(journalPath_) > 0) {
    if (unlink(journalPath_.c_str()) != 0 && errno != ENOENT) {
      logMessage(LOG_ERROR, "user defaults journal %s could not be removed", journalPath_.c_str());
    }
    journalBytes_ = 0;
  }
  return true;
}

bool SettingsSuite::contains(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.count(key) != 0;
}

// Sorted, as the map keeps its keys in order.
std::vector<std::string> SettingsSuite::keys() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const auto& entry : values_) out.push_back(entry.first);
  return out;
}

// Returns a copy, so the caller holds nothing inside the map once the mutex is released. The typed
// reads below build on it and convert without the lock.
std::optional<PrefValue> SettingsSuite::get(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

// Numbers are turned into text; a boolean, list, dictionary or other JSON gives nothing.
std::optional<std::string> SettingsSuite::getString(const std::string& key) const {
  std::optional<PrefValue> v = get(key);
  if (!v) return std::nullopt;
  if (const std::string* s = v->string()) return *s;
  if (const int64_t* i = v->integer()) return std::to_string(*i);
  if (const double* d = v->real()) return formatDouble(*d);
  return std::nullopt;
}

// Converts where it can: Double 3.9 and the text "3.9" both give 3, true gives 1. A value out of
// range gives nothing.
std::optional<int64_t> SettingsSuite::getInt(const std::string& key) const {
  std::optional<PrefValue> v = get(key);
  if (!v) return std::nullopt;
  if (const int64_t* i = v->integer()) return *i;
  if (const double* d = v->real()) return doubleToInt(*d);
  if (const bool* b = v->boolean()) return *b ? 1 : 0;
  if (const std::string* s = v->string()) return parseInteger(*s);
  return std::nullopt;
}

std::optional<bool> SettingsSuite::getBool(const std::string& key) const {
  std::optional<PrefValue> v = get(key);
  if (!v) return std::nullopt;
  if (const bool* b = v->boolean()) return *b;
  if (const int64_t* i = v->integer()) return *i != 0;
  if (const double* d = v->real()) return *d != 0.0;
  // The words are matched without regard to case, then the text is tried as a number: "YES" and
  // "2" are true, "0" is false, "on" gives nothing.
  if (const std::string* s = v->string()) {
    if (strcasecmp(s->c_str(), "yes") == 0 || strcasecmp(s->c_str(), "true") == 0) return true;
    if (strcasecmp(s->c_str(), "no") == 0 || strcasecmp(s->c_str(), "false") == 0) return false;
    if (std::optional<double> d = parseNumber(*s)) return *d != 0.0;
  }
  return std::nullopt;
}

std::optional<double> SettingsSuite::getDouble(const std::string& key) const {
  std::optional<PrefValue> v = get(key);
  if (!v) return std::nullopt;
  if (const double* d = v->real()) return *d;
  // Integers beyond 2^53 may be rounded here.
  if (const int64_t* i = v->integer()) return static_cast<double>(*i);
  if (const bool* b = v->boolean()) return *b ? 1.0 : 0.0;
  if (const std::string* s = v->string()) return parseNumber(*s);
  return std::nullopt;
}

// Nothing is converted: a single string is not taken as a list of one. An empty list is still a
// value.
std::optional<std::vector<std::string>> SettingsSuite::getStringList(const std::string& key) const {
  std::optional<PrefValue> v = get(key);
  if (!v || !v->stringList()) return std::nullopt;
  return *v->stringList();
}

std::optional<PrefValue::Dict> SettingsSuite::getDict(const std::string& key) const {
  std::optional<PrefValue> v = get(key);
  if (!v || !v->dict()) return std::nullopt;
  return *v->dict();
}

bool SettingsSuite::set(const std::string& key, const PrefValue& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = values_.find(key);
  // Stays empty when the key is new, so that undoing the change erases the key instead of leaving
  // a default value.
  std::optional<PrefValue> before;
  if (found != values_.end()) before = found->second;
  values_[key] = value;
  if (persistLocked(journaling_ ? setLine(key, value) : std::string())) return true;
  // With journaling a failed change is taken back, so memory matches the disk. Without it the map
  // keeps the new value, and the next write of the whole file carries it.
  if (journaling_) {
    if (before) values_[key] = std::move(*before);
    else values_.erase(key);
  }
  return false;
}

bool SettingsSuite::remove(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = values_.find(key);
  if (found == values_.end()) return true;  // nothing changed
  // Moved out before the erase destroys it, in case the change has to be undone.
  PrefValue before = std::move(found->second);
  values_.erase(found);
  if (persistLocked(journaling_ ? removeLine(key) : std::string())) return true;
  if (journaling_) values_[key] = std::move(before);
  return false;
}

// Writes even when the map is already empty, unlike remove with a missing key, so keys that other
// processes stored are cleared from disk too.
bool SettingsSuite::removeAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::map<std::string, PrefValue> before;
  // Only journaling restores the old values, so the copy of the whole map is made only then.
  if (journaling_) before = values_;
  values_.clear();
  if (persistLocked(kClearLine)) return true;
  if (journaling_) values_ = std::move(before);
  return false;
}

// Stays true after loading a damaged file until a write of the whole file has dealt with it. While
// it is set, persistLocked folds at the next journaled change, whatever the journal's size.
bool SettingsSuite::loadedDamagedFile() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return damaged_;
}

}  // namespace vorel

#pragma once
// User defaults: small settings kept across launches, grouped in suites.
// Each suite is one JSON file, Library/Preferences/<suite>.json under the
// data root, rewritten atomically (temporary file, flush, rename) on every
// change, so a crash never leaves half a file.
//
// A file that cannot be read as a JSON object is logged and read as empty.
// It stays on disk untouched until the next change, which first moves it
// aside to <file>.damaged, so nothing it held is lost. Values of kinds this
// API does not set (null, mixed arrays) are kept and written back as they
// were.
//
// A suite that takes many changes (a page's localStorage) can journal
// them instead: each change is appended as one line to <file>.journal, so
// a change costs its own size rather than the whole file's, and a change
// that returned survives the process being killed. A change that could
// not be written (a full disk) is undone and reported (false), so that the
// suite holds only what is on disk. The journal is folded into the file
// (rewritten atomically as above) once it outgrows it; where the disk
// has no room for the new file, changes keep going to the journal. A
// journal left on disk is always read back after the file, whoever opens
// the suite; a last line cut short by a kill is dropped.
//
// Several processes may hold one suite (two players of one game): each
// reads and changes the files under an exclusive lock of <file>.lock, and
// the fold writes the file from what the file and the journal hold, not
// from the folding process's values, so every change any of them
// journaled is kept. A process sees the others' changes from its next
// start.
//
// One object per suite file is shared by everyone who asks for it. Any
// thread.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"

namespace vorel {

class PrefValue {
 public:
  enum class Type { String, Int, Bool, Double, StringList, Dict, Other };
  using Dict = std::map<std::string, PrefValue>;

  PrefValue();  // an empty string
  PrefValue(std::string value);
  PrefValue(const char* value);
  PrefValue(int value);
  PrefValue(int64_t value);
  PrefValue(bool value);
  PrefValue(double value);
  PrefValue(std::vector<std::string> value);
  PrefValue(Dict value);
  // A JSON value of another kind, kept as its text.
  static PrefValue otherJson(std::string jsonText);

  PrefValue(const PrefValue& other);
  PrefValue& operator=(const PrefValue& other);
  PrefValue(PrefValue&& other) noexcept;
  PrefValue& operator=(PrefValue&& other) noexcept;
  ~PrefValue();

  Type type() const { return type_; }
  // The value when it is of that type, else null.
  const std::string* string() const { return type_ == Type::String ? &text_ : nullptr; }
  const int64_t* integer() const { return type_ == Type::Int ? &int_ : nullptr; }
  const bool* boolean() const { return type_ == Type::Bool ? &bool_ : nullptr; }
  const double* real() const { return type_ == Type::Double ? &double_ : nullptr; }
  const std::vector<std::string>* stringList() const { return type_ == Type::StringList ? &list_ : nullptr; }
  const Dict* dict() const { return type_ == Type::Dict ? dict_.get() : nullptr; }
  const std::string* otherJsonText() const { return type_ == Type::Other ? &text_ : nullptr; }

  bool operator==(const PrefValue& other) const;

 private:
  Type type_ = Type::String;
  std::string text_;  // String, or the JSON text of Other
  int64_t int_ = 0;
  bool bool_ = false;
  double double_ = 0.0;
  std::vector<std::string> list_;
  std::unique_ptr<Dict> dict_;
};

class SettingsSuite {
 public:
  // The application's own suite (named after the application), in the
  // preferences folder of `folders`.
  static std::shared_ptr<SettingsSuite> standard(const AppFolders& folders);
  // A named suite. Any name is allowed; characters that cannot stand in a
  // file name are escaped in the file's name.
  static std::shared_ptr<SettingsSuite> suite(const AppFolders& folders, const std::string& name);
  // The file a suite of that name keeps its values in (the journal is the
  // same with ".journal" after it), whether or not it exists.
  static std::string suitePath(const AppFolders& folders, const std::string& name);

  const std::string& suiteName() const { return suiteName_; }
  const std::string& filePath() const { return path_; }

  bool contains(const std::string& key) const;
  std::vector<std::string> keys() const;  // sorted
  std::optional<PrefValue> get(const std::string& key) const;

  // Typed reads. Numbers and booleans read as each other; strings read as
  // numbers or booleans when they hold one ("12", "1.5", "YES", "true",
  // "0"); numbers read as strings. Nothing when the key is missing or the
  // value does not convert.
  std::optional<std::string> getString(const std::string& key) const;
  std::optional<int64_t> getInt(const std::string& key) const;
  std::optional<bool> getBool(const std::string& key) const;
  std::optional<double> getDouble(const std::string& key) const;
  std::optional<std::vector<std::string>> getStringList(const std::string& key) const;
  std::optional<PrefValue::Dict> getDict(const std::string& key) const;

  // Changes are written at once; false when the file could not be written
  // (the value is kept in memory and goes out with the next change; in a
  // journaled suite the change is undone instead).
  bool set(const std::string& key, const PrefValue& value);
  bool setString(const std::string& key, const std::string& value) { return set(key, PrefValue(value)); }
  bool setInt(const std::string& key, int64_t value) { return set(key, PrefValue(value)); }
  bool setBool(const std::string& key, bool value) { return set(key, PrefValue(value)); }
  bool setDouble(const std::string& key, double value) { return set(key, PrefValue(value)); }
  bool setStringList(const std::string& key, const std::vector<std::string>& value) { return set(key, PrefValue(value)); }
  bool setDict(const std::string& key, const PrefValue::Dict& value) { return set(key, PrefValue(value)); }
  // True when the key is gone afterwards and the file is up to date.
  bool remove(const std::string& key);
  bool removeAll();

  // Whether the file was unreadable at load and has not been replaced yet.
  bool loadedDamagedFile() const;

  // From now on changes go to the journal (see above).
  void journalChanges();
  const std::string& journalPath() const { return journalPath_; }
  // Bytes the suite takes on disk: the file and its journal.
  int64_t storedBytes() const;

  SettingsSuite(const std::string& suiteName, const std::string& path);  // use suite()
  ~SettingsSuite();

 private:
  // The descriptor of the suite's lock file (-1 when it cannot be made).
  int lockFd(bool makeFolder);
  // What the file and then the journal hold (journalBytes_ and fileBytes_
  // follow); under the lock.
  void readStored(std::map<std::string, PrefValue>* values, bool* damaged, bool logDamage);
  // After a change of values_: the change's journal line when journaling
  // (the journal folded into the file once it outgrew it), else the whole
  // file. Takes the lock.
  bool persistLocked(const std::string& journalLine);
  bool writeLocked();
  // The suite as it stands on disk written as the file; the journal goes.
  bool foldLocked();
  bool writeValuesLocked(const std::map<std::string, PrefValue>& values);
  bool appendJournalLocked(const std::string& line);

  const std::string suiteName_;
  const std::string path_;
  const std::string journalPath_;
  mutable std::mutex mutex_;
  std::map<std::string, PrefValue> values_;
  bool damaged_ = false;
  bool journaling_ = false;
  int journalFd_ = -1;
  int lockFd_ = -1;
  int64_t fileBytes_ = 0;
  int64_t journalBytes_ = 0;
  // Journal bytes past the usual bound, let in after a fold that failed.
  int64_t foldPostponedBytes_ = 0;
};

}  // namespace vorel

/*
 * Carries out a script's file calls as operation objects with two halves: run does the disk work
 * and leaves its outcome in fields such as error, errorText and result, and complete turns these
 * into a call of the callback's error or success method. submitFsOperation posts run to a worker
 * with complete as its completion, or calls both in turn. Since run may be on a worker, it must
 * not touch the callback. Operations given a path resolve it to a GamePath first and check the
 * kind of its root before they change the disk.
 */
#include "runtime/files/fs_operations.h"

#include <dirent.h>
#include <fcntl.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/foundation/file_ops.h"
#include "platform/foundation/log.h"
#include "runtime/core/async_tasks.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/file_util.h"
#include "runtime/files/folder_walk.h"
#include "runtime/files/game_files.h"
#include "runtime/files/zip_reader.h"

namespace vorel {

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// The length is passed along, so a zero byte inside the text does not cut it short.
void writeString(JsonWriter& writer, const std::string& text) {
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// The names in a folder without "." and "..", in the order the system
// lists them; false when the folder cannot be opened. Past kMaxWalkEntries
// names the listing stops and *tooMany (when given) is set.
bool listFolder(const std::string& folder, std::vector<std::string>* names, bool* tooMany = nullptr) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    // Tested before a name is added: exactly kMaxWalkEntries names are a full listing, and only
    // one more sets the flag.
    if (names->size() == kMaxWalkEntries) {
      if (tooMany) *tooMany = true;
      break;
    }
    names->emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return true;
}

std::string withSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

// Removes a folder and everything in it, what a folder holds before the
// folder. Links are removed, never followed. A tree past the walk's bounds
// is left whole and *end says which bound.
bool removeTree(const std::string& folder, WalkEnd* end) {
  std::vector<WalkEntry> entries;
  *end = walkFolder(folder, [&entries](const WalkEntry& entry) { entries.push_back(entry); });
  if (*end != WalkEnd::kDone) return false;
  bool ok = true;
  // The walk lists a folder before its contents, so going backwards empties each folder before its
  // rmdir: a, a/b, a/b/c are removed as c, b, a. A failure is remembered while the rest is still
  // removed, so false can also mean a tree that is partly gone.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const bool removed = S_ISDIR(it->own.st_mode) ? ::rmdir(it->diskPath.c_str()) == 0
                                                  : ::unlink(it->diskPath.c_str()) == 0;
    ok = removed && ok;
  }
  return ::rmdir(folder.c_str()) == 0 && ok;
}

// True when the game path names the folder of its root itself.
bool isRootFolder(GameFiles& files, const GamePath& g) {
  // Resolved paths are compared, so another spelling of the root, with a trailing slash or through
  // a link, still counts as the root. realpath gives null for a path that does not exist, which
  // answers false, and free accepts that null.
  char* folder = ::realpath(g.diskPath.c_str(), nullptr);
  char* root = ::realpath(gameRootFolder(files, g.kind).c_str(), nullptr);
  const bool same = folder && root && std::strcmp(folder, root) == 0;
  std::free(folder);
  std::free(root);
  return same;
}

// The system's reason in the words of the file system's other errors
// ("file name too long, open "user://user/..."").
std::string systemErrorText(int error, const char* op, const std::string& path) {
  std::string reason = std::strerror(error);
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return reason + ", " + op + " \"" + path + "\"";
}

// Every entry below a folder of the game's, a folder before what it holds,
// each as its relative path and stat, into the writer; entries without stat
// are left out. Links are listed (with the stat of what they lead to inside
// the root) but never walked: one pointing back up the tree would make the
// walk endless.
WalkEnd writeTreeStats(GameFiles& files, JsonWriter& writer, const GamePath& folder, const std::string& gameFolder) {
  // The visitor writes into the array the caller has opened, two elements for each entry: the
  // relative path, then the stat object. A walk that stops at a bound leaves that array partly
  // filled, so the caller must drop the buffer.
  return walkFolder(folder.diskPath, [&](const WalkEntry& entry) {
    std::optional<StatInfo> stat;
    if (S_ISLNK(entry.own.st_mode)) {
      stat = statGamePath(files, resolveGamePath(files, gameFolder + "/" + entry.relative));
    } else if ((S_ISREG(entry.own.st_mode) || S_ISDIR(entry.own.st_mode)) &&
               !(entry.relative.size() >= 3 && entry.relative.compare(entry.relative.size() - 3, 3, ".js") == 0)) {
      // Inside a folder that resolved inside its root, an entry that is no
      // link is inside too: its own lstat is its stat.
      stat = StatInfo{static_cast<uint32_t>(entry.own.st_mode), static_cast<int64_t>(entry.own.st_size),
                      static_cast<int64_t>(entry.own.st_atime), static_cast<int64_t>(entry.own.st_mtime),
                      S_ISDIR(entry.own.st_mode) != 0};
    }
    // Without a stat, and so left out, are links that lead to nothing the game may see, names
    // ending in ".js" that are no links, and entries such as sockets that are neither file, folder
    // nor link.
    if (!stat) return;
    writeString(writer, entry.relative);
    const std::string json = statToJson(*stat);
    // statToJson's text is JSON already, so it goes in raw; writeString would turn the object into
    // a quoted string.
    writer.RawValue(json.c_str(), json.size(), rapidjson::kObjectType);
  });
}

// The error of a walk past its bounds: the code and a text naming the
// bound and the path.
void reportWalkBound(FsOperation* operation, WalkEnd end, const char* op) {
  operation->error = kFsTreeTooLarge;
  operation->errorText = walkEndText(end) + ", " + op + " \"" + operation->path + "\"";
  logMessage(LOG_WARNING, "fs: %s", operation->errorText.c_str());
}

}  // namespace

// ---- base -------------------------------------------------------------------

FsOperation::FsOperation(std::shared_ptr<GameFiles> files, CoreObject* callback, std::string path)
    : path(std::move(path)), files_(std::move(files)), callback_(callback) {
  // The count goes up here and down in the destructor under the matching condition, so the two
  // stay paired as long as callback_ and files_ are not cleared in between. files_ is tested
  // because the parameter has been moved from.
  if (callback && files_) files_->countKeptCallback(1);
}

// An operation that is dropped without being completed gives its count back here as well.
FsOperation::~FsOperation() {
  if (callback_ && files_) files_->countKeptCallback(-1);
}

void FsOperation::reportError(double code) {
  ScriptValue args[2] = {ScriptValue::number(code), ScriptValue::fromString(errorText)};
  // The text is passed only when there is one: with an empty errorText the callback hears the code
  // as its single argument.
  CoreObject::callInternedMethod(callback_.get(), kScriptNone, kNameOnError, errorText.empty() ? 1 : 2, args);
}

void FsOperation::complete() {
  if (error != kFsOk) {
    reportError(error);
    return;
  }
  CoreObject::callInternedMethod(callback_.get(), kScriptNone, kNameOnSuccess);
}

void submitFsOperation(std::unique_ptr<FsOperation> operation, bool async, AsyncTaskSystem* tasks) {
  if (!operation) return;
  if (async && tasks && tasks->hasWorkers()) {
    // The completion owns the operation; the work only borrows it (a
    // worker is joined before a completion it queued can be dropped).
    std::shared_ptr<FsOperation> owned(operation.release());
    FsOperation* borrowed = owned.get();
    tasks->post([owned](void*) { owned->complete(); }, nullptr, [borrowed] { borrowed->run(); });
    return;
  }
  // Also the way of an async call when there are no workers: the callback is then called before
  // this function returns.
  operation->run();
  operation->complete();
}

// ---- operations ---------------------------------------------------------------

void FsAccess::run() {
  const GamePath g = resolveGamePath(files(), path);
  if (!gameFileExists(files(), g) && !gameDirectoryExists(g)) error = kFsNoEntry;
}

FsAppend::FsAppend(std::shared_ptr<GameFiles> files, CoreObject* callback, std::string path, ByteBuffer bytes)
    : FsOperation(std::move(files), callback, std::move(path)), bytes_(std::move(bytes)) {}

namespace {

// Package files are the game's own, read from its package: a write there
// could never be read back.
bool refusePackageWrite(FsOperation* operation, const GamePath& g, const char* op) {
  // True means the error is already set and the caller must return at once; the other kinds of
  // path are left for the caller to judge.
  if (g.kind != kGamePathPackage) return false;
  operation->error = kFsPermission;
  operation->errorText = std::string("permission denied, the package space is read-only, ") + op + " \"" +
                         operation->path + "\"";
  return true;
}

}  // namespace

void FsAppend::run() {
  const GamePath g = resolveGamePath(files(), path);
  if (refusePackageWrite(this, g, "append")) return;
  if (gameDirectoryExists(g)) {
    error = kFsIsADirectory;
  } else if (gameFileExists(files(), g)) {
    struct stat st{};
    // The quota is asked about the size the file will have, not the size of the addition: 1000
    // bytes on disk and 24 to append ask for 1024. A failed stat counts the present size as 0.
    const uint64_t now = ::stat(g.diskPath.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    if (!fitsFileSystemQuota(files(), g.diskPath, now + bytes_.size())) {
      error = kFsQuotaExceeded;
    } else if (g.diskPath.empty() || !appendToFile(g.diskPath, bytes_.data(), bytes_.size())) {
      error = kFsPermission;
    }
  } else {
    // Append does not create a file; a path that names nothing is an error, unlike in FsWrite.
    error = kFsNoEntry;
  }
}

FsWrite::FsWrite(std::shared_ptr<GameFiles> files, CoreObject* callback, std::string path, ByteBuffer bytes)
    : FsOperation(std::move(files), callback, std::move(path)), bytes_(std::move(bytes)) {}

void FsWrite::run() {
  const GamePath g = resolveGamePath(files(), path);
  if (refusePackageWrite(this, g, "open")) return;
  // An invalid path names no file of the game's: it is never written.
  if (g.kind == kGamePathInvalid || g.diskPath.empty()) {
    error = kFsPermission;
  } else if (!fitsFileSystemQuota(files(), g.diskPath, bytes_.size())) {
    error = kFsQuotaExceeded;
  } else if (const int failure = fileops::replaceFileAtomically(g.diskPath, bytes_.data(), bytes_.size(), 0644)) {
    // The failure is a system error number, 0 being success. Each such number ends in the same
    // code, so only the text tells a full disk from a name that is too long.
    error = kFsPermission;
    errorText = systemErrorText(failure, "open", path);
  }
}

FsMkdir::FsMkdir(std::shared_ptr<GameFiles> files, CoreObject* callback, std::string path, bool recursive)
    : FsOperation(std::move(files), callback, std::move(path)), recursive_(recursive) {}

void FsMkdir::run() {
  const GamePath g = resolveGamePath(files(), path);
  if (g.kind != kGamePathUser || g.diskPath.empty()) {
    error = kFsPermission;
    return;
  }
  const std::string root = gameRootFolder(files(), kGamePathUser);
  // The depth is counted below the user root: with the root "/u/", "/u/a/b" is cut to "a/b" and
  // gives 2. The min keeps substr from throwing when the path is shorter than the root, as the
  // root written without its last slash would be.
  if (pathDepth(g.diskPath.substr(std::min(root.size(), g.diskPath.size()))) > kMaxFolderDepth) {
    error = kFsPermission;
    errorText = "a folder may be at most " + std::to_string(kMaxFolderDepth) + " levels deep, mkdir \"" + path + "\"";
    return;
  }
  const std::string parent = parentDirectory(g.diskPath);
  struct stat st{};
  // Without the recursive flag the parent must already be a folder; stat follows links, so a link
  // to a folder will do. With the flag this test is skipped.
  if (!recursive_ && !parent.empty() && !(::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
    error = kFsNoEntry;
  } else if (::stat(g.diskPath.c_str(), &st) == 0) {
    // An existing target is an error with the recursive flag too, whether it is a folder or a
    // file.
    error = kFsExists;
  } else if (!makeDirectories(g.diskPath)) {
    error = kFsPermission;
  }
}

FsRmdir::FsRmdir(std::shared_ptr<GameFiles> files, CoreObject* callback, std::string path, bool recursive)
    : FsOperation(std::move(files), callback, std::move(path)), recursive_(recursive) {}

void FsRmdir::run() {
  const GamePath g = resolveGamePath(files(), path);
  // Existence is tested before the root's kind, so a missing folder is reported as missing
  // wherever the path points.
  if (!gameDirectoryExists(g)) {
    error = kFsNoEntry;
  } else if (g.kind != kGamePathUser || isRootFolder(files(), g)) {
    // The user root itself stays: every later write of the game needs it.
    error = kFsPermission;
  } else if (recursive_) {
    WalkEnd end = WalkEnd::kDone;
    if (removeTree(g.diskPath, &end)) return;
    // removeTree answers false for two different outcomes, and end tells them apart: at a bound
    // nothing was removed, while after a failed removal part of the tree may be gone.
    if (end == WalkEnd::kTooDeep || end == WalkEnd::kTooMany) return reportWalkBound(this, end, "rmdir");
    error = kFsRmdirFailed;
  } else if (::rmdir(g.diskPath.c_str()) != 0) {
    // The system's rmdir takes only an empty folder, so a folder with contents ends here when the
    // recursive flag is not set.
    error = kFsRmdirFailed;
  }
}

void FsReadDir::run() {
  const GamePath g = resolveGamePath(files(), path);
  std::vector<std::string> names;
  bool tooMany = false;
  if (!gameDirectoryExists(g)) {
    // A path that names a file is told apart from one that names nothing.
    error = gameFileExists(files(), g) ? kFsNotADirectory : kFsNoEntry;
  } else if (g.kind != kGamePathUser) {
    error = kFsPermission;
  } else if (!listFolder(g.diskPath, &names, &tooMany)) {
    error = kFsNoEntry;
  } else if (tooMany) {
    // A listing cut at the bound is not handed out: the script gets the error, not the part that
    // was read.
    reportWalkBound(this, WalkEnd::kTooMany, "scandir");
  } else {
    // The answer is JSON text such as ["a.txt","img"], which complete passes on as one string; an
    // empty folder gives [].
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartArray();
    for (const std::string& name : names) writeString(writer, name);
    writer.EndArray();
    result.assign(buffer.GetString(), buffer.GetSize());
  }
}

void FsReadDir::complete() {
  if (error != kFsOk) return FsOperation::complete();
  ScriptValue arg = ScriptValue::fromString(result);
  CoreObject::callInternedMethod(callback(), kScriptNone, kNameOnSuccess, 1, &arg);
}

FsReadFile::FsReadFile(std::shared_ptr<GameFiles> files, CoreObject* callback, std::string path, int32_t encoding)
    : FsOperation(std::move(files), callback, std::move(path)), encoding(encoding) {}

void FsReadFile::run() {
  const GamePath g = resolveGamePath(files(), path);
  if (!gameFileExists(files(), g)) {
    error = kFsNoEntry;
    return;
  }
  // A file the script cannot take whole fails rather than answering with
  // nothing: past the bound (known before anything is read), or a package
  // entry its bounds refused or that did not read.
  if (g.kind == kGamePathPackage) {
    // The listed size is what lets an empty read be judged: no bytes from an entry of size 0 is an
    // empty file, no bytes from an entry listed at 500 is a failed read.
    const uint64_t size = files().packageFileInfo(g.path).size;
    bytes = readGameFile(files(), g, encoding == 1);
    if (bytes.empty() && size > 0) error = kFsTooLarge;
    return;
  }
  struct stat st{};
  // A file of exactly kMaxWholeFileRead bytes is still read. The size is taken from stat, so an
  // oversized file costs no memory.
  if (::stat(g.diskPath.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) > kMaxWholeFileRead) {
    logMessage(LOG_WARNING, "fs.readFile: %s is %llu bytes, more than %llu read whole", path.c_str(),
               static_cast<unsigned long long>(st.st_size), static_cast<unsigned long long>(kMaxWholeFileRead));
    error = kFsTooLarge;
    return;
  }
  bytes = readGameFile(files(), g, encoding == 1);
}

void FsReadFile::complete() {
  if (error != kFsOk) return FsOperation::complete();
  ScriptValue arg;
  if (encoding == 1) {
    // An empty file still arrives as an array buffer of length 0; the static byte gives it a valid
    // pointer whatever data() returns for an empty buffer.
    static const uint8_t kNoBytes[1] = {0};
    arg = ScriptValue::fromTypedArray(kScriptArrayBuffer, bytes.empty() ? kNoBytes : bytes.data(), bytes.size());
  } else if (bytes.empty()) {
    arg = ScriptValue::fromCString(nullptr);
  } else {
    const char* text = reinterpret_cast<const char*>(bytes.data());
    // The text ends at the first zero byte, or with the last byte when there is none: the bytes a,
    // b, 0, c give "ab". strnlen keeps the search inside the buffer, which need not end in a zero.
    arg = ScriptValue::fromString(text, strnlen(text, bytes.size()));
  }
  CoreObject::callInternedMethod(callback(), kScriptNone, kNameOnSuccess, 1, &arg);
}

FsRename::FsRename(std::shared_ptr<GameFiles> files, CoreObject* callback, std::string oldPath, std::string newPath)
    : FsOperation(std::move(files), callback, std::move(oldPath)), newPath_(std::move(newPath)) {}

void FsRename::run() {
  const GamePath from = resolveGamePath(files(), path);
  if (!gameFileExists(files(), from) && !gameDirectoryExists(from)) {
    error = kFsNoEntry;
    return;
  }
  const GamePath to = resolveGamePath(files(), newPath_);
  // Only the target is held to the user root. For the source a disk path is enough, so a file can
  // be moved in from another root.
  if (to.kind != kGamePathUser || to.diskPath.empty() || from.diskPath.empty()) {
    error = kFsPermission;
    return;
  }
  // A folder moved below another stays within the depth a game's folders
  // may have, as mkdir keeps them.
  if (gameDirectoryExists(from)) {
    const std::string root = gameRootFolder(files(), kGamePathUser);
    int deepest = 0;
    // The deepest entry below the source moves along with it: a folder holding a/b has deepest 2,
    // and moved to x/y below the user root it reaches 2 + 2 = 4 levels. An empty folder leaves
    // deepest at 0.
    const WalkEnd end = walkFolder(from.diskPath, [&deepest](const WalkEntry& entry) {
      deepest = std::max(deepest, entry.depth);
    });
    const int depth = pathDepth(to.diskPath.substr(std::min(root.size(), to.diskPath.size()))) + deepest;
    // Judged before the depth, because a walk stopped at a bound has seen only part of the tree
    // and deepest may be too small.
    if (end == WalkEnd::kTooDeep || end == WalkEnd::kTooMany) return reportWalkBound(this, end, "rename");
    if (depth > kMaxFolderDepth) {
      error = kFsPermission;
      errorText = "a folder may be at most " + std::to_string(kMaxFolderDepth) + " levels deep, rename \"" +
                  newPath_ + "\"";
      return;
    }
  }
  if (!renamePath(from.diskPath, to.diskPath)) error = kFsPermission;
}

FsSaveFile::FsSaveFile(std::shared_ptr<GameFiles> files, CoreObject* callback, std::string tempPath,
                       std::string targetPath)
    : FsOperation(std::move(files), callback, std::move(tempPath)), target_(std::move(targetPath)) {}

void FsSaveFile::run() {
  const GamePath temp = resolveGamePath(files(), path);
  if (!gameFileExists(files(), temp)) {
    error = kFsNoTempFile;
    return;
  }
  if (temp.kind != kGamePathTmp) {
    error = kFsPermission;
    return;
  }
  // Three cases follow: a user target gets the file under the name given, a cache target or an
  // empty one gets it under the cache root, and any other target is refused.
  GamePath target = target_.empty() ? GamePath{} : resolveGamePath(files(), target_);
  if (!target_.empty() && target.kind == kGamePathUser) {
    if (target.diskPath.empty() || !renamePath(temp.diskPath, target.diskPath)) {
      error = kFsPermission;
    } else {
      result = target_;
    }
    return;
  }
  if (!target_.empty() && target.kind != kGamePathCache) {
    error = kFsPermission;
    return;
  }
  // Saved under the cache root with the name it had below the tmp root.
  const std::string tmpRoot = gameRootFolder(files(), kGamePathTmp);
  const std::string below = temp.diskPath.substr(tmpRoot.size());
  const std::string savedPath = "user://cache/" + below;
  const GamePath saved = resolveGamePath(files(), savedPath);
  if (saved.diskPath.empty() || !renamePath(temp.diskPath, saved.diskPath)) {
    error = kFsNoEntry;
    return;
  }
  removePath(temp.diskPath);
  // The script learns the saved path from here: a cache target chose the root only, and the name
  // it gave is not used.
  result = savedPath;
}

void FsSaveFile::complete() {
  if (error != kFsOk) return FsOperation::complete();
  ScriptValue arg = ScriptValue::fromString(result);
  CoreObject::callInternedMethod(callback(), kScriptNone, kNameOnSuccess, 1, &arg);
}

FsStat::FsStat(std::shared_ptr<GameFiles> files, CoreObject* callback, std::string path, bool recursive)
    : FsOperation(std::move(files), callback, std::move(path)), recursive_(recursive) {}

void FsStat::run() {
  const GamePath g = resolveGamePath(files(), path);
  // The recursive flag matters only for a folder below the user root; any other path falls through
  // to the single stat at the end.
  if (recursive_ && g.kind == kGamePathUser && gameDirectoryExists(g)) {
    // Trailing slashes go because writeTreeStats joins each entry's name with a slash of its own.
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartArray();
    const WalkEnd end = writeTreeStats(files(), writer, g, folder);
    // The early returns leave result unset, so the half-written array in the buffer is dropped.
    if (end == WalkEnd::kTooDeep || end == WalkEnd::kTooMany) return reportWalkBound(this, end, "stat");
    if (end == WalkEnd::kUnreadable) {
      error = kFsNoEntry;
      return;
    }
    if (std::optional<StatInfo> own = statGamePath(files(), g)) {
      // The folder's own stat comes last, under "/", a name that no relative path below the folder
      // can have.
      writer.String("/");
      const std::string json = statToJson(*own);
      writer.RawValue(json.c_str(), json.size(), rapidjson::kObjectType);
    }
    writer.EndArray();
    result.assign(buffer.GetString(), buffer.GetSize());
    // Passed to the callback beside the text, so that the script can tell the array of a tree from
    // the object of a single stat.
    isList = true;
    return;
  }
  std::optional<StatInfo> stat = statGamePath(files(), g);
  if (!stat) {
    error = kFsNoEntry;
    return;
  }
  result = statToJson(*stat);
}

void FsStat::complete() {
  if (error != kFsOk) return FsOperation::complete();
  ScriptValue args[2] = {ScriptValue::fromString(result), ScriptValue::boolean(isList)};
  CoreObject::callInternedMethod(callback(), kScriptNone, kNameOnSuccess, 2, args);
}

void FsUnlink::run() {
  const GamePath g = resolveGamePath(files(), path);
  if (gameFileExists(files(), g)) {
    // The range test relies on the order of the path kinds: those from kGamePathUser to
    // kGamePathTmp may be removed, so a new kind placed between them would become removable too.
    if (g.kind < kGamePathUser || g.kind > kGamePathTmp || !removePath(g.diskPath)) error = kFsPermission;
  } else {
    error = gameDirectoryExists(g) ? kFsUnlinkDirectory : kFsNoEntry;
  }
}

FsSavedFileList::FsSavedFileList(std::shared_ptr<GameFiles> files, CoreObject* callback)
    : FsOperation(std::move(files), callback, std::string()) {}

void FsSavedFileList::run() {
  const std::string root = gameRootFolder(files(), kGamePathCache);
  std::vector<std::string> names;
  if (root.empty() || !listFolder(root, &names)) {
    // Kept apart from error, since complete reports this case with the code 0 and not with the
    // value of error.
    rootUnreadable = true;
    return;
  }
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartArray();
  for (const std::string& name : names) {
    struct stat st{};
    // Root and name are joined without a slash, so the root must end in one. An entry whose stat
    // fails, such as a link to nothing or a file removed since the listing, is left out.
    if (::stat((root + name).c_str(), &st) != 0) continue;
    writer.StartObject();
    writer.Key("filePath");
    writeString(writer, "user://cache/" + name);
    writer.Key("size");
    writer.Int64(st.st_size);
    writer.Key("createTime");
    writer.Int64(st.st_atime);
    writer.EndObject();
  }
  writer.EndArray();
  result.assign(buffer.GetString(), buffer.GetSize());
}

void FsSavedFileList::complete() {
  if (rootUnreadable) return reportError(0);
  ScriptValue arg = ScriptValue::fromString(result);
  CoreObject::callInternedMethod(callback(), kScriptNone, kNameOnSuccess, 1, &arg);
}

void FsRemoveSavedFile::run() {
  const GamePath g = resolveGamePath(files(), path);
  // Each failure, from a path outside the cache root to a removal that did not work, gives the
  // same code. removePath is reached only when the first two tests have passed.
  if (g.kind != kGamePathCache || !gameFileExists(files(), g) || !removePath(g.diskPath)) error = kFsNoTempFile;
}

FsCopy::FsCopy(std::shared_ptr<GameFiles> files, CoreObject* callback, std::string source, std::string target)
    : FsOperation(std::move(files), callback, std::move(source)), target_(std::move(target)) {}

void FsCopy::run() {
  const GamePath source = resolveGamePath(files(), path);
  if (!gameFileExists(files(), source)) {
    error = kFsNoEntry;
    return;
  }
  const GamePath target = resolveGamePath(files(), target_);
  if (target.kind != kGamePathUser || target.diskPath.empty()) {
    error = kFsPermission;
    return;
  }
  const std::string parent = parentDirectory(target.diskPath);
  struct stat st{};
  // A copy makes no folders: the target's parent must already exist. An empty parent skips the
  // test.
  if (!parent.empty() && !(::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
    error = kFsNoEntry;
    return;
  }
  ByteBuffer bytes = readGameFile(files(), source, true);
  // The size asked for is that of the whole target file after the copy, not a difference from a
  // file already there.
  if (!fitsFileSystemQuota(files(), target.diskPath, bytes.size())) {
    error = kFsQuotaExceeded;
  } else if (const int failure = fileops::replaceFileAtomically(target.diskPath, bytes.data(), bytes.size(), 0644)) {
    error = kFsPermission;
    errorText = systemErrorText(failure, "copyFile", target_);
  }
}

FsUnzip::FsUnzip(std::shared_ptr<GameFiles> files, CoreObject* callback, std::string zipPath, std::string targetFolder)
    : FsOperation(std::move(files), callback, std::move(zipPath)), target_(std::move(targetFolder)) {}

void FsUnzip::run() {
  const GamePath zip = resolveGamePath(files(), path);
  if (!gameFileExists(files(), zip)) {
    error = kFsNoEntry;
    return;
  }
  const GamePath target = resolveGamePath(files(), withSlash(target_));
  if (target.kind != kGamePathUser || target.diskPath.empty()) {
    error = kFsPermission;
    return;
  }
  if (!gameDirectoryExists(target)) {
    error = kFsNoEntry;
    errorText = "no such file or directory, unzip target \"" + target_ + "\"";
    return;
  }
  ZipReader reader;
  // Set before openMemory, so the limit is in place before the reader sees the archive.
  reader.setEntryLimit(files().rules().maxPackageEntrySize);
  if (!reader.openMemory(readGameFile(files(), zip, true))) {
    logMessage(LOG_WARNING, "unzip: %s is no zip archive", path.c_str());
    error = kFsNoEntry;
    errorText = "not a zip archive, unzip \"" + path + "\"";
    return;
  }
  const std::string folder = withSlash(target.diskPath);
  const std::string userRoot = gameRootFolder(files(), kGamePathUser);
  // Taken once for the loop below: a target two folders under the user root gives 2, and an entry
  // "c/d.txt" then lies at 2 + 2 = 4, its file name counted.
  const int targetDepth = pathDepth(folder.substr(std::min(userRoot.size(), folder.size())));
  const std::vector<std::string> names = reader.entryNames();
  // What one unzip writes is bounded as one download is: a small archive
  // of many entries, each under the entry bound, can hold gigabytes. The
  // sizes the archive lists are summed before anything is written (an
  // entry inflates to its listed size or is not read).
  const int64_t bound = files().rules().maxUnzipBytes;
  uint64_t total = 0;
  for (const std::string& name : names) total += reader.getFileInfo(name).size;
  if (names.size() > kMaxWalkEntries) {
    error = kFsPermission;
    errorText = "the archive holds " + std::to_string(names.size()) + " entries, more than " +
                std::to_string(kMaxWalkEntries) + ", unzip \"" + path + "\"";
    logMessage(LOG_ERROR, "unzip: %s", errorText.c_str());
    return;
  }
  // A bound of 0 or less means no limit. Testing it first also keeps a negative value out of the
  // cast, which would turn it into a huge one.
  if (bound > 0 && total > uint64_t(bound)) {
    logMessage(LOG_ERROR, "unzip: %s holds %llu bytes, over the limit of %lld", path.c_str(),
               static_cast<unsigned long long>(total), static_cast<long long>(bound));
    error = kFsPermission;
    errorText = "the archive holds " + std::to_string(total) + " bytes, over the limit of " +
                std::to_string(bound) + " bytes, unzip \"" + path + "\"";
    return;
  }
  // The full total is asked for as new bytes; files the archive would overwrite are not named to
  // the check.
  if (!fitsFileSystemQuotaAdding(files(), total)) {
    error = kFsQuotaExceeded;
    return;
  }
  // Every entry is tried; a file that could not be written (a full disk, a
  // folder in its place) fails the whole unzip instead of leaving the game
  // to find empty or cut files later.
  bool writeFailed = false;
  // Starts with the names the reader itself turned down, which are not among entryNames; the loop
  // adds its own refusals.
  std::vector<std::string> refused = reader.refusedEntryNames();
  for (const std::string& name : names) {
    ByteBuffer bytes = reader.readFile(name);
    if (bytes.empty() && reader.getFileInfo(name).size != 0) {  // unreadable entry
      refused.push_back(name);
      continue;
    }
    const std::string file = folder + name;
    // Comes before ensureParentDirectory, so that an entry such as "../x" makes no folder outside
    // the target either.
    if (!staysInsideFolder(file, folder)) {
      logMessage(LOG_WARNING, "unzip: entry %s leads outside %s", name.c_str(), target_.c_str());
      refused.push_back(name);
      continue;
    }
    // A target at depth 250 takes an entry of six names, file included, but not one of seven.
    if (targetDepth + pathDepth(name) > kMaxFolderDepth) {
      logMessage(LOG_WARNING, "unzip: entry %s lies more than %d levels deep", name.c_str(), kMaxFolderDepth);
      refused.push_back(name);
      continue;
    }
    if (!ensureParentDirectory(file)) {
      writeFailed = true;
      continue;
    }
    if (!writeWholeFile(file, bytes.data(), bytes.size())) {
      logMessage(LOG_WARNING, "unzip: cannot write %s", file.c_str());
      struct stat st{};
      // lstat looks at the name itself, so only a regular file is removed; a folder or a link in
      // its place stays.
      if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(file.c_str());  // no cut file stays
      writeFailed = true;
    }
  }
  // A failed write outranks refusals, and files already written stay on disk. Otherwise the unzip
  // fails only when everything was refused: three names refused in the loop and two by the reader
  // make 5 = 3 + 2. With some entries written and others refused it succeeds, as does an archive
  // with no entries.
  if (writeFailed) {
    error = kFsPermission;
  } else if (!refused.empty() && refused.size() == names.size() + reader.refusedEntryNames().size()) {
    // Nothing was written: not a success.
    error = kFsPermission;
    errorText = "every entry was refused (unreadable or leading outside the target):";
    for (const std::string& name : refused) errorText += " \"" + name + "\"";
    errorText += ", unzip \"" + path + "\"";
  }
}

}  // namespace vorel

#pragma once
// The game file system: game paths and the files they name.
//
// Games address their own files by game paths. "user://user/...",
// "user://cache/..." and "user://tmp/..." name files under the writable
// roots (a lasting user folder, saved downloads, fresh downloads); any other
// text without a scheme names a file of the read-only package space (the
// loaded game packages), whose copies on disk live under the package root.
// The roots are the folders of GameFiles::makeFileSystemRoots under the
// work folder; before they are made no game path has a disk file. Every
// function takes the game files it works in.
//
// A game path never leaves its root: ".." segments and paths that reach
// outside the root's real folder through a symbolic link resolve as
// invalid, as does a path holding a NUL character (the disk would see only
// the name before it), and every operation refuses an invalid path with
// its error code.
//
// Any thread (the async workers run file operations); only the disk and the
// game files' locked package reads are touched.

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/core/util/byte_buffer.h"

namespace vorel {

class GameFiles;

enum GamePathKind : int32_t {
  kGamePathPackage = 0,
  kGamePathUser = 1,
  kGamePathCache = 2,
  kGamePathTmp = 3,
  kGamePathInvalid = 4,
};

// Codes handed to a callback's onError.
enum FsError : int32_t {
  kFsOk = 0,
  kFsNoEntry = 1,          // no such file or folder, missing parent, no stat
  kFsNoTempFile = 2,       // saveFile's temp file missing; removeSavedFile refused
  kFsNotADirectory = 3,    // readDir of a file
  kFsRmdirFailed = 4,
  kFsIsADirectory = 5,     // appendFile to a folder
  kFsPermission = 6,       // wrong root, failed write, rename or mkdir
  kFsExists = 7,           // mkdir of something that exists
  kFsUnlinkDirectory = 8,  // unlink of a folder
  kFsTooLarge = 9,         // readFile of a file past kMaxWholeFileRead, or a package entry that did not read
  kFsQuotaExceeded = 10,   // a write past the file system's quota
  kFsTreeTooLarge = 11,    // a folder walk (stat, rmdir, readDir) past its depth or entry bound
};

// The largest file readFile reads whole into the script (a package entry
// has its own, smaller bound: the option kMaxPackageEntrySizeOption).
constexpr uint64_t kMaxWholeFileRead = uint64_t{1} << 30;

struct GamePath {
  GamePathKind kind = kGamePathInvalid;
  // The game path (package space: without leading '/').
  std::string path;
  // The file on disk; empty for invalid paths and before the roots are set.
  std::string diskPath;
};

struct StatInfo {
  uint32_t mode = 0;
  int64_t size = 0;
  int64_t lastAccessedTime = 0;
  int64_t lastModifiedTime = 0;
  bool isDirectory = false;
};

// The folder of a writable root or the package root ("user/", "cache/",
// "tmp/", "package/", "subpacks/") with its trailing '/', empty before the
// roots are set.
std::string gameRootFolder(GameFiles& files, GamePathKind kind);

GamePath resolveGamePath(GameFiles& files, const std::string& text);

// Package space: a loaded package holds the path. Writable roots: the disk
// file is an existing regular file. Invalid: false.
bool gameFileExists(GameFiles& files, const GamePath& path);
// Writable roots only: the disk path is an existing folder.
bool gameDirectoryExists(const GamePath& path);
// Package space: the entry as stored; writable roots: the disk file
// (decoded to UTF-8 text unless raw). Empty for invalid paths or missing files.
ByteBuffer readGameFile(GameFiles& files, const GamePath& path, bool raw);

// The quota of the game's files: what its user, cache and tmp folders hold
// together stays within the option kFileSystemQuotaOption. A write that
// would pass it fails (kFsQuotaExceeded) and writes nothing; one that does
// not make the folders larger always goes on, so folders an earlier version
// let grow stay readable and can be made smaller.
// Whether a write that leaves diskPath holding newBytes (in place of what
// it holds now) fits. Any thread.
bool fitsFileSystemQuota(GameFiles& files, const std::string& diskPath, uint64_t newBytes);
// The same for newBytes written as new files.
bool fitsFileSystemQuotaAdding(GameFiles& files, uint64_t newBytes);
// Whether a download file of newBytes fits, counted as taking the place of
// what it and the target file hold now.
bool downloadFitsFileSystemQuota(GameFiles& files, const std::string& target, const std::string& downloadFile,
                                 uint64_t newBytes);
// A path ending in ".js" has no stat. Package entries: mode 0100600, the
// uncompressed size, both times the entry's DOS date-time as stored.
std::optional<StatInfo> statGamePath(GameFiles& files, const GamePath& path);
// {"mode":..,"size":..,"lastAccessedTime":..,"lastModifiedTime":..}
std::string statToJson(const StatInfo& stat);

// Copies the package file of a package-space game path to the package root
// (written anew on every call, through a temporary file, so a reader never
// sees half of it) and answers its disk path; "" when no package holds it
// or writing failed (logged at ERROR).
std::string staticUnzipFile(GameFiles& files, const std::string& gamePath);

// The disk file of a game path (script toDiskPath): "" when the file does
// not exist; package files are extracted to the package root first ("" when
// that fails).
std::string getDiskPath(GameFiles& files, const std::string& gamePath);

// The text before the last '/' (one trailing '/' ignored); "" without '/'.
std::string parentDirectory(const std::string& path);
// Makes the parent folder of a path; logs "mkdir [%s] failed" on failure.
bool ensureParentDirectory(const std::string& path);

// True when the disk path, with symbolic links resolved as far as it exists,
// lies inside the root folder (a dangling link counts as outside).
bool staysInsideFolder(const std::string& diskPath, const std::string& folder);

// Whether a package path a script names belongs to the game: a relative
// name without ".." segments (read from the loaded packages or the
// application's resources), or a file under the work folder (downloads and
// the game file system), the preload folder or the application's resources.
bool isGamePackagePath(GameFiles& files, const std::string& path);

}  // namespace vorel

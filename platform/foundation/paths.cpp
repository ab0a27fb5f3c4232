/*
 * Works out the data root from the environment or a given path and derives the other folders from
 * it. Both factories pass the root through canonicalRoot, since the constructor stores its
 * arguments unchanged. The with... methods alter one field of a copy, leaving the original as it
 * was. Getters for folders under the root go through folderUnderRoot, which ensures the folder
 * exists on every call.
 */
#include "platform/foundation/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/foundation/file_ops.h"
#include "platform/foundation/log.h"
#include "platform/foundation/secret_keeper.h"

namespace vorel {
namespace {

// Stops at one character so that "/" stays the root: "/data//" becomes "/data", "/" stays "/".
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The root as one absolute path without ".", ".." or links where it
// exists: every file below it is named from it, and a name with ".." in it
// would not be taken as one of ours (the disk cache hands out and reads
// back such names).
std::string canonicalRoot(const std::string& path) {
  if (path.empty()) return path;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) {
    logMessage(LOG_WARNING, "data root %s cannot be made absolute: %s", path.c_str(), error.message().c_str());
    return withoutTrailingSlashes(path);
  }
  // Resolves links in the leading part that exists and normalizes the rest as text, so the root
  // need not exist yet.
  std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
  // Here "." and ".." are removed by text alone, with links left unresolved.
  if (error) canonical = absolute.lexically_normal();
  // Normalizing can keep a final slash ("/data/" stays "/data/"), so it is stripped afterwards.
  return withoutTrailingSlashes(canonical.string());
}

std::string homeDir() {
  const char* home = getenv("HOME");
  if (home && home[0] == '/') return home;
  // No usable $HOME (a service account): ask the password database.
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  // getpwuid_r also returns 0 when the user has no entry and then leaves found null, so both are
  // checked. pw_dir points into buffer; returning it as std::string copies it before buffer is
  // freed.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return "/tmp";
}

// The name becomes one folder level; keep it one.
std::string oneLevelName(const std::string& name) {
  return name.empty() ? std::string(kDefaultAppName) : fileops::safeFileName(name);
}

}  // namespace

std::string dataRootFromEnvironment(const std::string& app) {
  const char* home = getenv("VOREL_HOME");
  // $VOREL_HOME is the whole root: no application name is appended, and a relative value is
  // resolved against the working folder. Set but empty counts as not set.
  if (home && home[0] != '\0') return canonicalRoot(home);
  // A relative $XDG_DATA_HOME is invalid and ignored, as the base-directory
  // rules say.
  const char* xdg = getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return canonicalRoot(withoutTrailingSlashes(xdg) + "/" + oneLevelName(app));
  return canonicalRoot(withoutTrailingSlashes(homeDir()) + "/.local/share/" + oneLevelName(app));
}

AppFolders::AppFolders(std::string app, std::string root, std::string bundle)
    : appName_(std::move(app)), root_(std::move(root)), bundle_(std::move(bundle)) {}

AppFolders AppFolders::fromEnvironment(const std::string& app) {
  // dataRootFromEnvironment applies oneLevelName itself, so it gets the raw name; the stored
  // appName_ then equals the folder level used in the default root.
  return AppFolders(oneLevelName(app), dataRootFromEnvironment(app), defaultBundleFolder());
}

AppFolders AppFolders::atRoot(const std::string& root, const std::string& bundle) {
  return AppFolders(kDefaultAppName, canonicalRoot(root),
                    bundle.empty() ? defaultBundleFolder() : withoutTrailingSlashes(bundle));
}

AppFolders AppFolders::withBundle(const std::string& bundle) const {
  // Copying first carries over the root, the name and the chosen secret keeper.
  AppFolders folders = *this;
  folders.bundle_ = bundle.empty() ? defaultBundleFolder() : withoutTrailingSlashes(bundle);
  return folders;
}

AppFolders AppFolders::withSecretKeeper(std::shared_ptr<SecretKeeperChoice> keeper) const {
  AppFolders folders = *this;
  folders.secretKeeper_ = std::move(keeper);
  return folders;
}

SecretKeeper* AppFolders::secretKeeper() const { return secretKeeper_ ? secretKeeper_->keeper() : nullptr; }

std::string AppFolders::folderUnderRoot(const char* relative) const {
  std::string path = root_ + "/" + relative;
  // A failure is only logged and the path is still returned, so a caller learns of it when it uses
  // the folder.
  if (!fileops::ensureDirectory(path, 0755)) {
    logMessage(LOG_ERROR, "data folder %s cannot be created", path.c_str());
  }
  return path;
}

std::string AppFolders::documents() const { return folderUnderRoot("Documents"); }
std::string AppFolders::library() const { return folderUnderRoot("Library"); }
std::string AppFolders::caches() const { return folderUnderRoot("Library/Caches"); }
std::string AppFolders::preferences() const { return folderUnderRoot("Library/Preferences"); }

std::string defaultBundleFolder() {
  std::string dir = executableDir();
  // Avoids "//bundle" when the executable sits directly in "/".
  return dir == "/" ? "/bundle" : dir + "/bundle";
}

std::string executableDir() {
  std::vector<char> buffer(4096);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return ".";
  // readlink writes no terminating zero, so the length comes from n.
  std::string exe(buffer.data(), static_cast<size_t>(n));
  size_t slash = exe.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // With the only slash at index 0, substr would give an empty string, hence "/";
  // "/opt/vorel/player" gives "/opt/vorel".
  return slash == 0 ? "/" : exe.substr(0, slash);
}

}  // namespace vorel

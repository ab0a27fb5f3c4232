#include "platform/foundation/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/foundation/file_ops.h"
#include "platform/foundation/log.h"

namespace vorel {
namespace {

struct PathState {
  std::mutex mutex;
  std::string appName = "vorel";
  std::string dataRootOverride;
  std::string bundleOverride;
};

PathState& state() {
  static PathState s;
  return s;
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string homeDir() {
  const char* home = getenv("HOME");
  if (home && home[0] == '/') return home;
  // No usable $HOME (a service account): ask the password database.
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return "/tmp";
}

std::string folderUnderRoot(const char* relative) {
  std::string path = dataRootDir() + "/" + relative;
  if (!fileops::ensureDirectory(path, 0755)) {
    logMessage(LOG_ERROR, "data folder %s cannot be created", path.c_str());
  }
  return path;
}

}  // namespace

void setAppName(const std::string& name) {
  std::lock_guard<std::mutex> lock(state().mutex);
  // The name becomes one folder level; keep it one.
  state().appName = name.empty() ? "vorel" : fileops::safeFileName(name);
}

std::string appName() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().appName;
}

std::string dataRootDir() {
  std::string app;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (!state().dataRootOverride.empty()) return state().dataRootOverride;
    app = state().appName;
  }
  const char* home = getenv("VOREL_HOME");
  if (home && home[0] != '\0') return withoutTrailingSlashes(home);
  // A relative $XDG_DATA_HOME is invalid and ignored, as the base-directory
  // rules say.
  const char* xdg = getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return withoutTrailingSlashes(xdg) + "/" + app;
  return withoutTrailingSlashes(homeDir()) + "/.local/share/" + app;
}

void setDataRootOverride(const std::string& path) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().dataRootOverride = path.empty() ? std::string() : withoutTrailingSlashes(path);
}

std::string documentsDir() { return folderUnderRoot("Documents"); }
std::string libraryDir() { return folderUnderRoot("Library"); }
std::string cachesDir() { return folderUnderRoot("Library/Caches"); }
std::string preferencesDir() { return folderUnderRoot("Library/Preferences"); }

std::string executableDir() {
  std::vector<char> buffer(4096);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return ".";
  std::string exe(buffer.data(), static_cast<size_t>(n));
  size_t slash = exe.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : exe.substr(0, slash);
}

std::string bundleDir() {
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (!state().bundleOverride.empty()) return state().bundleOverride;
  }
  std::string dir = executableDir();
  return dir == "/" ? "/bundle" : dir + "/bundle";
}

void setBundleDir(const std::string& path) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().bundleOverride = path.empty() ? std::string() : withoutTrailingSlashes(path);
}

}  // namespace vorel

#pragma once
// Where the application keeps its files. Everything lives under one data
// root: $VOREL_HOME when set, else $XDG_DATA_HOME/<app>, else
// ~/.local/share/<app>. Below it sit the folders a phone application has:
//   Documents/         the user's documents
//   Library/           settings and work files (Library/Preferences holds
//                      the user defaults)
//   Library/Caches/    files that can be fetched again
// Each folder getter creates its folder (and the root) on demand, mode 0755.
//
// The bundle folder holds the read-only resources shipped with the program:
// a folder named "bundle" next to the executable unless the maker names
// another one (the player's flag, or a test).
//
// Secrets are kept apart from the folders (secure_store.h): with the
// keeper of secrets the program chose (the session's Secret Service), or,
// without one, in 0600 files under the root.
//
// Each program's main makes one AppFolders and hands it down to what keeps
// files; tests make one on their temporary folder. The root is made
// absolute and canonical when the folders are made (a relative root, or
// one with "..", names the same folder from then on, whatever the working
// folder). Paths are returned without a trailing '/'. A made object never changes, so any thread may
// read it.

#include <memory>
#include <string>

namespace vorel {

class SecretKeeper;
class SecretKeeperChoice;

// The <app> part of the default data root.
inline constexpr const char* kDefaultAppName = "vorel";

class AppFolders {
 public:
  // The root the environment names (see above) for the application called
  // `app`, and the bundle next to the executable.
  static AppFolders fromEnvironment(const std::string& app = kDefaultAppName);
  // The given root, and the bundle next to the executable unless one is
  // given.
  static AppFolders atRoot(const std::string& root, const std::string& bundle = "");

  // The same root with another bundle folder (empty: the default one).
  AppFolders withBundle(const std::string& bundle) const;
  // The same folders whose secure store keeps its items with the keeper
  // chosen (null: in the files). Copies share the choice.
  AppFolders withSecretKeeper(std::shared_ptr<SecretKeeperChoice> keeper) const;

  const std::string& appName() const { return appName_; }
  const std::string& root() const { return root_; }
  std::string documents() const;
  std::string library() const;
  std::string caches() const;
  std::string preferences() const;
  // Not created (it is shipped, not made).
  const std::string& bundle() const { return bundle_; }
  // Where the secure store keeps items beside its files; null: the files
  // alone (none chosen, or the session has no keeper).
  SecretKeeper* secretKeeper() const;

 private:
  AppFolders(std::string app, std::string root, std::string bundle);
  std::string folderUnderRoot(const char* relative) const;

  std::string appName_;
  std::string root_;
  std::string bundle_;
  std::shared_ptr<SecretKeeperChoice> secretKeeper_;
};

// The data root the environment names for the application called `app`.
std::string dataRootFromEnvironment(const std::string& app);

// The folder holding the running executable.
std::string executableDir();

// The bundle folder next to the running executable: the bundle of an
// AppFolders not given another one, and of reads that have no owner's
// folders (a bare resource read without game files).
std::string defaultBundleFolder();

}  // namespace vorel

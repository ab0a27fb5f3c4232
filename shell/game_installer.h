#pragma once
// The game installer: the shipped game archive is copied into the caches folder and
// unzipped there (first launch); once the network is reachable the
// operator backend's update list is fetched (over https unless plain http
// is allowed by an option), the listed packages are downloaded through the
// download manager, checked, and installed into the caches folder's "game"
// folder, each swapped in whole (a damaged package leaves the folder as it
// was). The list's version is stored only when every package installed;
// otherwise the next launch asks again. Whatever happens to the list or a
// package, its progress overlay (shell/install_progress_overlay.h) says so
// and the finish block starts the game. Main thread (download
// notifications are taken on any thread and handed to the main run loop
// before they reach the installer).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/download_record.h"
#include "shell/install_progress_overlay.h"
#include "shell/shell_services.h"
#include "shell/update_list.h"

namespace vorel {

class AppFolders;
class DispatchQueue;
class DownloadStore;
class GameOverlays;
class DownloadManager;

class GameInstaller {
 public:
  using FinishBlock = std::function<void()>;
  using DisplayHook = InstallProgressOverlay::DisplayHook;

  struct Options {
    DownloadManager* downloads = nullptr;  // what fetches the packages
    DownloadStore* store = nullptr;       // the downloads' records
    // "packageName" of the update-list request: the host name of the
    // game's entry page, handed over by whoever makes the overlay.
    std::string gameHost;
    // The user record (the installed version), the reachability monitor
    // the installer waits on, the request sender of the update list, and
    // the other services.
    ShellServices services;
  };

  static constexpr const char* kNoGameMessage = "游戏资源缺失,无法安装";
  static constexpr const char* kInstallCopyFailedMessage = "游戏资源无法复制,请检查存储空间";
  static constexpr const char* kBrokenGameMessage = "游戏资源已损坏,无法安装";
  static constexpr const char* kIncompleteGameMessage = "游戏资源不完整,无法安装";
  // The page the game starts from, in the installed game folder.
  static constexpr const char* kEntryPage = "index.html";

  // The installer with its overlay's bar set and its observers added; the
  // overlay is drawn on the overlays over the game given (they outlive it).
  static std::unique_ptr<GameInstaller> init(Options options, GameOverlays& overlays);
  ~GameInstaller();
  GameInstaller(const GameInstaller&) = delete;
  GameInstaller& operator=(const GameInstaller&) = delete;

  void setFinishBlock(FinishBlock block) { finishBlock_ = std::move(block); }
  // Called when the install cannot go on (no game to install, no folder to
  // install it in), with the message the overlay shows.
  void setFailBlock(std::function<void(const std::string& message)> block) { failBlock_ = std::move(block); }
  void setDisplayHook(DisplayHook hook) { overlay_.setDisplayHook(std::move(hook)); }
  // Called when the overlay leaves the screen (after the finish block).
  void setRemovalHook(std::function<void()> hook) { removalHook_ = std::move(hook); }

  // Starts the installation.
  void startInstall();
  // Copies the file into the folder under its own name unless a file of
  // that name is there; true when the file is there afterwards.
  static bool copyMissingFile(const std::string& sourcePath, const std::string& destinationFolder);
  void waitForNetwork();
  void fetchUpdateList();
  void downloadPackages(const std::vector<UpdateListEntry>& list);
  void showDownloadProgress(const DownloadRecord& model);
  void downloadStateChanged(const DownloadRecord& model);
  void installPackage(const DownloadRecord& model);
  void finishInstall();
  // Deletes the finished package file of `model`'s version on the resource
  // server (the option "shell.resourceUrlPattern", "%@" standing for the
  // version). Not part of the installation.
  void deleteCachedPackage();

  // Properties the overlay carries for its owner; the installer does not
  // use them.
  std::string gameId;
  DownloadRecord model;
  std::string url;
  std::string cachePath;
  int state = 0;

  const InstallProgressOverlay& overlay() const { return overlay_; }
  const std::string& title() const { return overlay_.title(); }
  double progress() const { return overlay_.progress(); }
  bool removed() const { return overlay_.removed(); }
  int packagesListed() const { return packagesListed_; }
  int packagesDone() const { return packagesDone_; }

  // Where the shipped archive is looked for (the bundle's "game.zip").
  static std::string shippedArchivePath(const AppFolders& folders);
  // Whether updates may come from the address: https always, plain http
  // only when the setting "shell.allowPlainHttp" is true.
  static bool updateAddressAllowed(const std::string& url, const RuntimeOptions& settings);

 private:
  GameInstaller(Options options, GameOverlays& overlays);
  void setUp();
  // The application's settings of the services, else none.
  const RuntimeOptions& settings() const;
  void setTitle(const std::string& title) { overlay_.setTitle(title); }
  void setProgress(double progress) { overlay_.setProgress(progress); }
  // Runs fn on the main run loop while the overlay lives.
  void onMain(std::function<void()> fn);
  // The package's own checks before it is unzipped: the size the transfer
  // announced and, when the update list gave them, its size and MD5.
  struct Expected {
    std::string md5;
    int64_t size = -1;
  };
  static bool packageIsIntact(const DownloadRecord& model, const std::string& path,
                              const std::optional<Expected>& expected);

  // One package accounted for (installed, refused or not downloaded); the
  // game starts once every package of the list is.
  void packageDone(bool installed, const std::string& vid);

  Options options_;
  FinishBlock finishBlock_;
  std::function<void(const std::string&)> failBlock_;
  std::function<void()> removalHook_;
  InstallProgressOverlay overlay_;
  bool listRequested_ = false;
  int packagesListed_ = 0;
  int packagesDone_ = 0;
  std::map<std::string, Expected> expected_;  // by download URL (main thread)
  // Versions of the list's packages, by download URL, until each is done.
  std::map<std::string, std::string> pending_;
  bool allInstalled_ = true;
  std::string newestVersion_;
  // Installs one package at a time: each swaps the whole game folder.
  std::unique_ptr<DispatchQueue> installQueue_;
  int observerTokens_[2] = {0, 0};
  std::unique_ptr<DispatchQueue> startQueue_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vorel

#include "shell/game_installer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/foundation/json_reader.h"
#include "platform/foundation/notification_bus.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "runtime/core/util/file_util.h"
#include "runtime/core/util/md5.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "shell/archive_install.h"
#include "shell/download_store.h"
#include "shell/debug_log.h"
#include "shell/download_manager.h"
#include "shell/shell_toolbox.h"
#include "shell/backend_client.h"
#include "shell/backend_request_sender.h"
#include "shell/user_record.h"
#include "shell/update_list.h"
#include "shell/shell_reachability_monitor.h"

namespace vorel {

namespace {

constexpr const char* kDefaultResourceUrlPattern = "https://res.vorel-game.example/resource/%@.zip";

std::string gameFolder(const AppFolders& folders) { return ShellToolbox::CachesDirectory(folders) + "/game"; }
// A game folder without its entry page starts nothing.
bool gameIsPlayable(const AppFolders& folders) {
  return fileExists(gameFolder(folders) + "/" + GameInstaller::kEntryPage);
}

std::string fileMd5(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return std::string();
  Md5 md5;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) md5.update(buffer, n);
  fclose(file);
  return md5.finishHex();
}

// The newer of two versions: by number when both are numbers, else the
// later one named.
std::string newerVersion(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  char* endA = nullptr;
  char* endB = nullptr;
  long long na = strtoll(a.c_str(), &endA, 10);
  long long nb = strtoll(b.c_str(), &endB, 10);
  if (*endA == '\0' && *endB == '\0') return nb >= na ? b : a;
  return b;
}

}  // namespace

std::string GameInstaller::shippedArchivePath(const AppFolders& folders) { return folders.bundle() + "/game.zip"; }

const RuntimeOptions& GameInstaller::settings() const {
  return options_.services.settings ? *options_.services.settings : noOptions();
}

bool GameInstaller::updateAddressAllowed(const std::string& url, const RuntimeOptions& settings) {
  auto startsWith = [&url](const char* scheme) {
    size_t n = strlen(scheme);
    if (url.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
      if (tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    }
    return true;
  };
  if (startsWith("https://")) return true;
  return startsWith("http://") && settings.getBool(kShellAllowPlainHttpOption, false);
}

std::unique_ptr<GameInstaller> GameInstaller::init(Options options, GameOverlays& overlays) {
  std::unique_ptr<GameInstaller> view(new GameInstaller(std::move(options), overlays));
  view->setUp();
  return view;
}

GameInstaller::GameInstaller(Options options, GameOverlays& overlays)
    : options_(std::move(options)), overlay_(overlays) {}

GameInstaller::~GameInstaller() {
  *alive_ = false;
  // Nothing would update it any more.
  overlay_.hide();
  for (int token : observerTokens_) {
    if (token) options_.services.bus->removeObserver(token);
  }
  ShellReachabilityMonitor& monitor = *options_.services.reachability;
  if (listRequested_ || monitor.monitoring()) {
    monitor.stopMonitoring();
    monitor.setReachabilityStatusChangeBlock(nullptr);
  }
  startQueue_.reset();    // lets queued starts finish
  installQueue_.reset();  // an install under way finishes its swap
}

void GameInstaller::onMain(std::function<void()> fn) {
  std::weak_ptr<bool> alive = alive_;
  RunLoop::main().post([alive, fn = std::move(fn)] {
    auto flag = alive.lock();
    if (flag && *flag) fn();
  });
}

void GameInstaller::setUp() {
  // Rounded corners, a white track and a grey bar are the window layer's to
  // draw; the bar starts empty.
  setProgress(0);
  // The probe only exists to make a phone ask for network permission; it
  // is sent when a deployment names an address for it.
  std::string probe = settings().getString(kShellPermissionProbeUrlOption);
  if (!probe.empty()) {
    options_.services.requests->GET(probe, {}, nullptr, nullptr);
  }
  // Download notifications come on the download queues: the observers
  // only copy the record and hop to the main run loop, where the overlay
  // lives and dies, before anything of the overlay is touched.
  NotificationBus& center = *options_.services.bus;
  std::weak_ptr<bool> alive = alive_;
  auto relay = [alive, this](const Notification& note, void (GameInstaller::*handler)(const DownloadRecord&)) {
    if (!note.object) return;
    DownloadRecord record = *static_cast<const DownloadRecord*>(note.object);
    RunLoop::main().post([alive, this, handler, record] {
      auto flag = alive.lock();
      if (flag && *flag) (this->*handler)(record);
    });
  };
  observerTokens_[0] = center.addObserver(DownloadProgressNotification, [relay](const Notification& note) {
    relay(note, &GameInstaller::showDownloadProgress);
  });
  observerTokens_[1] = center.addObserver(DownloadStateChangeNotification, [relay](const Notification& note) {
    relay(note, &GameInstaller::downloadStateChanged);
  });
}

bool GameInstaller::copyMissingFile(const std::string& sourcePath, const std::string& destinationFolder) {
  std::string name = std::filesystem::path(sourcePath).filename().string();
  std::string destination = destinationFolder + "/" + name;
  if (fileExists(destination)) return true;
  if (!makeDirectories(destinationFolder)) return false;
  // Copied beside the target and renamed, so an interrupted copy never
  // passes for the archive.
  std::string staging = destination + ".copying";
  std::error_code error;
  std::filesystem::copy_file(sourcePath, staging, std::filesystem::copy_options::overwrite_existing, error);
  if (!error) std::filesystem::rename(staging, destination, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(staging, ignored);
    return false;
  }
  return true;
}

void GameInstaller::startInstall() {
  const AppFolders& folders = *options_.services.folders;
  std::string caches = ShellToolbox::CachesDirectory(folders);
  if (directoryExists(gameFolder(folders))) {
    if (gameIsPlayable(folders)) {
      SHELL_LOG("文件夹存在=============");
      setTitle("资源载入完成");
      waitForNetwork();
      return;
    }
    // What an earlier install left cannot start: installed again.
    SHELL_LOG("the installed game has no %s: installing it again", kEntryPage);
    std::error_code ignored;
    std::filesystem::remove_all(gameFolder(folders), ignored);
  }
  std::string archive = caches + "/game.zip";
  bool copied = fileExists(archive);
  if (copied) {
    // An archive without its folder: an earlier unzip did not finish.
    SHELL_LOG("文件已存在");
  } else {
    copied = copyMissingFile(shippedArchivePath(folders), caches);
    if (!copied) {
      // Nothing to install and nothing installed: no game can start.
      const char* message = fileExists(shippedArchivePath(folders)) ? kInstallCopyFailedMessage : kNoGameMessage;
      SHELL_LOG("Copy Fail: %s -> %s: %s", shippedArchivePath(folders).c_str(), caches.c_str(), message);
      setTitle(message);
      // Told from the run loop: the owner may still be setting itself up.
      onMain([this, message] {
        if (failBlock_) failBlock_(message);
      });
      return;
    }
    SHELL_LOG("Copy Success");
  }
  onMain([this] { setTitle("解压中请稍后..."); });
  std::weak_ptr<bool> alive = alive_;
  DispatchQueue::global().async([this, alive, archive, caches] {
    bool ok = installArchiveIntoFolder(archive, caches);
    std::weak_ptr<bool> keep = alive;
    RunLoop::main().post([this, keep, ok, archive] {
      auto flag = keep.lock();
      if (!flag || !*flag) return;
      SHELL_LOG("%s", ok ? "isunzip Success" : "isunzip 不成功");
      const AppFolders& folders = *options_.services.folders;
      if (!gameIsPlayable(folders)) {
        // An archive that does not open, or holds no entry page, leaves
        // nothing to start: the player is told, as of a missing one. The
        // broken copy and what it left go, so the next launch installs
        // the bundle's archive again.
        std::error_code ignored;
        std::filesystem::remove(archive, ignored);
        std::filesystem::remove_all(gameFolder(folders), ignored);
        const char* message = ok ? kIncompleteGameMessage : kBrokenGameMessage;
        SHELL_LOG("no %s in the game archive: %s", kEntryPage, message);
        setTitle(message);
        if (failBlock_) failBlock_(message);
        return;
      }
      setTitle(ok ? "解压完成" : "解压不成功");
      waitForNetwork();
    });
  });
}

void GameInstaller::waitForNetwork() {
  ShellReachabilityMonitor& monitor = *options_.services.reachability;
  std::weak_ptr<bool> alive = alive_;
  monitor.setReachabilityStatusChangeBlock([this, alive](int status) {
    auto flag = alive.lock();
    if (!flag || !*flag) return;
    switch (status) {
      case -1:
        SHELL_LOG("未知网络");
        SHELL_LOG("没有网");
        setTitle("请检查网络权限是否打开！");
        break;
      case 0:
        SHELL_LOG("网络不可达");
        SHELL_LOG("没有网");
        setTitle("请检查网络权限是否打开！");
        break;
      case 1:
      case 2:
        SHELL_LOG("%s", status == 1 ? "GPRS网络" : "wifi网络");
        SHELL_LOG("有网");
        options_.services.reachability->stopMonitoring();
        fetchUpdateList();
        break;
      default:
        SHELL_LOG("没有网");
        setTitle("请检查网络权限是否打开！");
        break;
    }
  });
  monitor.startMonitoring();
}

void GameInstaller::fetchUpdateList() {
  if (listRequested_) return;
  listRequested_ = true;
  UserRecord& user = *options_.services.user;
  BackendParameters parameters = {{"packageName", options_.gameHost},
                             {"localHotVersion", user.hotVersion.value_or("1")}};
  std::string listUrl = BackendClient::baseUrl(settings()) + BackendClient::kHotPath;
  if (!updateAddressAllowed(listUrl, settings())) {
    // Anyone on the path could replace the list and so the game's code.
    SHELL_LOG("update list not fetched: %s is not https (the option %s allows plain http)", listUrl.c_str(),
           kShellAllowPlainHttpOption);
    setTitle("更新地址不安全,以当前版本启动");
    finishInstall();
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  options_.services.requests->POST(
      listUrl, parameters,
      [this, alive](std::shared_ptr<rapidjson::Document> reply) {
        auto flag = alive.lock();
        if (!flag || !*flag) return;
        SHELL_LOG("%s", jsonToString(*reply).c_str());
        UpdateList list;
        std::string error;
        if (!readUpdateList(*reply, &list, &error)) {
          // Nothing to install: the game starts as it is.
          SHELL_LOG("%s", error.c_str());
          setTitle("更新列表无效,以当前版本启动");
          finishInstall();
          return;
        }
        if (list.entries.empty()) {
          SHELL_LOG("%s", "没有可用的更新");
          setTitle("已是最新版本");
          finishInstall();
          return;
        }
        packagesListed_ = static_cast<int>(list.entries.size());
        packagesDone_ = 0;
        UserRecord& user = *options_.services.user;
        int64_t stored = user.hotVersion ? strtoll(user.hotVersion->c_str(), nullptr, 10) : 1;
        if (list.entries.size() == 1) {
          const UpdateListEntry& package = list.entries[0];
          if ((package.hasVersion && package.versionNumber == stored) || package.hotUrlBlank) {
            finishInstall();
            return;
          }
        }
        downloadPackages(list.entries);
      },
      [this, alive](const BackendError& error) {
        auto flag = alive.lock();
        if (!flag || !*flag) return;
        SHELL_LOG("%s====", error.description.c_str());
        finishInstall();
      });
}

void GameInstaller::downloadPackages(const std::vector<UpdateListEntry>& list) {
  DownloadManager* downloads = options_.downloads;
  startQueue_ = std::make_unique<DispatchQueue>("并发队列", DispatchQueue::Kind::Concurrent);
  packagesListed_ = static_cast<int>(list.size());
  packagesDone_ = 0;
  allInstalled_ = true;
  newestVersion_.clear();
  for (const UpdateListEntry& package : list) {
    DownloadRecord model;
    model.vid = package.version;
    model.fileName = package.describe;
    model.url = package.hotUrl;
    Expected expected;
    expected.md5 = package.md5;
    expected.size = package.size;
    // A package that cannot be fetched is accounted for at once, so the
    // game does not wait for a download that never starts.
    if (package.hotUrlBlank || !updateAddressAllowed(model.url, settings())) {
      SHELL_LOG("update package not fetched: \"%s\" is not an https address", model.url.c_str());
      setTitle(model.fileName + "=更新地址无效");
      packageDone(false, model.vid);
      continue;
    }
    if (!pending_.emplace(model.url, model.vid).second) {
      packageDone(true, model.vid);  // listed twice: one download serves both
      continue;
    }
    expected_[model.url] = expected;
    startQueue_->async([downloads, model, size = expected.size] { downloads->startDownloadTask(model, size); });
  }
}

void GameInstaller::packageDone(bool installed, const std::string& vid) {
  packagesDone_ += 1;
  if (installed) {
    newestVersion_ = newerVersion(newestVersion_, vid);
  } else {
    allInstalled_ = false;
  }
  if (packagesDone_ < packagesListed_) return;
  if (allInstalled_) {
    UserRecord& user = *options_.services.user;
    user.hotVersion = newestVersion_;
    if (!user.save(*options_.services.folders)) SHELL_LOG("%s", "the user record could not be saved");
  } else {
    // No version is stored, so the next launch asks for the update again.
    SHELL_LOG("%s", "some update packages were not installed; the game starts as it is and the next launch retries");
    setTitle("部分更新未完成,下次启动时重试");
  }
  finishInstall();
}

void GameInstaller::showDownloadProgress(const DownloadRecord& model) {
  SHELL_LOG("---%s", model.fileName.c_str());
  setProgress(model.progress);
  char percent[32];
  snprintf(percent, sizeof percent, "%d", static_cast<int>(std::floor(model.progress * 100)));
  setTitle(model.fileName + "=资源下载" + percent + "%");
}

void GameInstaller::downloadStateChanged(const DownloadRecord& model) {
  auto it = pending_.find(model.url);
  if (it == pending_.end()) return;  // not a package of this list
  if (model.state == DownloadStateFailed) {
    SHELL_LOG("update package download failed: %s", model.url.c_str());
    setTitle(model.fileName + "=资源下载失败");
    std::string vid = it->second;
    pending_.erase(it);
    packageDone(false, vid);
    return;
  }
  if (model.state != DownloadStateFinished) return;
  pending_.erase(it);
  setProgress(1.0);
  setTitle("更新完成");
  installPackage(model);
}

bool GameInstaller::packageIsIntact(const DownloadRecord& model, const std::string& path,
                                     const std::optional<Expected>& expected) {
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  if (error) {
    SHELL_LOG("更新包不存在 %s", path.c_str());
    return false;
  }
  if (model.totalFileSize > 0 && size != model.totalFileSize) {
    SHELL_LOG("更新包大小不符 %s", path.c_str());
    return false;
  }
  if (expected) {
    if (expected->size >= 0 && static_cast<int64_t>(size) != expected->size) {
      SHELL_LOG("更新包大小不符 %s", path.c_str());
      return false;
    }
    if (!expected->md5.empty() && fileMd5(path) != expected->md5) {
      SHELL_LOG("更新包校验失败 %s", path.c_str());
      return false;
    }
  }
  return true;
}

void GameInstaller::installPackage(const DownloadRecord& model) {
  onMain([this] { setTitle("解压中请稍后..."); });
  std::string path = model.localPath(*options_.services.folders);
  std::string destination = gameFolder(*options_.services.folders);
  std::string vid = model.vid;
  // The checks read the file, so they run off the main thread as well;
  // what they compare against is copied here.
  DownloadRecord record = model;
  GameInstaller* self = this;
  std::optional<Expected> expected;
  if (auto it = expected_.find(model.url); it != expected_.end()) expected = it->second;
  std::weak_ptr<bool> alive = alive_;
  if (!installQueue_) installQueue_ = std::make_unique<DispatchQueue>("update installs", DispatchQueue::Kind::Serial);
  installQueue_->async([self, alive, record, path, destination, vid, expected] {
    bool intact = packageIsIntact(record, path, expected);
    bool ok = intact && installArchiveOverFolder(path, destination);
    if (!ok) {
      // A refused or failed file is fetched again next time, not kept.
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
    RunLoop::main().post([self, alive, ok, intact, vid] {
      auto flag = alive.lock();
      if (!flag || !*flag) return;
      SHELL_LOG("%s", ok ? "isunzip Success" : "isunzip 不成功");
      self->setTitle(ok ? "解压完成" : intact ? "解压不成功" : "更新包校验失败");
      self->packageDone(ok, vid);
    });
  });
}

void GameInstaller::finishInstall() {
  if (!finishBlock_ || overlay_.removed()) return;
  overlay_.remove();
  FinishBlock block = finishBlock_;
  block();
  if (removalHook_) removalHook_();
}

void GameInstaller::deleteCachedPackage() {
  std::string pattern = settings().getString(kShellResourceUrlPatternOption, kDefaultResourceUrlPattern);
  size_t at = pattern.find("%@");
  std::string address = at == std::string::npos ? pattern : pattern.replace(at, 2, model.vid);
  DownloadStore& store = *options_.store;
  std::optional<DownloadRecord> record = store.getModelWithUrl(address);
  const AppFolders& folders = *options_.services.folders;
  SHELL_LOG("=====%s", record ? record->localPath(folders).c_str() : "(null)");
  if (record && record->state == DownloadStateFinished && fileExists(record->localPath(folders))) {
    ShellToolbox::clearCachesWithFilePath(record->localPath(folders));
  }
}

}  // namespace vorel

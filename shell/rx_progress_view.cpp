#include "shell/rx_progress_view.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/foundation/json_reader.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "rt2/core/util/file_util.h"
#include "rt2/core/util/md5.h"
#include "rt2/core/util/option_keys.h"
#include "rt2/core/util/options.h"
#include "shell/archive_install.h"
#include "shell/dv_database_manager.h"
#include "shell/debug_log.h"
#include "shell/dv_download_manager.h"
#include "shell/dv_toolbox.h"
#include "shell/rx_native_manager.h"
#include "shell/rx_network_request.h"
#include "shell/rx_user_info.h"
#include "shell/update_list.h"
#include "shell/shell_reachability_monitor.h"

namespace vorel {

namespace {

constexpr const char* kDefaultResourceUrlPattern = "https://res.vorel-game.example/resource/%@.zip";

std::string gameFolder() { return DVToolBox::CachesDirectory() + "/game"; }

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

std::string RXProgressView::shippedArchivePath() { return bundleDir() + "/game.zip"; }

bool RXProgressView::updateAddressAllowed(const std::string& url) {
  auto startsWith = [&url](const char* scheme) {
    size_t n = strlen(scheme);
    if (url.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
      if (tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    }
    return true;
  };
  if (startsWith("https://")) return true;
  return startsWith("http://") && getBoolOption(kShellAllowPlainHttpOption, false);
}

std::unique_ptr<RXProgressView> RXProgressView::init(Options options) {
  std::unique_ptr<RXProgressView> view(new RXProgressView(std::move(options)));
  view->setUp();
  return view;
}

RXProgressView::RXProgressView(Options options) : options_(std::move(options)) {}

RXProgressView::~RXProgressView() {
  *alive_ = false;
  // Nothing would update it any more.
  overlay_.hide();
  for (int token : observerTokens_) NotificationCenter::defaultCenter().removeObserver(token);
  ShellReachabilityMonitor& monitor = ShellReachabilityMonitor::sharedManager();
  if (listRequested_ || monitor.monitoring()) {
    monitor.stopMonitoring();
    monitor.setReachabilityStatusChangeBlock(nullptr);
  }
  startQueue_.reset();    // lets queued starts finish
  installQueue_.reset();  // an install under way finishes its swap
}

void RXProgressView::onMain(std::function<void()> fn) {
  std::weak_ptr<bool> alive = alive_;
  RunLoop::main().post([alive, fn = std::move(fn)] {
    auto flag = alive.lock();
    if (flag && *flag) fn();
  });
}

void RXProgressView::setUp() {
  // Rounded corners, a white track and a grey bar are the window layer's to
  // draw; the bar starts empty.
  setProgress(0);
  // The probe only exists to make a phone ask for network permission; it
  // is sent when a deployment names an address for it.
  std::string probe = getStringOption(kShellPermissionProbeUrlOption);
  if (!probe.empty()) {
    RXNetworkRequst::requestManager().GET(probe, {}, nullptr, nullptr);
  }
  // Download notifications come on the download queues: the observers
  // only copy the record and hop to the main run loop, where the overlay
  // lives and dies, before anything of the overlay is touched.
  NotificationCenter& center = NotificationCenter::defaultCenter();
  std::weak_ptr<bool> alive = alive_;
  auto relay = [alive, this](const Notification& note, void (RXProgressView::*handler)(const DVDownloadModel&)) {
    if (!note.object) return;
    DVDownloadModel record = *static_cast<const DVDownloadModel*>(note.object);
    RunLoop::main().post([alive, this, handler, record] {
      auto flag = alive.lock();
      if (flag && *flag) (this->*handler)(record);
    });
  };
  observerTokens_[0] = center.addObserver(DVDownloadProgressNotification, [relay](const Notification& note) {
    relay(note, &RXProgressView::downLoadProgress);
  });
  observerTokens_[1] = center.addObserver(DVDownloadStateChangeNotification, [relay](const Notification& note) {
    relay(note, &RXProgressView::downLoadStateChange);
  });
}

bool RXProgressView::copyMissingFile(const std::string& sourcePath, const std::string& destinationFolder) {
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

void RXProgressView::moveFile() {
  std::string caches = DVToolBox::CachesDirectory();
  if (directoryExists(gameFolder())) {
    DV_LOG("文件夹存在=============");
    setTitle("资源载入完成");
    getAllDownLoadDatas();
    return;
  }
  std::string archive = caches + "/game.zip";
  bool copied = fileExists(archive);
  if (copied) {
    // An archive without its folder: an earlier unzip did not finish.
    DV_LOG("文件已存在");
  } else {
    copied = copyMissingFile(shippedArchivePath(), caches);
    if (!copied) {
      // Nothing to install and nothing installed: no game can start.
      const char* message = fileExists(shippedArchivePath()) ? kInstallCopyFailedMessage : kNoGameMessage;
      DV_LOG("Copy Fail: %s -> %s: %s", shippedArchivePath().c_str(), caches.c_str(), message);
      setTitle(message);
      // Told from the run loop: the owner may still be setting itself up.
      onMain([this, message] {
        if (failBlock_) failBlock_(message);
      });
      return;
    }
    DV_LOG("Copy Success");
  }
  onMain([this] { setTitle("解压中请稍后..."); });
  std::weak_ptr<bool> alive = alive_;
  DispatchQueue::global().async([this, alive, archive, caches] {
    bool ok = installArchiveIntoFolder(archive, caches);
    std::weak_ptr<bool> keep = alive;
    RunLoop::main().post([this, keep, ok, archive] {
      auto flag = keep.lock();
      if (!flag || !*flag) return;
      DV_LOG("%s", ok ? "isunzip Success" : "isunzip 不成功");
      if (!ok && !directoryExists(gameFolder())) {
        // An archive that does not open leaves nothing to start: the player
        // is told, as of a missing one. The broken copy goes, so a mended
        // bundle is copied again at the next launch.
        std::error_code ignored;
        std::filesystem::remove(archive, ignored);
        setTitle(kBrokenGameMessage);
        if (failBlock_) failBlock_(kBrokenGameMessage);
        return;
      }
      setTitle(ok ? "解压完成" : "解压不成功");
      getAllDownLoadDatas();
    });
  });
}

void RXProgressView::getAllDownLoadDatas() {
  ShellReachabilityMonitor& monitor = ShellReachabilityMonitor::sharedManager();
  std::weak_ptr<bool> alive = alive_;
  monitor.setReachabilityStatusChangeBlock([this, alive](int status) {
    auto flag = alive.lock();
    if (!flag || !*flag) return;
    switch (status) {
      case -1:
        DV_LOG("未知网络");
        DV_LOG("没有网");
        setTitle("请检查网络权限是否打开！");
        break;
      case 0:
        DV_LOG("网络不可达");
        DV_LOG("没有网");
        setTitle("请检查网络权限是否打开！");
        break;
      case 1:
      case 2:
        DV_LOG("%s", status == 1 ? "GPRS网络" : "wifi网络");
        DV_LOG("有网");
        ShellReachabilityMonitor::sharedManager().stopMonitoring();
        downloadlist();
        break;
      default:
        DV_LOG("没有网");
        setTitle("请检查网络权限是否打开！");
        break;
    }
  });
  monitor.startMonitoring();
}

void RXProgressView::downloadlist() {
  if (listRequested_) return;
  listRequested_ = true;
  RXUserInfo& user = RXUserInfo::sharedUser();
  RXParameters parameters = {{"packageName", options_.gameHost},
                             {"localHotVersion", user.hotVersion.value_or("1")}};
  std::string listUrl = RXNativeManager::baseUrl() + RXNativeManager::kHotPath;
  if (!updateAddressAllowed(listUrl)) {
    // Anyone on the path could replace the list and so the game's code.
    DV_LOG("update list not fetched: %s is not https (the option %s allows plain http)", listUrl.c_str(),
           kShellAllowPlainHttpOption);
    setTitle("更新地址不安全,以当前版本启动");
    removeWithBack();
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  RXNetworkRequst::requestManager().POST(
      listUrl, parameters,
      [this, alive](std::shared_ptr<rapidjson::Document> reply) {
        auto flag = alive.lock();
        if (!flag || !*flag) return;
        DV_LOG("%s", jsonToString(*reply).c_str());
        UpdateList list;
        std::string error;
        if (!readUpdateList(*reply, &list, &error)) {
          // Nothing to install: the game starts as it is.
          DV_LOG("%s", error.c_str());
          setTitle("更新列表无效,以当前版本启动");
          removeWithBack();
          return;
        }
        if (list.entries.empty()) {
          DV_LOG("%s", "没有可用的更新");
          setTitle("已是最新版本");
          removeWithBack();
          return;
        }
        originalNum_ = static_cast<int>(list.entries.size());
        num_ = 0;
        RXUserInfo& user = RXUserInfo::sharedUser();
        int64_t stored = user.hotVersion ? strtoll(user.hotVersion->c_str(), nullptr, 10) : 1;
        if (list.entries.size() == 1) {
          const UpdateListEntry& package = list.entries[0];
          if ((package.hasVersion && package.versionNumber == stored) || package.hotUrlBlank) {
            removeWithBack();
            return;
          }
        }
        gotodownload(list.entries);
      },
      [this, alive](const RXError& error) {
        auto flag = alive.lock();
        if (!flag || !*flag) return;
        DV_LOG("%s====", error.description.c_str());
        removeWithBack();
      });
}

void RXProgressView::gotodownload(const std::vector<UpdateListEntry>& list) {
  DVDownloadManager* downloads = options_.downloads ? options_.downloads : &DVDownloadManager::shareManager();
  startQueue_ = std::make_unique<DispatchQueue>("并发队列", DispatchQueue::Kind::Concurrent);
  originalNum_ = static_cast<int>(list.size());
  num_ = 0;
  allInstalled_ = true;
  newestVersion_.clear();
  for (const UpdateListEntry& package : list) {
    DVDownloadModel model;
    model.vid = package.version;
    model.fileName = package.describe;
    model.url = package.hotUrl;
    Expected expected;
    expected.md5 = package.md5;
    expected.size = package.size;
    // A package that cannot be fetched is accounted for at once, so the
    // game does not wait for a download that never starts.
    if (package.hotUrlBlank || !updateAddressAllowed(model.url)) {
      DV_LOG("update package not fetched: \"%s\" is not an https address", model.url.c_str());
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

void RXProgressView::packageDone(bool installed, const std::string& vid) {
  num_ += 1;
  if (installed) {
    newestVersion_ = newerVersion(newestVersion_, vid);
  } else {
    allInstalled_ = false;
  }
  if (num_ < originalNum_) return;
  if (allInstalled_) {
    RXUserInfo& user = RXUserInfo::sharedUser();
    user.hotVersion = newestVersion_;
    if (!user.save()) DV_LOG("%s", "the user record could not be saved");
  } else {
    // No version is stored, so the next launch asks for the update again.
    DV_LOG("%s", "some update packages were not installed; the game starts as it is and the next launch retries");
    setTitle("部分更新未完成,下次启动时重试");
  }
  removeWithBack();
}

void RXProgressView::downLoadProgress(const DVDownloadModel& model) {
  DV_LOG("---%s", model.fileName.c_str());
  setProgress(model.progress);
  char percent[32];
  snprintf(percent, sizeof percent, "%d", static_cast<int>(std::floor(model.progress * 100)));
  setTitle(model.fileName + "=资源下载" + percent + "%");
}

void RXProgressView::downLoadStateChange(const DVDownloadModel& model) {
  auto it = pending_.find(model.url);
  if (it == pending_.end()) return;  // not a package of this list
  if (model.state == DVDownloadStateFailed) {
    DV_LOG("update package download failed: %s", model.url.c_str());
    setTitle(model.fileName + "=资源下载失败");
    std::string vid = it->second;
    pending_.erase(it);
    packageDone(false, vid);
    return;
  }
  if (model.state != DVDownloadStateFinished) return;
  pending_.erase(it);
  setProgress(1.0);
  setTitle("更新完成");
  installPackage(model);
}

bool RXProgressView::packageIsIntact(const DVDownloadModel& model, const std::string& path,
                                     const std::optional<Expected>& expected) {
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  if (error) {
    DV_LOG("更新包不存在 %s", path.c_str());
    return false;
  }
  if (model.totalFileSize > 0 && size != model.totalFileSize) {
    DV_LOG("更新包大小不符 %s", path.c_str());
    return false;
  }
  if (expected) {
    if (expected->size >= 0 && static_cast<int64_t>(size) != expected->size) {
      DV_LOG("更新包大小不符 %s", path.c_str());
      return false;
    }
    if (!expected->md5.empty() && fileMd5(path) != expected->md5) {
      DV_LOG("更新包校验失败 %s", path.c_str());
      return false;
    }
  }
  return true;
}

void RXProgressView::installPackage(const DVDownloadModel& model) {
  onMain([this] { setTitle("解压中请稍后..."); });
  std::string path = model.localPath();
  std::string destination = gameFolder();
  std::string vid = model.vid;
  // The checks read the file, so they run off the main thread as well;
  // what they compare against is copied here.
  DVDownloadModel record = model;
  RXProgressView* self = this;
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
      DV_LOG("%s", ok ? "isunzip Success" : "isunzip 不成功");
      self->setTitle(ok ? "解压完成" : intact ? "解压不成功" : "更新包校验失败");
      self->packageDone(ok, vid);
    });
  });
}

void RXProgressView::removeWithBack() {
  if (!finishBlock_ || overlay_.removed()) return;
  overlay_.remove();
  RXDownloadFinishBlock block = finishBlock_;
  block();
  if (removalHook_) removalHook_();
}

void RXProgressView::deleteCachedPackage() {
  std::string pattern = getStringOption(kShellResourceUrlPatternOption, kDefaultResourceUrlPattern);
  size_t at = pattern.find("%@");
  std::string address = at == std::string::npos ? pattern : pattern.replace(at, 2, model.vid);
  DVDataBaseManager& store = options_.store ? *options_.store : DVDataBaseManager::shareManager();
  std::optional<DVDownloadModel> record = store.getModelWithUrl(address);
  DV_LOG("=====%s", record ? record->localPath().c_str() : "(null)");
  if (record && record->state == DVDownloadStateFinished && fileExists(record->localPath())) {
    DVToolBox::clearCachesWithFilePath(record->localPath());
  }
}

}  // namespace vorel

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings_suite.h"
#include "platform/net/url_session.h"
#include "platform/ui/game_overlays.h"
#include "runtime/core/util/md5.h"
#include "runtime/core/util/options.h"
#include "runtime/net/reachability.h"
#include "shell/backend_request_sender.h"
#include "platform/foundation/log.h"
#include "shell/debug_log.h"
#include "shell/download_store.h"
#include "shell/download_manager.h"
#include "shell/download_reachability.h"
#include "shell/game_installer.h"
#include "shell/user_record.h"
#include "shell/shell_reachability_monitor.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_certificates.h"
#include "tests/support/test_support.h"
#include "tests/support/written_lines.h"
#include "tests/support/zip_writer.h"

namespace vorel {
namespace {

using test::HttpTestReply;
using test::HttpTestRequest;
using test::HttpTestServer;

std::map<std::string, std::string> decodeForm(const std::string& body) {
  std::map<std::string, std::string> form;
  size_t start = 0;
  while (!body.empty()) {
    size_t end = body.find('&', start);
    std::string pair = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t eq = pair.find('=');
    std::string value = eq == std::string::npos ? "" : pair.substr(eq + 1);
    std::string decoded;
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '%' && i + 2 < value.size()) {
        decoded += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        decoded += value[i];
      }
    }
    form[pair.substr(0, eq)] = decoded;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return form;
}

class ResourceInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    user = UserRecord::load(folders);
    std::filesystem::create_directories(root.file("bundle"));
    std::filesystem::create_directories(root.file("packages"));
    ASSERT_TRUE(test::writeZip(root.file("bundle/game.zip"),
                               {{"game/index.html", "shipped"}, {"game/js/main.js", "main v1"}}));
    startServer(nullptr);
    // The local server speaks plain http.
    settings.set("shell.allowPlainHttp", "1");
    auto defaults = SettingsSuite::standard(folders);
    defaults->setInt(DownloadMaxConcurrentCountKey, 1);
    defaults->setBool(DownloadAllowsCellularAccessKey, true);
    store = std::make_unique<DownloadStore>(bus, root.file("data/store.sqlite"));
    makeDownloads("");
  }

  // The manager of the tests' downloads; a PEM file of authorities to
  // trust instead of the system's when not empty.
  void makeDownloads(const std::string& trustedCertificates) {
    downloads.reset();
    DownloadManager::Options options;
    options.sessionFolder = root.file("session");
    options.startWait = 0.02;
    options.createWait = 0.05;
    options.trustedCertificates = trustedCertificates;
    options.settings = &settings;
    downloads = std::make_unique<DownloadManager>(bus, folders, *store, downloadReachability, options);
  }

  void TearDown() override {
    view.reset();
    downloads.reset();
    store.reset();
    server.reset();
  }

  // The backend: the update list and the packages, over https when given
  // an identity.
  void startServer(const test::HttpTestTls* tls) {
    auto handler = [this](const HttpTestRequest& request) {
      HttpTestReply reply;
      if (request.target == "/api/hot") {
        std::lock_guard<std::mutex> lock(mutex);
        reply.status = listStatus;
        reply.body = listReply;
        reply.header("Content-Type", "application/json");
        return reply;
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (!redirectTo.empty()) {
          reply.status = 302;
          reply.header("Location", redirectTo);
          return reply;
        }
      }
      std::string file = root.file("packages" + request.target);
      reply.sendContentLength = !withoutLength;
      if (!std::filesystem::exists(file)) {
        reply.status = 404;
        return reply;
      }
      reply.body = test::readFile(file);
      return reply;
    };
    server = tls ? std::make_unique<HttpTestServer>(handler, *tls) : std::make_unique<HttpTestServer>(handler);
    settings.set("shell.backendUrl", server->url(""));
  }

  void setList(const std::string& body, int httpStatus = 200) {
    std::lock_guard<std::mutex> lock(mutex);
    listReply = body;
    listStatus = httpStatus;
  }
  std::string packageUrl(const std::string& name) { return server->url("/" + name); }
  void writePackage(const std::string& name, const std::map<std::string, std::string>& files) {
    ASSERT_TRUE(test::writeZip(root.file("packages/" + name), files));
  }

  void launch() {
    finished = 0;
    titles.clear();
    GameInstaller::Options options;
    options.downloads = downloads.get();
    options.gameHost = "game.example";
    options.services.bus = &bus;
    options.services.requests = &backendRequests;
    options.services.user = &user;
    options.services.reachability = &reachability;
    options.services.settings = &settings;
    options.services.folders = &folders;
    view = GameInstaller::init(options, overlays);
    view->setFinishBlock([this] { ++finished; });
    view->setDisplayHook([this](const std::string& title, double progress) {
      if (titles.empty() || titles.back() != title) titles.push_back(title);
      // What the hook hears is drawn over the game at the same time.
      const GameProgress& shown = overlays.progress();
      if (shown.visible && shown.text == title && shown.fraction == progress) ++overlaysInStep;
      ++displays;
    });
    view->startInstall();
  }

  bool runUntil(const std::function<bool()>& done, int seconds = 15) {
    TimerId tick = RunLoop::main().addRepeatingTimer(std::chrono::milliseconds(10), [] {});
    bool ok = RunLoop::main().runUntil(done, std::chrono::seconds(seconds));
    RunLoop::main().cancelTimer(tick);
    return ok;
  }
  // The list was asked for and its reply had time to be handled.
  void settleAfterList(size_t requests = 1) {
    ASSERT_TRUE(runUntil([&] { return hotRequests() >= requests; }));
    RunLoop::main().runFor(std::chrono::milliseconds(400));
  }
  size_t hotRequests() const {
    size_t n = 0;
    for (const auto& r : server->requests()) n += r.target == "/api/hot";
    return n;
  }
  // The form of the latest update-list request.
  std::map<std::string, std::string> lastHotForm() const {
    auto requests = server->requests();
    for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
      if (it->target == "/api/hot") return decodeForm(it->body);
    }
    return {};
  }
  bool sawTitle(const std::string& title) const {
    return std::find(titles.begin(), titles.end(), title) != titles.end();
  }
  std::string cached(const std::string& relative) { return test::readFile(folders.caches() + "/" + relative); }

  test::TempDir root;
  // The application's data and the bundle holding the shipped game.
  const AppFolders folders = AppFolders::atRoot(root.file("data"), root.file("bundle"));
  // The application's settings the installer and the downloads read.
  RuntimeOptions settings;
  // The installer's user record, read again where a launch would read it.
  UserRecord user;
  // The application's bus: the downloads post there, the installer listens.
  NotificationBus bus;
  // The machine's network as the tests say (WiFi unless a test changes it),
  // and the installer's view of it.
  ReachabilityMonitor network{ReachabilitySource::flags(kReachReachable)};
  ShellReachabilityMonitor reachability{network};
  BackendRequestSender backendRequests;
  std::mutex mutex;
  std::string listReply = R"({"code":1,"data":[]})";
  std::string redirectTo;               // packages answer with a redirect there
  std::atomic<bool> withoutLength{false};  // packages come without Content-Length
  int listStatus = 200;
  std::unique_ptr<HttpTestServer> server;
  std::unique_ptr<DownloadStore> store;
  DownloadReachability downloadReachability{bus};
  std::unique_ptr<DownloadManager> downloads;
  GameOverlays overlays;  // what the progress is drawn on
  std::unique_ptr<GameInstaller> view;
  int finished = 0;
  std::vector<std::string> titles;
  int displays = 0;
  int overlaysInStep = 0;
};

TEST_F(ResourceInstallerTest, FirstLaunchUnzipsTheShippedGameAndStartsWhenTheListIsCurrent) {
  setList(R"({"code":1,"data":[{"version":1,"hotUrl":")" + packageUrl("p1.zip") + R"(","describe":"base"}]})");
  launch();
  ASSERT_TRUE(runUntil([&] { return finished == 1; }));
  EXPECT_TRUE(view->removed());
  EXPECT_EQ(cached("game/index.html"), "shipped");
  EXPECT_EQ(cached("game/js/main.js"), "main v1");
  EXPECT_TRUE(std::filesystem::exists(folders.caches() + "/game.zip"));
  EXPECT_TRUE(sawTitle("解压中请稍后..."));
  EXPECT_TRUE(sawTitle("解压完成"));
  auto requests = server->requests();
  ASSERT_EQ(requests.size(), 1u);  // the list only: version 1 is what a first launch has
  auto form = decodeForm(requests[0].body);
  EXPECT_EQ(form["packageName"], "game.example");
  EXPECT_EQ(form["localHotVersion"], "1");
  EXPECT_EQ(form.count("sign"), 0u);

  // The next launch finds the folder.
  launch();
  ASSERT_TRUE(runUntil([&] { return finished == 1; }));
  EXPECT_EQ(titles.front(), "资源载入完成");
}

TEST_F(ResourceInstallerTest, AnUpdatePackageIsDownloadedUnzippedAndRemembered) {
  writePackage("p3.zip", {{"index.html", "version 3"}, {"img/new.png", "png"}});
  user.hotVersion = "2";
  user.save(folders);
  std::string list = R"({"code":1,"data":[{"version":"3","hotUrl":")" + packageUrl("p3.zip") + R"(","describe":"补丁"}]})";
  setList(list);
  launch();
  ASSERT_TRUE(runUntil([&] { return finished == 1; }));
  EXPECT_EQ(cached("game/index.html"), "version 3");
  EXPECT_EQ(cached("game/img/new.png"), "png");
  EXPECT_EQ(cached("game/js/main.js"), "main v1");
  EXPECT_TRUE(sawTitle("补丁=资源下载100%"));
  EXPECT_TRUE(sawTitle("更新完成"));
  EXPECT_GT(displays, 0);
  EXPECT_EQ(overlaysInStep, displays);
  EXPECT_FALSE(overlays.progress().visible) << "the overlay left with the installer's end";
  EXPECT_EQ(titles.back(), "解压完成");
  EXPECT_EQ(view->packagesDone(), 1);
  EXPECT_EQ(view->packagesListed(), 1);
  user = UserRecord::load(folders);
  EXPECT_EQ(user.hotVersion, "3");
  EXPECT_EQ(decodeForm(server->requests()[0].body)["localHotVersion"], "2");

  // The next launch with the same list starts at once.
  size_t before = server->requestCount();
  launch();
  ASSERT_TRUE(runUntil([&] { return finished == 1; }));
  EXPECT_EQ(server->requestCount(), before + 1);
  EXPECT_EQ(decodeForm(server->requests().back().body)["localHotVersion"], "3");
}

// Whatever the list's reply, the game starts with what is installed, the
// overlay says why when the reply is no list, and no version is recorded.
TEST_F(ResourceInstallerTest, ListRepliesWithNothingToInstallStartTheGame) {
  struct Case {
    const char* name;
    std::string body;
    int status;
    const char* title;  // the last title, when the reply is no usable list
  } cases[] = {
      {"blank address", R"({"code":1,"data":[{"version":5,"hotUrl":"  \n","describe":"x"}]})", 200, nullptr},
      {"missing address", R"({"code":1,"data":[{"version":5,"describe":"x"}]})", 200, nullptr},
      {"backend failing", "oops", 500, nullptr},
      {"undecodable reply", "{not json", 200, nullptr},
      {"no data", R"({"code":1})", 200, "更新列表无效,以当前版本启动"},
      {"empty list", R"({"code":1,"data":[]})", 200, "已是最新版本"},
      {"data not a list", R"({"code":1,"data":{"version":1}})", 200, "更新列表无效,以当前版本启动"},
      {"blank address among others",
       R"({"code":1,"data":[{"version":5,"hotUrl":"","describe":"x"},{"version":6,"hotUrl":" ","describe":"y"}]})", 200,
       "部分更新未完成,下次启动时重试"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setList(c.body, c.status);
    size_t before = hotRequests();
    launch();
    ASSERT_TRUE(runUntil([&] { return finished == 1; }));
    EXPECT_EQ(hotRequests(), before + 1);
    EXPECT_TRUE(view->removed());
    if (c.title) {
      EXPECT_EQ(titles.back(), c.title);
    }
    user = UserRecord::load(folders);
    EXPECT_FALSE(user.hotVersion);
  }
}

// A package that cannot be downloaded is reported, the game starts as it
// is, and the next launch asks for it again.
TEST_F(ResourceInstallerTest, AFailedDownloadStartsTheGameAndIsRetriedNextLaunch) {
  std::string list = R"({"code":1,"data":[{"version":4,"hotUrl":")" + packageUrl("p4.zip") + R"(","describe":"补丁"}]})";
  setList(list);
  launch();
  ASSERT_TRUE(runUntil([&] { return finished == 1; }));
  EXPECT_TRUE(sawTitle("补丁=资源下载失败"));
  EXPECT_EQ(titles.back(), "部分更新未完成,下次启动时重试");
  EXPECT_EQ(cached("game/index.html"), "shipped");
  user = UserRecord::load(folders);
  EXPECT_FALSE(user.hotVersion);

  writePackage("p4.zip", {{"index.html", "four"}});
  launch();
  ASSERT_TRUE(runUntil([&] { return finished == 1; }));
  EXPECT_EQ(lastHotForm()["localHotVersion"], "1");
  EXPECT_EQ(cached("game/index.html"), "four");
  user = UserRecord::load(folders);
  EXPECT_EQ(user.hotVersion, "4");
}

// A package whose entry fails its check mid-archive changes nothing of the
// live game, though the entries before it were good.
TEST_F(ResourceInstallerTest, ACorruptPackageLeavesTheLiveGameUntouched) {
  writePackage("p5.zip", {{"a.html", "new"}, {"index.html", "five"}, {"js/main.js", "main v5"}});
  ASSERT_TRUE(test::damageZipEntry(root.file("packages/p5.zip"), "js/main.js"));
  setList(R"({"code":1,"data":[{"version":5,"hotUrl":")" + packageUrl("p5.zip") + R"(","describe":"c"}]})");
  launch();
  ASSERT_TRUE(runUntil([&] { return finished == 1; }));
  EXPECT_TRUE(sawTitle("解压不成功"));
  EXPECT_EQ(cached("game/index.html"), "shipped");
  EXPECT_EQ(cached("game/js/main.js"), "main v1");
  EXPECT_FALSE(std::filesystem::exists(folders.caches() + "/game/a.html"));
  EXPECT_FALSE(std::filesystem::exists(folders.caches() + "/game.staging"));
  user = UserRecord::load(folders);
  EXPECT_FALSE(user.hotVersion);
}

// Updates are game code: over plain http only when the option allows it.
TEST_F(ResourceInstallerTest, PlainHttpUpdatesNeedTheOption) {
  settings.remove("shell.allowPlainHttp");
  writePackage("p9.zip", {{"index.html", "nine"}});
  setList(R"({"code":1,"data":[{"version":9,"hotUrl":")" + packageUrl("p9.zip") + R"(","describe":"c"}]})");
  launch();
  ASSERT_TRUE(runUntil([&] { return finished == 1; }));
  EXPECT_EQ(server->requestCount(), 0u);
  EXPECT_EQ(titles.back(), "更新地址不安全,以当前版本启动");
  EXPECT_EQ(cached("game/index.html"), "shipped");

  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {{"https://res.example/p.zip", true},   {"HTTPS://res.example/p.zip", true},
               {"http://res.example/p.zip", false},   {"ftp://res.example/p.zip", false},
               {"file:///etc/passwd", false},         {"res.example/p.zip", false}};
  for (const Case& c : cases) EXPECT_EQ(GameInstaller::updateAddressAllowed(c.url, settings), c.allowed) << c.url;
  settings.set("shell.allowPlainHttp", "1");
  EXPECT_TRUE(GameInstaller::updateAddressAllowed("http://res.example/p.zip", settings));
  EXPECT_FALSE(GameInstaller::updateAddressAllowed("ftp://res.example/p.zip", settings));
}

TEST_F(ResourceInstallerTest, WaitsForTheNetwork) {
  network.forceFlags(0);
  setList(R"({"code":1,"data":[{"version":1,"hotUrl":"x","describe":"x"}]})");
  launch();
  ASSERT_TRUE(runUntil([&] { return sawTitle("请检查网络权限是否打开！"); }));
  runUntil([] { return false; }, 1);
  EXPECT_EQ(hotRequests(), 0u);
  // A status the machine never gives: undetermined.
  reachability.setStatusForTesting(-1);
  runUntil([] { return false; }, 1);
  EXPECT_EQ(hotRequests(), 0u);
  reachability.setStatusForTesting(std::nullopt);
  network.forceFlags(kReachReachable | kReachIsWWAN);
  ASSERT_TRUE(runUntil([&] { return finished == 1; }));
  EXPECT_EQ(hotRequests(), 1u);
}

TEST_F(ResourceInstallerTest, DamagedOrUnsafePackagesAreNotInstalled) {
  writePackage("evil.zip", {{"../../evil.txt", "x"}, {"index.html", "evil"}});
  writePackage("p7.zip", {{"index.html", "seven"}});
  std::string md5Wrong(32, '0');
  std::string list = std::string(R"({"code":1,"data":[)") + R"({"version":6,"hotUrl":")" + packageUrl("evil.zip") +
                     R"(","describe":"a"},)" + R"({"version":7,"hotUrl":")" + packageUrl("p7.zip") +
                     R"(","describe":"b","md5":")" + md5Wrong + R"("}]})";
  setList(list);
  launch();
  ASSERT_TRUE(runUntil([&] { return finished == 1; }));
  EXPECT_EQ(view->packagesDone(), 2);
  EXPECT_TRUE(sawTitle("解压不成功"));
  EXPECT_TRUE(sawTitle("更新包校验失败"));
  EXPECT_EQ(titles.back(), "部分更新未完成,下次启动时重试");
  EXPECT_EQ(cached("game/index.html"), "shipped");  // neither package was unzipped
  EXPECT_FALSE(std::filesystem::exists(folders.library() + "/evil.txt"));
  EXPECT_FALSE(std::filesystem::exists(folders.caches() + "/evil.txt"));
  // Refused packages record no version: the next launch asks again.
  user = UserRecord::load(folders);
  EXPECT_FALSE(user.hotVersion);
  size_t before = hotRequests();
  launch();
  ASSERT_TRUE(runUntil([&] { return finished == 1; }));
  EXPECT_EQ(hotRequests(), before + 1);
  EXPECT_EQ(lastHotForm()["localHotVersion"], "1");
}

// A package larger than its list says, or than the download bound, stops
// as soon as it passes it and leaves no file; so does one that downloaded
// but did not install.
TEST_F(ResourceInstallerTest, OversizedOrFailedPackagesLeaveNoFile) {
  std::string big(200 * 1024, 'z');
  test::writeFile(root.file("packages/big.zip"), big);
  writePackage("evil.zip", {{"../../evil.txt", "x"}, {"index.html", "evil"}});
  struct Case {
    const char* name;
    const char* package;
    const char* listedSize;  // nullptr: none
    const char* bound;       // the maxDownloadSize option; nullptr: its default
    bool lengthSent;
    const char* title;
  };
  const Case cases[] = {
      {"larger than listed", "big.zip", "1000", nullptr, true, "=资源下载失败"},
      {"larger than listed, no length", "big.zip", "1000", nullptr, false, "=资源下载失败"},
      {"larger than the bound", "big.zip", nullptr, "4096", true, "=资源下载失败"},
      {"larger than the bound, no length", "big.zip", nullptr, "4096", false, "=资源下载失败"},
      {"not installable", "evil.zip", nullptr, nullptr, true, "解压不成功"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bound) settings.set("maxDownloadSize", c.bound);
    withoutLength = !c.lengthSent;
    std::string size = c.listedSize ? std::string(R"(,"size":)") + c.listedSize : std::string();
    setList(R"({"code":1,"data":[{"version":4,"hotUrl":")" + packageUrl(c.package) + R"(","describe":"d")" + size +
            "}]}");
    launch();
    ASSERT_TRUE(runUntil([&] { return finished == 1; }));
    EXPECT_TRUE(std::any_of(titles.begin(), titles.end(),
                            [&](const std::string& t) { return t.find(c.title) != std::string::npos; }));
    EXPECT_EQ(titles.back(), "部分更新未完成,下次启动时重试");
    EXPECT_EQ(cached("game/index.html"), "shipped");
    EXPECT_FALSE(std::filesystem::exists(folders.caches() + "/" + c.package));
    if (std::filesystem::exists(root.file("session"))) {
      for (const auto& entry : std::filesystem::directory_iterator(root.file("session"))) {
        ADD_FAILURE() << "left in the session folder: " << entry.path();
      }
    }
    settings.remove("maxDownloadSize");
    store->deleteModelWithUrl(packageUrl(c.package));
  }
}

TEST_F(ResourceInstallerTest, APackageWithTheRightDigestIsInstalled) {
  writePackage("p8.zip", {{"index.html", "eight"}});
  std::string digest = md5HexString(test::readFile(root.file("packages/p8.zip")));
  setList(R"({"code":1,"data":[{"version":8,"hotUrl":")" + packageUrl("p8.zip") + R"(","describe":"c","md5":")" +
          digest + R"("}]})");
  launch();
  ASSERT_TRUE(runUntil([&] { return finished == 1; }));
  EXPECT_EQ(cached("game/index.html"), "eight");
}

TEST_F(ResourceInstallerTest, NoShippedArchiveMeansNoStart) {
  std::filesystem::remove(root.file("bundle/game.zip"));
  launch();
  runUntil([] { return false; }, 1);
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(server->requestCount(), 0u);
  EXPECT_FALSE(std::filesystem::exists(folders.caches() + "/game.zip"));
}

// A shipped archive that unzips cleanly but holds no entry page (a readme
// alone, or a game folder without index.html) starts nothing: the player
// is told, nothing it left stays, and the next launch, with a mended
// bundle, installs the game.
TEST_F(ResourceInstallerTest, AnArchiveWithoutTheEntryPageIsToldAndTheNextLaunchTriesAgain) {
  const std::map<std::string, std::string> broken[] = {{{"README.txt", "no game here"}},
                                                       {{"game/js/main.js", "main v1"}}};
  for (const auto& files : broken) {
    SCOPED_TRACE(files.begin()->first);
    ASSERT_TRUE(test::writeZip(root.file("bundle/game.zip"), files));
    std::vector<std::string> failures;
    launch();
    view->setFailBlock([&](const std::string& message) { failures.push_back(message); });
    ASSERT_TRUE(runUntil([&] { return !failures.empty(); }));
    RunLoop::main().runFor(std::chrono::milliseconds(200));
    EXPECT_EQ(failures, std::vector<std::string>{GameInstaller::kIncompleteGameMessage});
    EXPECT_TRUE(sawTitle(GameInstaller::kIncompleteGameMessage));
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(server->requestCount(), 0u) << "the update list was asked for a game that cannot start";
    EXPECT_FALSE(std::filesystem::exists(folders.caches() + "/game")) << "a relaunch would start the empty folder";
    EXPECT_FALSE(std::filesystem::exists(folders.caches() + "/game.zip"));
  }
  // What an older build left (a game folder without its page) is installed
  // again too.
  std::filesystem::create_directories(folders.caches() + "/game");
  test::writeFile(folders.caches() + "/game/README.txt", "left");
  ASSERT_TRUE(test::writeZip(root.file("bundle/game.zip"),
                             {{"game/index.html", "shipped"}, {"game/js/main.js", "main v1"}}));
  launch();
  ASSERT_TRUE(runUntil([&] { return finished == 1; }));
  EXPECT_EQ(cached("game/index.html"), "shipped");
}

TEST_F(ResourceInstallerTest, AnArchiveLeftWithoutItsFolderIsUnzippedAgain) {
  std::filesystem::create_directories(folders.caches());
  std::filesystem::copy_file(root.file("bundle/game.zip"), folders.caches() + "/game.zip");
  setList(R"({"code":1,"data":[{"version":1,"hotUrl":"x","describe":"x"}]})");
  launch();
  ASSERT_TRUE(runUntil([&] { return finished == 1; }));
  EXPECT_EQ(cached("game/index.html"), "shipped");
}

TEST_F(ResourceInstallerTest, ClearDeletesOnlyAFinishedPackageOfTheVersion) {
  settings.set("shell.resourceUrlPattern", "http://res.example/resource/%@.zip");
  struct Case {
    const char* vid;
    int64_t state;
    bool deleted;
  } cases[] = {{"4", DownloadStateFinished, true}, {"5", DownloadStateFailed, false}};
  for (const Case& c : cases) {
    DownloadRecord record;
    record.url = std::string("http://res.example/resource/") + c.vid + ".zip";
    record.state = c.state;
    store->insertModel(record);
    test::writeFile(record.localPath(folders), "zip");
    GameInstaller::Options options;
    options.store = store.get();
    options.services.bus = &bus;
    options.services.reachability = &reachability;
    options.services.settings = &settings;
    options.services.folders = &folders;
    auto overlay = GameInstaller::init(options, overlays);
    overlay->model.vid = c.vid;
    overlay->deleteCachedPackage();
    EXPECT_EQ(!std::filesystem::exists(record.localPath(folders)), c.deleted) << c.vid;
  }
  settings.remove("shell.resourceUrlPattern");
}

// Updates over https, as they come by default: the list and its packages
// are taken only from servers that the trusted authorities vouch for.
class HttpsUpdateTest : public ResourceInstallerTest {
 protected:
  void SetUp() override {
    ResourceInstallerTest::SetUp();
    settings.remove("shell.allowPlainHttp");
    test::TestCertificates made = test::makeTestCertificates();
    tls = {made.serverCertificatePem, made.serverKeyPem};
    authority = root.file("authority.pem");
    test::writeFile(authority, made.authorityPem);
    server.reset();
    startServer(&tls);
    shellLines = std::make_unique<test::WrittenLineRecorder>(kShellLogTag);
  }
  void TearDown() override {
    shellLines.reset();
    ResourceInstallerTest::TearDown();
  }
  // The list's sender and the downloads take servers the test authority
  // vouches for (the system's store does not know it).
  void trustTheTestAuthority() {
    backendRequests.setTrustedCertificates(authority);
    makeDownloads(authority);
  }
  bool logged(const std::string& text) { return shellLines->count(text) > 0; }
  void listPackage(const std::string& url) {
    setList(R"({"code":1,"data":[{"version":"3","hotUrl":")" + url + R"(","describe":"补丁"}]})");
  }
  // Nothing was installed or recorded: the game is the shipped one.
  void expectShippedGame() {
    EXPECT_EQ(cached("game/index.html"), "shipped");
    EXPECT_EQ(cached("game/js/main.js"), "main v1");
    EXPECT_FALSE(std::filesystem::exists(folders.caches() + "/game.staging"));
    user = UserRecord::load(folders);
    EXPECT_EQ(user.hotVersion.value_or("none"), "2");
  }

  test::HttpTestTls tls;
  std::string authority;
  std::unique_ptr<test::WrittenLineRecorder> shellLines;
};

// A package at a secure address is not followed to plain http: anyone on
// the path could hand over other code there.
TEST_F(HttpsUpdateTest, ARedirectToPlainHttpIsRefused) {
  trustTheTestAuthority();
  HttpTestServer plain([this](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.body = test::readFile(root.file("packages/p3.zip"));
    return reply;
  });
  writePackage("p3.zip", {{"index.html", "version 3"}});
  user.hotVersion = "2";
  user.save(folders);
  {
    std::lock_guard<std::mutex> lock(mutex);
    redirectTo = plain.url("/p3.zip");
  }
  listPackage(packageUrl("p3.zip"));
  launch();
  ASSERT_TRUE(runUntil([&] { return finished == 1; }));
  EXPECT_EQ(plain.requestCount(), 0u);
  EXPECT_TRUE(sawTitle("补丁=资源下载失败"));
  expectShippedGame();
}

TEST_F(HttpsUpdateTest, AServerOfTheTrustedAuthorityDeliversAnUpdateThatIsSwappedIn) {
  trustTheTestAuthority();
  writePackage("p3.zip", {{"index.html", "version 3"}, {"img/new.png", "png"}});
  user.hotVersion = "2";
  user.save(folders);
  ASSERT_EQ(packageUrl("p3.zip").rfind("https://127.0.0.1:", 0), 0u);
  listPackage(packageUrl("p3.zip"));
  launch();
  ASSERT_TRUE(runUntil([&] { return finished == 1; }));
  EXPECT_EQ(server->failedHandshakes(), 0u);
  EXPECT_EQ(server->requestCount(), 2u);  // the list, then the package
  EXPECT_EQ(cached("game/index.html"), "version 3");
  EXPECT_EQ(cached("game/img/new.png"), "png");
  EXPECT_EQ(cached("game/js/main.js"), "main v1");
  EXPECT_FALSE(std::filesystem::exists(folders.caches() + "/game.staging"));
  EXPECT_TRUE(sawTitle("更新完成"));
  user = UserRecord::load(folders);
  EXPECT_EQ(user.hotVersion, "3");
}

// The system's store does not know the test authority: the list's server
// is refused at the handshake, no request reaches it, the log says why and
// the game starts as it is.
TEST_F(HttpsUpdateTest, AServerNoTrustedAuthorityVouchesForIsRefused) {
  writePackage("p3.zip", {{"index.html", "version 3"}});
  user.hotVersion = "2";
  user.save(folders);
  listPackage(packageUrl("p3.zip"));
  launch();
  ASSERT_TRUE(runUntil([&] { return finished == 1; }));
  EXPECT_TRUE(server->waitForFailedHandshakes(1)) << "the server saw no refused handshake";
  EXPECT_EQ(server->requestCount(), 0u);
  EXPECT_TRUE(logged("certificate")) << "the log names the failed certificate check";
  expectShippedGame();
}

// A trusted list that points at a package on a server of another
// authority: the package is not taken, and the next launch asks again.
TEST_F(HttpsUpdateTest, APackageFromAServerOfAnotherAuthorityIsNotInstalled) {
  trustTheTestAuthority();
  test::TestCertificates other = test::makeTestCertificates();
  HttpTestServer stranger([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.body = "not a package";
    return reply;
  }, test::HttpTestTls{other.serverCertificatePem, other.serverKeyPem});
  user.hotVersion = "2";
  user.save(folders);
  listPackage(stranger.url("/p3.zip"));
  launch();
  ASSERT_TRUE(runUntil([&] { return finished == 1; }));
  EXPECT_EQ(hotRequests(), 1u);
  EXPECT_TRUE(stranger.waitForFailedHandshakes(1)) << "the stranger saw no refused handshake";
  EXPECT_EQ(stranger.requestCount(), 0u);
  EXPECT_TRUE(sawTitle("补丁=资源下载失败"));
  EXPECT_EQ(titles.back(), "部分更新未完成,下次启动时重试");
  expectShippedGame();
}

}  // namespace
}  // namespace vorel

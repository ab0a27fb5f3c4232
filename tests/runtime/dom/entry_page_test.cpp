// Launch helpers without a network: the package-host template, the file
// system roots, temporary names, counters, the canvas element, the
// database registry and web storage.

#include "runtime/dom/entry_page.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <string>

#include "platform/device/device.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "runtime/core/native_context.h"
#include "runtime/core/util/options.h"
#include "runtime/files/game_files.h"
#include "runtime/dom/html_canvas_element.h"
#include "runtime/storage/local_storage.h"
#include "runtime/media/media_system.h"
#include "runtime/net/network.h"
#include "runtime/storage/open_databases.h"
#include "runtime/storage/sqlite_helper.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

// Exercises the launch helpers and the objects a run owns, calling each directly with no server
// behind it. The template cases feed one parameterised test, while the launch tests share a
// fixture with a temporary work folder and read failures through a log observer. The canvas,
// database and storage tests mostly build two owners side by side and check that closing or
// changing one leaves the other alone. Several depend on the order of destruction, so the order of
// their resets and closes matters.
struct TemplateCase {
  const char* name;
  const char* text;
  const char* subpack;  // null: game.json has none
  const char* gameId;   // null: option not set
  const char* expected;
};

class PackHostTemplateTest : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(PackHostTemplateTest, PlaceholdersAreFilledOnce) {
  const TemplateCase& c = GetParam();
  // The strings are locals so that the pointers passed stay valid during the call. A null in the
  // case becomes a null pointer, which is a different input from an empty string.
  std::string subpack = c.subpack ? c.subpack : "";
  std::string gameId = c.gameId ? c.gameId : "";
  EXPECT_EQ(fillPackHostTemplate(c.text, c.subpack ? &subpack : nullptr,
                                 c.gameId ? &gameId : nullptr),
            c.expected);
}

// In game_id_twice both markers become 7, giving h/7/7, so replacement does not stop at the first
// match. In partial_marker the text ends inside the marker and must come out unchanged. The first
// field becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Templates, PackHostTemplateTest,
    ::testing::Values(
        TemplateCase{"game_id_twice", "h/{{GAME_ID}}/{{GAME_ID}}", nullptr, "7", "h/7/7"},
        TemplateCase{"no_game_id_keeps_placeholder", "h/{{GAME_ID}}", nullptr, nullptr, "h/{{GAME_ID}}"},
        TemplateCase{"subpack", "{{JSON_SUBPACK_URL}}/x", "http://cdn/p", "1", "http://cdn/p/x"},
        // Inserted text is not scanned again.
        TemplateCase{"no_rescan", "{{GAME_ID}}", nullptr, "{{GAME_ID}}", "{{GAME_ID}}"},
        TemplateCase{"inserted_placeholder_of_other_kind", "{{JSON_SUBPACK_URL}}", "{{GAME_ID}}", "9",
                     "{{GAME_ID}}"},
        TemplateCase{"partial_marker", "{{GAME_I", nullptr, "5", "{{GAME_I"},
        TemplateCase{"empty", "", "a", "b", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// dir is declared before files, so the folder is removed only after the object that uses it is
// gone.
class LaunchHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override { files.setWorkDirectory(dir.file("work")); }
  test::TempDir dir;
  GameFiles files;
  // The options the launches read.
  RuntimeOptions options;
};

TEST_F(LaunchHelpersTest, FileSystemRootsAreMadeUnderTheWorkFolder) {
  files.makeFileSystemRoots();
  for (const char* root : {"user/", "cache/", "tmp/", "package/", "subpacks/"}) {
    std::string folder = files.fileSystemRoot(root);
    // The work folder was set without a trailing slash, yet the root comes back with its
    // separators: "user/" gives work/user/ below the temporary folder.
    EXPECT_EQ(folder, dir.file("work/") + root);
    struct stat st{};
    EXPECT_EQ(stat(folder.c_str(), &st), 0) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
  }
  // An unknown root gives an empty string, not a path built from the name.
  EXPECT_EQ(files.fileSystemRoot("other/"), "");
}

TEST_F(LaunchHelpersTest, TemporaryNamesAreNewEachTimeAndCreateNothing) {
  files.makeFileSystemRoots();
  std::string native1, script1, native2, script2;
  makeTempFilePath(files, &native1, &script1, ".png");
  makeTempFilePath(files, &native2, &script2, ".jpg");
  // The folder becomes part of a pattern, so its special characters are escaped first: a "." in
  // the path turns into "\." and matches only a dot. The digits stay open because the number is
  // not what this test checks.
  std::regex nativeForm(std::regex_replace(dir.file("work/tmp/"), std::regex(R"([.^$|()\[\]{}*+?\\])"),
                                           R"(\$&)") +
                        R"(tmp_\d+\.(png|jpg))");
  EXPECT_TRUE(std::regex_match(native1, nativeForm)) << native1;
  EXPECT_TRUE(std::regex_match(script1, std::regex(R"(user://tmp/tmp_\d+\.png)"))) << script1;
  EXPECT_NE(native1, native2);
  // Both forms must end in the same file name, since they are two names for one file.
  EXPECT_EQ(native1.substr(native1.rfind('/') + 1), script1.substr(script1.rfind('/') + 1));
  struct stat st{};
  // stat has to fail here: the name is handed out, but making the file is left to the caller.
  EXPECT_NE(stat(native1.c_str(), &st), 0);
  std::string onlyScript;
  // A caller that wants only one form passes null for the other, and an empty extension is
  // allowed. The rfind from position 0 is a prefix test, as the number after it varies.
  makeTempFilePath(files, nullptr, &onlyScript, "");
  EXPECT_EQ(onlyScript.rfind("user://tmp/tmp_", 0), 0u);
}

// Each game's files number their own temporary files: another run's
// names do not move them.
TEST_F(LaunchHelpersTest, TemporaryFileNumbersAreTheFilesOwn) {
  GameFiles other;
  EXPECT_EQ(files.nextTempFileNumber(), 1u);
  EXPECT_EQ(other.nextTempFileNumber(), 1u);
  EXPECT_EQ(other.nextTempFileNumber(), 2u);
  // With one counter shared by both objects this fourth call would give 4; separate counters give
  // 2.
  EXPECT_EQ(files.nextTempFileNumber(), 2u);
}

TEST_F(LaunchHelpersTest, EntryPackageThatCannotOpenIsLoggedAndRefused) {
  std::vector<std::string> errors;
  // The observer writes to errors by reference, so it must be removed before that vector goes out
  // of scope.
  int token = addLogObserver([&](int32_t level, std::string_view text) {
    if (level == LOG_ERROR) errors.emplace_back(text);
  });
  device::Device device;
  EXPECT_FALSE(loadEntryPackage(files, "", options, device));  // no entry
  EXPECT_FALSE(loadEntryPackage(files, dir.file("nothing.zip"), options, device));
  // This file exists and begins with a zip signature, so the refusal has to come from reading its
  // contents, unlike the missing file above.
  test::writeFile(dir.file("broken.zip"), "PK\x03\x04 not really a zip");
  EXPECT_FALSE(loadEntryPackage(files, dir.file("broken.zip"), options, device));
  removeLogObserver(token);
  // Lines are compared whole, so the path must appear in the message exactly as passed; the empty
  // path leaves empty parentheses. Other errors may be logged in between.
  auto has = [&](const std::string& line) {
    return std::find(errors.begin(), errors.end(), line) != errors.end();
  };
  EXPECT_TRUE(has("load package() failed"));
  EXPECT_TRUE(has("load package(" + dir.file("nothing.zip") + ") failed"));
  EXPECT_TRUE(has("load package(" + dir.file("broken.zip") + ") failed"));
}

TEST_F(LaunchHelpersTest, PluginFailuresAreLoggedAndTheStartGoesOn) {
  std::vector<std::string> errors;
  int token = addLogObserver([&](int32_t level, std::string_view text) {
    if (level == LOG_ERROR) errors.emplace_back(text);
  });
  NativeContext ctx{test::assembledRuntime()};
  loadPlugin(&ctx);  // no option: nothing to do
  // The option names a file that was never written, so the failure comes from opening the package.
  // This test sets no script engine, and the call must return without needing one.
  ctx.options->set("wx.pluginPath", dir.file("plugin.zip"));
  loadPlugin(&ctx);
  removeLogObserver(token);
  ASSERT_FALSE(errors.empty());
  // Only the last line is compared, which leaves room for errors logged earlier during the same
  // attempt.
  EXPECT_EQ(errors.back(), "load plugin package(" + dir.file("plugin.zip") + ") failed");
}

TEST_F(LaunchHelpersTest, EntryPageWithoutNetworkOrEntryIsRefusedWithALogLine) {
  std::vector<std::string> errors;
  int token = addLogObserver([&](int32_t level, std::string_view text) {
    if (level == LOG_ERROR) errors.emplace_back(text);
  });
  NativeContext ctx{test::assembledRuntime()};
  loadEntryPage(&ctx, "http://127.0.0.1/index.html");  // no network
  // The two refusals leave different states: without a network the run stays initial, while an
  // empty URL with a network present moves it to the error state. Each adds exactly one error
  // line, hence the counts 1 and 2.
  EXPECT_EQ(ctx.state, kRuntimeInitial);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("no network"), std::string::npos);
  ctx.network = ownLayer(new Network(&ctx));  // deleted by the context
  loadEntryPage(&ctx, "");  // no entry
  removeLogObserver(token);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[1].find("no entry URL"), std::string::npos);
  EXPECT_EQ(ctx.state, kRuntimeError);
}

// ------------------------------------------------------------ canvas

TEST(HTMLCanvasElementTest, SizeChangesIgnoreNegativeAndUnchangedValues) {
  auto canvas = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement(nullptr));
  // 300 by 150 is the HTML standard's default canvas size.
  EXPECT_EQ(canvas->width, 300);
  EXPECT_EQ(canvas->height, 150);
  canvas->setWidth(-1);
  canvas->setHeight(-5);
  EXPECT_EQ(canvas->width, 300);
  EXPECT_EQ(canvas->height, 150);
  canvas->setWidth(64);
  // Zero is a legal size; only negative values are ignored. The sides are independent, so this
  // leaves 64 by 0.
  canvas->setHeight(0);
  EXPECT_EQ(canvas->width, 64);
  EXPECT_EQ(canvas->height, 0);
}

TEST(HTMLCanvasElementTest, ContextlessCanvasEncodesATransparentImageOfItsSize) {
  auto canvas = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement(nullptr));
  canvas->setWidth(3);
  canvas->setHeight(2);
  std::string url = canvas->toDataURL(test::assembledRuntime().canvasKinds);
  EXPECT_EQ(url.rfind("data:image/png;base64,", 0), 0u);
  // The prefix alone is 22 characters, so a length above 40 shows that image data follows it.
  EXPECT_GT(url.size(), 40u);
  // One zero side is enough to leave no pixels, even with the height still 2; the HTML standard
  // gives "data:," for that.
  canvas->setWidth(0);
  EXPECT_EQ(canvas->toDataURL(test::assembledRuntime().canvasKinds), "data:,");
  // At 4 bytes a pixel, 100000 x 100000 needs 40,000,000,000 bytes. The pixel count alone,
  // 10,000,000,000, does not fit in 32 bits, so a size check in 32-bit arithmetic would wrap.
  canvas->setWidth(100000);
  canvas->setHeight(100000);
  EXPECT_EQ(canvas->toDataURL(test::assembledRuntime().canvasKinds), "data:,");  // refused, not a 40 GB block
}

TEST(HTMLCanvasElementTest, UnknownContextTypesGiveNothing) {
  auto canvas = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement(nullptr));
  // One id lies above and one below the valid range; both must give null and not index outside the
  // table of makers.
  EXPECT_EQ(canvas->getContext(test::assembledRuntime().canvasKinds, 5, 0), nullptr);
  EXPECT_EQ(canvas->getContext(test::assembledRuntime().canvasKinds, -1, 0), nullptr);
  EXPECT_EQ(test::assembledRuntime().canvasKinds->maker(2), nullptr);
}

TEST(HTMLCanvasElementTest, AddingToTheDocumentMakesTheFirstCanvasTheMainOne) {
  NativeContext ctx{test::assembledRuntime()};
  auto a = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement(&ctx));
  auto b = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement(&ctx));
  a->addToDocument();
  b->addToDocument();
  EXPECT_TRUE(a->attached);
  EXPECT_TRUE(b->attached);
  EXPECT_EQ(ctx.mainCanvas.get(), a.get());
  EXPECT_TRUE(a->isMainCanvas);
  EXPECT_FALSE(b->isMainCanvas);
  // Emptying the slot first makes the next check meaningful: c would be the first canvas again,
  // and only the display list flag keeps it from becoming the main one.
  ctx.mainCanvas.reset();
  ctx.displayListInitialised = true;
  auto c = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement(&ctx));
  c->addToDocument();
  EXPECT_EQ(ctx.mainCanvas.get(), nullptr);  // the display list draws instead
  size_t live = HTMLCanvasElement::liveCount(ctx);
  c.reset();
  // The count is compared with the one taken just before, as a and b are still alive. That it
  // falls also shows that attaching c to the document kept no reference to it.
  EXPECT_EQ(HTMLCanvasElement::liveCount(ctx), live - 1);
}

// Each run counts (and at its stop releases) only its own canvases, and a
// canvas that outlives its run leaves the run's list without touching the
// run.
TEST(HTMLCanvasElementTest, EachRunHasItsOwnCanvasesAndACanvasMayOutliveItsRun) {
  // Held by pointer so that this run can be destroyed halfway through the test while its canvas b
  // lives on.
  auto first = std::make_unique<NativeContext>(test::assembledRuntime());
  NativeContext second{test::assembledRuntime()};
  auto a = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement(first.get()));
  auto b = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement(first.get()));
  auto c = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement(&second));
  EXPECT_EQ(HTMLCanvasElement::liveCount(*first), 2u);
  EXPECT_EQ(HTMLCanvasElement::liveCount(second), 1u);
  a.reset();
  EXPECT_EQ(HTMLCanvasElement::liveCount(*first), 1u);
  EXPECT_EQ(HTMLCanvasElement::liveCount(second), 1u);
  first.reset();
  // b was made with a pointer to the run just deleted, so its destructor must not follow that
  // pointer. The second run's count shows that its list was not disturbed.
  b.reset();  // its run went first
  EXPECT_EQ(HTMLCanvasElement::liveCount(second), 1u);
  c.reset();
  EXPECT_EQ(HTMLCanvasElement::liveCount(second), 0u);
}

// ------------------------------------------------- databases and storage

TEST(OpenDatabasesTest, CloseAllClosesEveryHandleOfTheSet) {
  test::TempDir dir;
  sqlite3* a = nullptr;
  sqlite3* b = nullptr;
  ASSERT_EQ(sqlite3_open(dir.file("a.db").c_str(), &a), SQLITE_OK);
  ASSERT_EQ(sqlite3_open(dir.file("b.db").c_str(), &b), SQLITE_OK);
  OpenDatabases databases;
  // Keeping a handle twice would make closeAll close it twice. With the repeat and the null
  // ignored, the count is 2: a and b.
  databases.add(a);
  databases.add(a);  // once only
  databases.add(nullptr);
  databases.add(b);
  EXPECT_EQ(databases.count(), 2u);
  // forget drops the handle without closing it, so b stays open and the test closes it itself at
  // the end.
  databases.forget(b);
  EXPECT_EQ(databases.count(), 1u);
  databases.closeAll();  // closes a; the sanitizer build would see a leak otherwise
  EXPECT_EQ(databases.count(), 0u);
  // holds is asked about the pointer's value only; a is closed by now and must not be used as a
  // connection.
  EXPECT_FALSE(databases.holds(a));
  EXPECT_EQ(sqlite3_close(b), SQLITE_OK);
}

// Each context closes its own connections at its stop: another run's stay
// open and usable.
TEST(OpenDatabasesTest, AContextsStopClosesOnlyItsOwnDatabases) {
  // Declared first, so the folder outlives both contexts and the database files open in it.
  test::TempDir dir;
  NativeContext first(test::assembledRuntime());
  NativeContext second(test::assembledRuntime());
  sqlite3* mine = nullptr;
  sqlite3* theirs = nullptr;
  ASSERT_TRUE(OpenDatabases::of(first)->open(dir.file("first.db"), &mine));
  ASSERT_TRUE(OpenDatabases::of(second)->open(dir.file("second.db"), &theirs));
  EXPECT_EQ(OpenDatabases::of(first), first.databases) << "one set per context";
  // From here theirs points to a closed connection and must not be used.
  second.io->closeDatabases(second);
  EXPECT_EQ(second.databases->count(), 0u);
  ASSERT_EQ(first.databases->count(), 1u);
  EXPECT_TRUE(first.databases->holds(mine));
  // Writing through the handle proves that the connection still works, which the set's count alone
  // would not show. The one call runs both statements, so the table ends with one row.
  EXPECT_TRUE(SqliteHelper::exec(mine, "CREATE TABLE t (id); INSERT INTO t VALUES (7)"));
  int64_t rows = 0;
  EXPECT_TRUE(SqliteHelper::countRows(mine, "t", "", &rows));
  EXPECT_EQ(rows, 1);
  first.io->closeDatabases(first);
  EXPECT_EQ(first.databases->count(), 0u);
}

TEST(WebStorageTest, SessionStorageLivesPerIdentityAndABackendIsOpened) {
  test::TempDir home;
  // The folders are rooted in the temporary directory, so the backend opened below does not touch
  // the user's real data.
  auto folders = std::make_shared<const AppFolders>(AppFolders::atRoot(home.path()));
  auto sessions = std::make_shared<SessionStores>();  // what a runtime's parts hand each context
  LocalStorage storage(folders, nullptr, sessions, nullptr);
  storage.open("http://a.example/index.html");
  EXPECT_NE(storage.backend(), nullptr);
  ASSERT_NE(storage.session(), nullptr);
  storage.session()->set("k", "v");
  // The flag starts at the opposite of the expected answer, so reading false afterwards proves
  // that get wrote it.
  bool missing = true;
  EXPECT_EQ(storage.session()->get("k", &missing), "v");
  EXPECT_FALSE(missing);
  storage.close();
  // Closing drops this object's access to the session but not the values, which stay in the shared
  // sessions map and are found again below.
  EXPECT_EQ(storage.session(), nullptr);
  // Another context's storage, as after a restart.
  RuntimeOptions options;
  LocalStorage next(folders, nullptr, sessions, &options);
  next.open("http://b.example/index.html");
  next.session()->get("k", &missing);
  EXPECT_TRUE(missing);
  // Opening again without a close switches identity: "k" was missing under b.example and is back
  // under a.example.
  next.open("http://a.example/index.html");
  EXPECT_EQ(next.session()->get("k", &missing), "v");
  // Modes 1 and 2 take the identity from the option.
  options.set("runtime.mode", "1");
  options.set("wx.identification", "game-42");
  // In this mode the URL argument plays no part in the identity, which is game-42 from the option.
  next.open("ignored");
  EXPECT_EQ(next.identity(), "game-42");
  next.close();
  EXPECT_EQ(next.backend(), nullptr);
}

// Two runtimes in one process (two players, or two tests) each keep their
// own pages' sessionStorage: the same identity is not shared between them.
TEST(WebStorageTest, TheSessionStorageOfAnotherRuntimesPartsIsItsOwn) {
  test::TempDir home;
  auto folders = std::make_shared<const AppFolders>(AppFolders::atRoot(home.path()));
  auto sessions = std::make_shared<SessionStores>();
  auto otherSessions = std::make_shared<SessionStores>();
  LocalStorage storage(folders, nullptr, sessions, nullptr);
  LocalStorage other(folders, nullptr, otherSessions, nullptr);
  storage.open("http://a.example/index.html");
  // Both storages open the same page, so the identity is equal and only the separate session maps
  // can keep the values apart.
  other.open("http://a.example/index.html");
  storage.session()->set("k", "mine");
  bool missing = false;
  other.session()->get("k", &missing);
  EXPECT_TRUE(missing);
  other.session()->set("k", "theirs");
  // Read again after the other side wrote the same key: "mine" must not have become "theirs".
  EXPECT_EQ(storage.session()->get("k", &missing), "mine");
  // A storage made without parts' maps keeps its own too.
  LocalStorage alone(folders, nullptr, nullptr, nullptr);
  // By now both other storages hold "k" for this page, so finding it missing shows that neither
  // map was used as a fallback.
  alone.open("http://a.example/index.html");
  alone.session()->get("k", &missing);
  EXPECT_TRUE(missing);
  storage.close();
  other.close();
  alone.close();
}

TEST(MediaSystemTest, WithoutAnEngineEveryCallIsHarmless) {
  MediaSystem media(nullptr);
  // init reports failure, and the calls after it have to cope with the missing engine on their
  // own. They have no results to compare; the test passes if they return.
  EXPECT_FALSE(media.init());
  EXPECT_FALSE(media.hasEngine());
  media.update(0.016f);
  media.pause();
  media.resume();
}

}  // namespace
}  // namespace vorel

// The mini-game API as a mini-game uses it, in vorel-player on a game
// folder: storage information, sensors the machine does not have, writes
// into the game's own (read-only) package space, and unzip errors that
// name their cause. The game prints "mg <case> <what it saw>" with
// console.log; the test reads standard output.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/player/player_process.h"
#include "tests/support/pictures.h"
#include "tests/support/test_support.h"
#include "tests/support/zip_writer.h"

namespace vorel {
namespace {


const char* kApiGame = R"(
function say(name, text) { console.log('mg ' + name + ' ' + text); }
function failText(r) { return r.errMsg; }

wx.clearStorageSync();
wx.setStorageSync('level', 3);
wx.setStorageSync('name', 'ada');
var info = wx.getStorageInfoSync();
say('storage-sync', info.keys.slice().sort().join(',') + ' ' + (info.currentSize >= 0) + ' ' + info.limitSize);
wx.getStorageInfo({ success: function (r) { say('storage-async', r.keys.slice().sort().join(',')); } });

['startAccelerometer', 'startGyroscope', 'startDeviceMotionListening', 'startCompass'].forEach(function (name) {
  wx[name]({ success: function () { say('sensor-' + name, 'ok'); },
             fail: function (r) { say('sensor-' + name, r.errMsg); } });
});

var fsm = wx.getFileSystemManager();
fsm.writeFile({ filePath: 'made.txt', data: 'x', encoding: 'utf8',
                success: function () { say('package-write', 'ok'); },
                fail: function (r) { say('package-write', r.errMsg); } });
try {
  fsm.appendFileSync('game.js', '// more', 'utf8');
  say('package-append', 'ok');
} catch (e) {
  say('package-append', e.message);
}

var out = wx.env.USER_DATA_PATH + '/out';
fsm.mkdirSync(out);
function unzip(name, zip, target) {
  fsm.unzip({ zipFilePath: zip, targetPath: target,
              success: function () { say('unzip-' + name, 'ok ' + fsm.readdirSync(target).sort().join(',')); },
              fail: function (r) { say('unzip-' + name, r.errMsg); } });
}
unzip('good', 'good.zip', out);
unzip('missing-target', 'good.zip', wx.env.USER_DATA_PATH + '/none');
unzip('not-a-zip', 'notzip.zip', out);
unzip('missing-zip', 'nothere.zip', out);
var evil = wx.env.USER_DATA_PATH + '/evil';
fsm.mkdirSync(evil);
unzip('all-refused', 'evil.zip', evil);
)";

TEST(MiniGameApi, StorageInfoSensorsPackageWritesAndUnzipErrorsSayWhatHappened) {
  test::TempDir dir;
  const std::string game = dir.file("api");
  test::writeFile(game + "/game.js", kApiGame);
  test::writeFile(game + "/game.json", "{}");
  test::writeFile(game + "/notzip.zip", "plain text, not an archive");
  ASSERT_TRUE(test::writeZip(game + "/good.zip", {{"a.txt", "A"}, {"b.txt", "B"}}));
  ASSERT_TRUE(test::writeZip(game + "/evil.zip", {{"../up.txt", "U"}, {"../../far.txt", "X"}}));
  test::PlayerRun run =
      test::runPlayer({"--headless", "--size", "64x64", "--frames", "30", "--console", game}, dir.file("home"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> expected = {
      "mg package-append appendFile:fail permission denied, the package space is read-only, append \"game.js\"",
      "mg package-write writeFile:fail permission denied, the package space is read-only, open \"made.txt\"",
      "mg sensor-startAccelerometer startAccelerometer:fail the accelerometer is not available on this device",
      "mg sensor-startCompass startCompass:fail the compass is not available on this device",
      "mg sensor-startDeviceMotionListening startDeviceMotionListening:fail device motion is not available on this "
      "device",
      "mg sensor-startGyroscope startGyroscope:fail the gyroscope is not available on this device",
      "mg storage-async level,name",
      "mg storage-sync level,name true 10240",
      "mg unzip-all-refused unzip:fail every entry was refused (unreadable or leading outside the target): "
      "\"../../far.txt\" \"../up.txt\", unzip \"evil.zip\"",
      "mg unzip-good ok a.txt,b.txt",
      "mg unzip-missing-target unzip:fail no such file or directory, unzip target \"user://user/none\"",
      "mg unzip-missing-zip unzip:fail no such file or directory, unzip \"nothere.zip\"",
      "mg unzip-not-a-zip unzip:fail not a zip archive, unzip \"notzip.zip\"",
  };
  EXPECT_EQ(test::sortedLinesStartingWith(run.out, "mg "), expected) << run.out << run.err;
}

// A game that fills its canvas green every frame; at frame `at` it asks for
// the mark named, and it prints the answers of two dialogues.
std::string markGame(const std::string& mark, int at) {
  return R"(
var canvas = wx.createCanvas();
var ctx = canvas.getContext('2d');
var frame = 0;
function say(name, text) { console.log('mg ' + name + ' ' + text); }
wx.showModal({ title: 'Quit?', content: 'Progress is kept.',
               success: function (r) { say('modal', 'confirm ' + r.confirm + ' cancel ' + r.cancel); } });
wx.showModal({ title: 'Sure?', showCancel: false,
               success: function (r) { say('modal-one-button', 'confirm ' + r.confirm + ' cancel ' + r.cancel); } });
function draw() {
  ctx.fillStyle = '#00ff00';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  // A corner square that changes every frame: the game goes on drawing.
  ctx.fillStyle = frame % 2 ? '#00ff01' : '#00fe00';
  ctx.fillRect(0, 0, 4, 4);
  if (++frame === )" + std::to_string(at) + R"() { )" + mark + R"( }
  requestAnimationFrame(draw);
}
requestAnimationFrame(draw);
)";
}

struct MarkRun {
  test::PlayerRun run;
  test::Picture shot;
};

// Headless, or in a window on a display of its own, where every frame is
// kept in `<name>-frames/`. The toasts of these games last ten minutes: a
// toast's time runs on the clock, and a busy machine may take seconds to
// draw the frames up to the screenshot.
MarkRun runMarkGame(const test::TempDir& dir, const std::string& name, const std::string& mark, int at, int frames,
                    bool window = false) {
  const std::string game = dir.file(name);
  test::writeFile(game + "/game.js", markGame(mark, at));
  test::writeFile(game + "/game.json", "{}");
  const std::string shot = dir.file(name + ".png");
  std::vector<std::string> args = {"--size", "200x200", "--frames", std::to_string(frames), "--console",
                                   "--screenshot", shot};
  MarkRun result;
  if (window) {
    args.insert(args.end(), {"--frames-dir", dir.file(name + "-frames"), game});
    result.run = test::runPlayerInWindow(args, dir.file("home"));
  } else {
    args.insert(args.begin(), "--headless");
    args.push_back(game);
    result.run = test::runPlayer(args, dir.file("home"));
  }
  result.shot = test::readPicture(shot);
  return result;
}

// Pixels of the picture that are not the game's green (the mark's box).
int notGreen(const test::Picture& picture) {
  int n = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t p = picture.at(x, y);
      const int r = int(p >> 24), g = int((p >> 16) & 255), b = int((p >> 8) & 255);
      n += !(g > 200 && r < 60 && b < 60);
    }
  return n;
}

TEST(MiniGameDialogues, MarksAreDrawnOverTheGameAndARecordedDialogueAnswersCancel) {
  test::TempDir dir;
  struct Case {
    const char* name;
    const char* mark;
    int at;
    int frames;
    bool drawn;
  };
  const Case cases[] = {
      // Shown and still there at the end.
      {"toast", "wx.showToast({ title: 'Saved', duration: 600000 });", 5, 30, true},
      {"loading", "wx.showLoading({ title: 'Loading' });", 5, 30, true},
      // Taken away again.
      {"hidden-loading", "wx.showLoading({ title: 'Loading' }); setTimeout(wx.hideLoading, 50);", 5, 40, false},
      {"hidden-toast", "wx.showToast({ title: 'Saved', duration: 600000 }); setTimeout(wx.hideToast, 50);", 5, 40,
       false},
      // Nothing asked: the dialogues answered, the game not dimmed.
      {"nothing", "", 5, 30, false},
  };
  for (const Case& c : cases) {
    MarkRun mark = runMarkGame(dir, c.name, c.mark, c.at, c.frames);
    ASSERT_EQ(mark.run.exitCode, 0) << c.name << mark.run.err;
    ASSERT_EQ(mark.shot.width, 200) << c.name;
    const int marked = notGreen(mark.shot);
    if (c.drawn) {
      EXPECT_GT(marked, 200) << c.name << ": the mark is drawn over the game";
      EXPECT_LT(marked, 200 * 200 / 2) << c.name << ": over a part of it, not dimming the whole";
    } else {
      EXPECT_EQ(marked, 0) << c.name << ": nothing over the game";
    }
    EXPECT_EQ(test::sortedLinesStartingWith(mark.run.out, "mg "),
              (std::vector<std::string>{"mg modal confirm false cancel true",
                                        "mg modal-one-button confirm false cancel true"}))
        << c.name << mark.run.out << mark.run.err;
  }
}

// The box around the pixels that are not the game's green: {left, top,
// right, bottom}, all -1 when there are none.
std::vector<int> markedBox(const test::Picture& picture) {
  std::vector<int> box = {picture.width, picture.height, -1, -1};
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t p = picture.at(x, y);
      const int r = int(p >> 24), g = int((p >> 16) & 255), b = int((p >> 8) & 255);
      if (g > 200 && r < 60 && b < 60) continue;
      box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
    }
  if (box[2] < 0) return {-1, -1, -1, -1};
  return box;
}

// A toast and a loading box asked for together show one box: the later
// replaces the earlier, whichever it is (the earlier has the wider title,
// so a box left behind would show around the later one).
TEST(MiniGameDialogues, AToastAndALoadingBoxShowOneAtATimeTheLaterReplacingTheEarlier) {
  test::TempDir dir;
  const std::string wideToast = "wx.showToast({ title: 'Your progress was saved', icon: 'none', duration: 600000 });";
  const std::string wideLoading = "wx.showLoading({ title: 'Loading the next level' });";
  const std::string shortToast = "wx.showToast({ title: 'Saved', icon: 'none', duration: 600000 });";
  const std::string shortLoading = "wx.showLoading({ title: 'Wait' });";
  struct Case {
    const char* name;
    std::string both, laterAlone;
  };
  const Case cases[] = {
      {"toast-then-loading", wideToast + shortLoading, shortLoading},
      {"loading-then-toast", wideLoading + shortToast, shortToast},
  };
  for (const Case& c : cases) {
    MarkRun both = runMarkGame(dir, c.name, c.both, 5, 30);
    MarkRun alone = runMarkGame(dir, std::string(c.name) + "-alone", c.laterAlone, 5, 30);
    ASSERT_EQ(both.run.exitCode, 0) << c.name << both.run.err;
    ASSERT_EQ(alone.run.exitCode, 0) << c.name << alone.run.err;
    const std::vector<int> shown = markedBox(both.shot), expected = markedBox(alone.shot);
    ASSERT_GT(expected[2] - expected[0], 10) << c.name << ": the later box alone is drawn";
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(shown[i], expected[i], 1) << c.name << ": side " << i << " of the box drawn";
    }
  }
}

// The columns from the first to the last white pixel (the mark's text).
std::pair<int, int> whiteColumns(const test::Picture& picture) {
  int first = picture.width, last = -1;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t p = picture.at(x, y);
      if (int(p >> 24) > 200 && int((p >> 16) & 255) > 200 && int((p >> 8) & 255) > 200) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
    }
  return {first, last};
}

// The loading mark is laid out as a toast is: its title is written whole
// within its box, where a toast of the same title writes it (a title
// written larger than it was measured wrapped, and its end fell below
// the box).
TEST(MiniGameDialogues, TheLoadingMarkWritesItsTitleWhereAToastWouldWholly) {
  test::TempDir dir;
  for (const char* title : {"Loading\u2026", "Saving your progress"}) {
    const std::string quoted = std::string("'") + title + "'";
    MarkRun toast =
        runMarkGame(dir, "toast", "wx.showToast({ title: " + quoted + ", icon: 'none', duration: 600000 });", 5, 30);
    MarkRun loading = runMarkGame(dir, "loading", "wx.showLoading({ title: " + quoted + " });", 5, 30);
    ASSERT_EQ(toast.run.exitCode, 0) << toast.run.err;
    ASSERT_EQ(loading.run.exitCode, 0) << loading.run.err;
    const std::pair<int, int> written = whiteColumns(toast.shot);
    ASSERT_GT(written.second - written.first, 40) << title << ": the toast writes its title";
    const std::pair<int, int> loaded = whiteColumns(loading.shot);
    EXPECT_NEAR(loaded.first, written.first, 1) << title;
    EXPECT_NEAR(loaded.second, written.second, 1) << title;
  }
}

// The light ink of a picture in bands of rows: each band runs from an inked
// row to the last inked row before an empty one, with the columns it spans.
struct InkBand {
  int top = 0, bottom = 0, left = 0, right = 0;
  int height() const { return bottom - top + 1; }
  int width() const { return right - left + 1; }
};

// Grey to white (a toast's ink, its fainter dots too), not the game's green
// nor the toast's black.
bool isWhite(uint32_t p) {
  const int r = int(p >> 24), g = int((p >> 16) & 255), b = int((p >> 8) & 255);
  return r > 50 && std::abs(r - g) < 30 && std::abs(g - b) < 30;
}

std::vector<InkBand> inkBands(const test::Picture& picture) {
  std::vector<InkBand> bands;
  bool open = false;
  for (int y = 0; y < picture.height; ++y) {
    int left = picture.width, right = -1;
    for (int x = 0; x < picture.width; ++x)
      if (isWhite(picture.at(x, y))) left = std::min(left, x), right = std::max(right, x);
    if (right < 0) {
      open = false;
      continue;
    }
    if (!open) bands.push_back({y, y, left, right});
    InkBand& band = bands.back();
    band.bottom = y;
    band.left = std::min(band.left, left);
    band.right = std::max(band.right, right);
    open = true;
  }
  return bands;
}

// The mean column of the white ink on one row of a band.
double inkColumn(const test::Picture& picture, const InkBand& band, int y) {
  double sum = 0;
  int n = 0;
  for (int x = band.left; x <= band.right; ++x)
    if (isWhite(picture.at(x, y))) sum += x, ++n;
  return n ? sum / n : -1;
}

// A mini-game's toast in a window: its icon (the published default is
// "success") is drawn above its title, and each icon has its own shape; a
// toast with no icon writes its title alone. The game's frames go on
// changing under the toast.
TEST(MiniGameDialogues, AToastDrawsItsIconAboveItsTitleInAWindow) {
  if (!test::canRunWindows()) GTEST_SKIP() << "xvfb-run is not installed";
  enum class Shape { Tick, CrossInRing, Dots, None };
  struct Case {
    const char* name;
    const char* options;
    Shape shape;
  };
  const Case cases[] = {
      {"default", "", Shape::Tick},
      {"success", ", icon: 'success'", Shape::Tick},
      {"error", ", icon: 'error'", Shape::CrossInRing},
      {"loading", ", icon: 'loading'", Shape::Dots},
      {"none", ", icon: 'none'", Shape::None},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkRun mark = runMarkGame(dir, c.name, std::string("wx.showToast({ title: 'Saved', duration: 600000") + c.options + " });",
                               5, 30, true);
    ASSERT_EQ(mark.run.exitCode, 0) << mark.run.err;
    EXPECT_EQ(mark.run.err.find("running headless"), std::string::npos) << mark.run.err;
    ASSERT_EQ(mark.shot.width, 200);
    // The last two frames differ in the game's corner square.
    std::vector<std::string> frames;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file(std::string(c.name) + "-frames")))
      frames.push_back(entry.path().string());
    std::sort(frames.begin(), frames.end());
    ASSERT_GE(frames.size(), 2u);
    const test::Picture last = test::readPicture(frames[frames.size() - 1]);
    const test::Picture before = test::readPicture(frames[frames.size() - 2]);
    ASSERT_FALSE(last.empty() || before.empty());
    EXPECT_NE(last.at(1, 1), before.at(1, 1)) << "the game's frames change";

    const std::vector<InkBand> bands = inkBands(mark.shot);
    if (c.shape == Shape::None) {
      ASSERT_EQ(bands.size(), 1u) << "the title alone";
      EXPECT_LT(bands[0].height(), 25);
      continue;
    }
    ASSERT_GE(bands.size(), 2u) << "an icon above the title";
    // The title is the lowest band; the icon all the ink above it (the
    // loading icon's dots may leave rows between them empty).
    const InkBand& title = bands.back();
    InkBand icon = bands.front();
    for (size_t i = 1; i + 1 < bands.size(); ++i) {
      icon.bottom = bands[i].bottom;
      icon.left = std::min(icon.left, bands[i].left);
      icon.right = std::max(icon.right, bands[i].right);
    }
    EXPECT_LT(icon.bottom, title.top);
    EXPECT_GE(icon.height(), 20);
    EXPECT_GE(icon.width(), 20);
    EXPECT_LT(title.height(), 25);
    // The icon stands over the title's middle.
    EXPECT_NEAR((icon.left + icon.right) / 2.0, (title.left + title.right) / 2.0, 3);
    const int cx = (icon.left + icon.right) / 2, cy = (icon.top + icon.bottom) / 2;
    switch (c.shape) {
      case Shape::Tick:
        // Its lowest point left of the middle, its highest right of it.
        EXPECT_LT(inkColumn(mark.shot, icon, icon.bottom), cx - 2);
        EXPECT_GT(inkColumn(mark.shot, icon, icon.top), cx + 6);
        break;
      case Shape::CrossInRing:
        // Inked at the middle (the cross) and at the ring's sides, dark
        // between them.
        EXPECT_TRUE(isWhite(mark.shot.at(cx, cy)));
        EXPECT_TRUE(isWhite(mark.shot.at(icon.left + 1, cy)));
        EXPECT_TRUE(isWhite(mark.shot.at(icon.right - 1, cy)));
        EXPECT_FALSE(isWhite(mark.shot.at((icon.left + cx) / 2, cy)));
        break;
      case Shape::Dots:
        // Dots round an empty middle.
        EXPECT_FALSE(isWhite(mark.shot.at(cx, cy)));
        EXPECT_GT(icon.height(), 20);
        break;
      case Shape::None:
        break;
    }
  }
}

// Files too large to read whole. One in the game folder is left out of the
// package the player makes of the folder (a line says so) instead of being
// read into memory, and reads as missing; one under the user folder fails
// with an error of its own instead of answering with nothing. The second
// run may not allocate 512 MB at once, so a read of the large file would
// show rather than take the memory.
const char* kLargeFilesGame = R"(
function say(name, text) { console.log('mg ' + name + ' ' + text); }
var fsm = wx.getFileSystemManager();
var user = wx.env.USER_DATA_PATH + '/big.bin';
function read(name, path) {
  fsm.readFile({ filePath: path, success: function (r) { say(name, 'read ' + r.data.byteLength); },
                 fail: function (r) { say(name, r.errMsg); } });
}
try {
  fsm.accessSync(user);
  read('user-big', user);
} catch (e) {
  fsm.writeFileSync(user, 'x', 'utf8');
  say('user-big', 'made');
}
read('package-big', 'big.bin');
read('package-small', 'game.json');
)";

TEST(MiniGameApi, FilesTooLargeToReadWholeFailWithoutBeingRead) {
  test::TempDir dir;
  const std::string game = dir.file("game");
  std::filesystem::create_directories(game);
  test::writeFile(game + "/game.js", kLargeFilesGame);
  test::writeFile(game + "/game.json", "{}");
  test::writeFile(game + "/big.bin", "");
  std::filesystem::resize_file(game + "/big.bin", uint64_t{200} << 20);  // sparse

  const std::vector<std::string> args = {"--headless", "--size", "64x64", "--frames", "20", "--console", game};
  test::PlayerRun first = test::runPlayer(args, dir.file("home"));
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const std::vector<std::string> firstLines = {"mg package-big readFile:fail no such file or directory, open \"big.bin\"",
                                               "mg package-small read 2", "mg user-big made"};
  EXPECT_EQ(test::sortedLinesStartingWith(first.out, "mg "), firstLines) << first.out << first.err;
  EXPECT_NE(first.err.find("game folder: big.bin is left out: 209715200 bytes, more than a package entry may hold"),
            std::string::npos)
      << first.err;

  std::string userFile;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.file("home"))) {
    if (entry.path().filename() == "big.bin" && entry.path().parent_path().filename() == "user") {
      userFile = entry.path().string();
    }
  }
  ASSERT_FALSE(userFile.empty());
  std::filesystem::resize_file(userFile, (uint64_t{1} << 30) + 1);  // sparse

  const char* asan = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> argv = {
      "/usr/bin/env",
      std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
          "allocator_may_return_null=1:max_allocation_size_mb=512",
      test::playerPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  test::ProcessRun second = test::runProcess(argv, dir.file("home"), 120);
  ASSERT_EQ(second.exitCode, 0) << second.err;
  const std::vector<std::string> secondLines = {
      "mg package-big readFile:fail no such file or directory, open \"big.bin\"", "mg package-small read 2",
      "mg user-big readFile:fail file too large to read whole, open \"user://user/big.bin\""};
  EXPECT_EQ(test::sortedLinesStartingWith(second.out, "mg "), secondLines) << second.out << second.err;
}

}  // namespace
}  // namespace vorel

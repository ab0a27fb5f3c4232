// The sample mini-game (samples/minigame) in the vorel-player program: a
// folder with a game.js and no index.html runs in mini-game mode; its frame
// against a reference image, with its news fetched from a local server; its
// taps kept in storage between runs; the same game as a package; --mode
// forcing or refusing a mode; and a mini-game's file upload.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/player/player_process.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"
#include "tests/support/zip_writer.h"

namespace vorel {
namespace {

// The game folder with settings that name the server's news and stop the
// garden after `freezeAt` frames.
std::string gardenWithSettings(test::TempDir& dir, const std::string& newsUrl, int freezeAt) {
  // The folder is copied whole and the settings are written afterwards, so they replace a
  // settings.json that came with the copy. The URL goes into the JSON as it is, without escaping,
  // so it must hold no quote or backslash.
  const std::string game = dir.file("garden");
  test::copyTree(test::sourceDir() + "/samples/minigame", game);
  test::writeFile(game + "/settings.json",
                  "{\"newsUrl\": \"" + newsUrl + "\", \"freezeAt\": " + std::to_string(freezeAt) + "}");
  return game;
}

// A reply whose status is left alone goes out as 200, which the upload test below shows with its
// "uploaded 200 stored". A request for another path gets 404, so a game asking for the wrong
// address misses its news line.
test::HttpTestReply newsReply(const test::HttpTestRequest& request) {
  test::HttpTestReply reply;
  if (request.target == "/news.json") {
    reply.body = "{\"text\": \"Meteor shower tonight\"}";
    reply.header("Content-Type", "application/json");
  } else {
    reply.status = 404;
  }
  return reply;
}

// The garden stops at frame 60 of 200. The frames after that leave time for the pictures and the
// news to arrive while the scene stands still, so the last picture does not hang on how fast they
// came.
TEST(SampleMiniGame, FrozenFrameWithItsNewsMatchesTheReference) {
  test::HttpTestServer server(newsReply);
  test::TempDir dir;
  const std::string game = gardenWithSettings(dir, server.url("/news.json"), 60);
  const std::string shot = dir.file("shot.png");
  test::PlayerRun run = test::runPlayer(
      {"--headless", "--size", "480x320", "--frames", "200", "--console", "--screenshot", shot, game},
      dir.file("home"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Star Garden: taps so far 0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Star Garden: news Meteor shower tonight"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("did not load"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("cannot play"), std::string::npos) << run.out;
  // The count takes in every request the server saw, so it fails if the news is fetched twice as
  // well as if it is not fetched at all. The game's own files come from the folder and add nothing
  // to it.
  EXPECT_EQ(server.requestCount(), 1u);
  test::expectMatchesReference(shot, "sample_minigame");
}

// Both runs get the same home folder, and only the first gets touches. The second can therefore
// say 2 only by reading what the first one stored.
TEST(SampleMiniGameStorage, TapsAreKeptBetweenRuns) {
  test::TempDir dir;
  const std::string game = gardenWithSettings(dir, "", 0);
  const std::string home = dir.file("home");
  // Two full taps, at frames 10 to 12 and 20 to 22, both inside the 240x160 surface. The run of 40
  // frames leaves some time after the last one for the count to be stored.
  test::writeFile(dir.file("touches.txt"), "f10 down 0 100 100\nf12 up 0 100 100\nf20 down 0 50 60\nf22 up 0 50 60\n");
  test::PlayerRun first = test::runPlayer(
      {"--headless", "--size", "240x160", "--frames", "40", "--console", "--touches", dir.file("touches.txt"), game},
      home);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.out.find("Star Garden: taps so far 0"), std::string::npos) << first.out;
  test::PlayerRun second =
      test::runPlayer({"--headless", "--size", "240x160", "--frames", "2", "--console", game}, home);
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_NE(second.out.find("Star Garden: taps so far 2"), std::string::npos) << second.out;
}

// The map's keys are the paths inside the archive. Without a folder in front of it, game.js lies
// at the package's root, which is what the mode is chosen by here, as no --mode is given.
TEST(SampleMiniGamePackage, PackageWithGameJsAtItsRootRunsAsAMiniGame) {
  test::TempDir dir;
  const std::string source = test::sourceDir() + "/samples/minigame/";
  std::map<std::string, std::string> files;
  // The packaged files are named one by one, unlike the copied folder of the other tests. A file
  // that the sample newly needs has to be added here too.
  for (const char* name : {"game.js", "game.json", "img/star.png", "audio/tap.wav"}) {
    files[name] = test::readFile(source + name);
  }
  files["settings.json"] = "{\"newsUrl\": \"\"}";
  ASSERT_TRUE(test::writeZip(dir.file("garden.zip"), files));
  test::PlayerRun run = test::runPlayer(
      {"--headless", "--size", "120x80", "--frames", "30", "--console", dir.file("garden.zip")}, dir.file("home"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Star Garden: taps so far 0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Star Garden"), std::string::npos);
  EXPECT_EQ(run.out.find("did not load"), std::string::npos) << run.out;
}

TEST(PlayerMode, ForcedModesAndModesThatCannotRunTheEntry) {
  test::TempDir dir;
  const std::string game = gardenWithSettings(dir, "", 0);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* said;  // in standard output (0) or standard error (2)
  };
  // The refused entries end with status 2 before a game runs, so nothing has to listen at the http
  // address. In the last case --mode is the final word of the command line and so has no value.
  const Case cases[] = {
      // A mini-game forced into the web-game mode looks for an index.html.
      {{"--mode", "0", game}, 0, "index.html"},
      {{"--mode", "1", game}, 0, "Star Garden: taps so far 0"},
      {{"--mode", "3", game}, 2, "--mode wants 0, 1 or 2"},
      {{"--mode", "1", "http://127.0.0.1:1/index.html"}, 2, "runs a game folder or package"},
      {{"--mode"}, 2, "needs a value"},
  };
  for (const Case& c : cases) {
    // The common options come first and the case's own follow, which keeps a lone --mode at the
    // very end. Put before the others, it would take the next option as its value.
    std::vector<std::string> args = {"--headless", "--size", "64x64", "--frames", "10", "--console"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    test::PlayerRun run = test::runPlayer(args, dir.file("home"));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // Either way the expression makes a temporary string, a joined one or a copy of run.err, and
    // binding it to the const reference keeps it alive to the end of the loop body.
    const std::string& text = c.exitCode == 0 ? run.out + run.err : run.err;
    EXPECT_NE(text.find(c.said), std::string::npos) << c.said << "\n" << text;
  }
}

// The check for "running headless" matters because a picture and exit code 0 alone would not tell
// a run in a window from one without.
TEST(PlayerWindowMiniGame, SampleMiniGameRunsInAWindow) {
  if (!test::canRunWindows()) GTEST_SKIP() << "xvfb-run is not installed";
  test::TempDir dir;
  const std::string game = gardenWithSettings(dir, "", 30);
  const std::string shot = dir.file("shot.png");
  test::PlayerRun run = test::runPlayerInWindow(
      {"--size", "240x160", "--frames", "60", "--console", "--screenshot", shot, game}, dir.file("home"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("running headless"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("Star Garden: taps so far 0"), std::string::npos) << run.out;
  test::Picture picture = test::readPicture(shot);
  ASSERT_EQ(picture.width, 240);
  ASSERT_EQ(picture.height, 160);
  // Below the news bar the sky is a dark blue-violet.
  const uint32_t p = picture.at(2, 150);
  // Red is the top byte of the pixel and blue the third: 0x10183cff gives r = 16 and b = 60, which
  // passes. Only the order of the two is tested, not an exact colour.
  const int r = int(p >> 24), b = int((p >> 8) & 0xff);
  EXPECT_GT(b, r) << std::hex << p;
}

// A mini-game that saves a file and uploads it: the server receives a form
// post with the fields and the file, and the game hears the reply.
TEST(MiniGameUpload, UserFileReachesTheServerAsAFormPost) {
  // This server answers each request alike, whatever its path, so the path and the form of the
  // post are not judged by the reply but by the checks at the end.
  test::HttpTestServer server([](const test::HttpTestRequest&) {
    test::HttpTestReply reply;
    reply.body = "stored";
    return reply;
  });
  test::TempDir dir;
  test::writeFile(dir.file("up/game.js"),
                  "var fsm = wx.getFileSystemManager();\n"
                  "fsm.writeFileSync(wx.env.USER_DATA_PATH + '/save.txt', 'level 7', 'utf8');\n"
                  "wx.uploadFile({ url: '" + server.url("/upload") + "', filePath: 'user://user/save.txt', name: 'save',\n"
                  "  formData: { player: 'ada', score: 12 },\n"
                  "  success: function (r) { console.log('uploaded ' + r.statusCode + ' ' + r.data); },\n"
                  "  fail: function (r) { console.log('upload failed ' + r.errMsg); } });\n");
  test::PlayerRun run =
      test::runPlayer({"--headless", "--size", "64x64", "--frames", "60", "--console", dir.file("up")}, dir.file("home"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("uploaded 200 stored"), std::string::npos) << run.out;
  ASSERT_EQ(server.requestCount(), 1u);
  // The request is copied out, so the checks do not depend on how long the list from requests()
  // lives.
  const test::HttpTestRequest request = server.requests()[0];
  EXPECT_EQ(request.method, "POST");
  // rfind with position 0 tests for a prefix. The boundary after it is left open, since its text
  // is the player's choice.
  EXPECT_EQ(request.header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u) << request.header("Content-Type");
  EXPECT_NE(request.body.find("name=\"player\"\r\n\r\nada\r\n"), std::string::npos) << request.body;
  // The page gives the score as the number 12, and it travels as the text "12", like the other
  // field.
  EXPECT_NE(request.body.find("name=\"score\"\r\n\r\n12\r\n"), std::string::npos) << request.body;
  EXPECT_NE(request.body.find("name=\"save\"; filename=\"save.txt\""), std::string::npos) << request.body;
  // The blank line ends the part's headers, and the line break with two dashes begins the next
  // boundary. Together they pin the content to exactly "level 7", with nothing added or cut.
  EXPECT_NE(request.body.find("\r\n\r\nlevel 7\r\n--"), std::string::npos) << request.body;
}

}  // namespace
}  // namespace vorel

// Pages of the side-by-side corpus (tests/compat/pages) run in vorel-player
// as a browser runs them, served on 127.0.0.1, and held to the browser's
// own lines stored beside them (tests/compat/answers/<topic>/<name>.lines):
// the DOM's answers, event objects and listener options, unhandled
// rejections of async functions, relative navigation, a missing video and
// text with a lone surrogate. Pages that draw run direct and through the
// GL batch. The mini-games of the corpus run by the mini-game API and are
// held to the lines that API answers.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/player/page_server.h"
#include "tests/support/websocket_peer.h"

namespace vorel {
namespace {

std::string corpusDir() { return test::sourceDir() + "/tests/compat"; }

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines the runtime writes to the console of itself, which a browser
// does not: the end of the parse, a navigation, a failed download.
bool runtimesOwnLine(const std::string& line) {
  return line == "onHtmlLoaded" || line.rfind("game reload ", 0) == 0 ||
         (line.rfind("Downloading ", 0) == 0 && line.find(" FAILED. errorCode: ") != std::string::npos);
}

// The page's lines up to its DONE (all of them when it never got there).
std::vector<std::string> pageLines(const std::string& out) {
  std::vector<std::string> lines;
  for (const std::string& line : linesOf(out)) {
    if (runtimesOwnLine(line)) continue;
    lines.push_back(line);
    if (line == "DONE") break;
  }
  return lines;
}

std::vector<std::string> answerLines(const std::string& page) {
  return linesOf(test::readFile(corpusDir() + "/answers/" + page + ".lines"));
}

// Serves the corpus's pages folder as it stands, each file at its path.
bool serveCorpusFile(const test::HttpTestRequest& request, test::HttpTestReply& reply) {
  const std::string path = request.target.substr(0, request.target.find('?'));
  const std::string file = corpusDir() + "/pages" + path;
  if (path.find("..") != std::string::npos || !std::filesystem::is_regular_file(file)) {
    reply.status = 404;
    reply.body = "not here";
    return true;
  }
  reply.body = test::readFile(file);
  if (path.ends_with(".html")) reply.header("Content-Type", "text/html; charset=utf-8");
  return true;
}

struct CorpusPage {
  const char* path;  // topic/name, without .html
  bool draws;        // run through the GL batch too
  int frames;
};

class CompatPage : public ::testing::TestWithParam<CorpusPage> {};

TEST_P(CompatPage, GivesTheBrowsersLines) {
  const CorpusPage& page = GetParam();
  const std::vector<std::string> expected = answerLines(page.path);
  ASSERT_FALSE(expected.empty()) << page.path;
  test::PageServer pages(test::PageServer::Files{}, serveCorpusFile);
  for (bool batched : {false, true}) {
    if (batched && !page.draws) continue;
    SCOPED_TRACE(batched ? "through the GL batch" : "direct");
    test::TempDir dir;
    std::vector<std::string> args = {"--headless", "--size", "480x320", "--frames", std::to_string(page.frames),
                                     "--console"};
    if (batched) args.push_back("--gl-batch");
    args.push_back(pages.server().url(std::string("/") + page.path + ".html"));
    test::PlayerRun run = test::runPlayer(args, dir.file("home"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(pageLines(run.out), expected) << run.out << run.err;
  }
}

const CorpusPage kPages[] = {
    {"events/listener_options", false, 20},
    {"events/unhandled_rejection", false, 30},
    {"dom/tree_answers", false, 20},
    {"dom/location_relative", false, 120},
    {"media/video_missing", false, 60},
    {"text/lone_surrogate", true, 30},
    {"dom/queries", false, 20},
    {"events/timers", false, 60},
    {"storage/web_storage", false, 20},
    {"dom/images", false, 60},
    {"text/base64_and_json", false, 20},
    {"events/page_lifecycle", false, 20},
};

std::string nameOf(const ::testing::TestParamInfo<CorpusPage>& info) {
  std::string name = info.param.path;
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CompatPage, ::testing::ValuesIn(kPages), nameOf);

// A mini-game of the corpus, copied with the extra files a run needs.
test::PlayerRun runMiniGame(const test::TempDir& dir, const std::string& name, int frames, bool batched,
                            const test::PageServer::Files& extra = {}) {
  const std::string game = dir.file(name);
  test::copyTree(corpusDir() + "/pages/minigame/" + name, game);
  for (const auto& [file, text] : extra) test::writeFile(game + "/" + file, text);
  std::vector<std::string> args = {"--headless", "--size", "480x320", "--frames", std::to_string(frames),
                                   "--console"};
  if (batched) args.push_back("--gl-batch");
  args.push_back(game);
  return test::runPlayer(args, dir.file("home"));
}

TEST(CompatMiniGame, ALoneSurrogateBecomesAReplacementInFilesTheClipboardTheConsoleAndTheCanvas) {
  for (bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "through the GL batch" : "direct");
    test::TempDir dir;
    test::PlayerRun run = runMiniGame(dir, "lone_surrogate", 30, batched);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(pageLines(run.out), answerLines("minigame/lone_surrogate")) << run.out << run.err;
  }
}

TEST(CompatMiniGame, AnAsyncFunctionsRejectionNobodyAwaitsReachesOnUnhandledRejection) {
  test::TempDir dir;
  test::PlayerRun run = runMiniGame(dir, "unhandled_rejection", 30, false);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(pageLines(run.out), answerLines("minigame/unhandled_rejection")) << run.out << run.err;
}

TEST(CompatMiniGame, TheServersCloseCodeAndReasonReachTheGame) {
  test::WebSocketPeer peer;
  ASSERT_GT(peer.port(), 0);
  test::TempDir dir;
  const std::string socket = "{\"url\": \"" + peer.url("ws", "/echo") + "\"}";
  test::PlayerRun run = runMiniGame(dir, "socket_close", 120, false, {{"socket.json", socket}});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(pageLines(run.out), answerLines("minigame/socket_close")) << run.out << run.err;
}

}  // namespace
}  // namespace vorel

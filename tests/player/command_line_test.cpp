// vorel-player's command line as a user meets it: --help, refusals with a
// one-line reason followed by the usage, and the forms of the entry (a
// page file and a file URL open that very page).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/player_process.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(PlayerCommandLine, HelpSaysWhatEachFlagTakesItsDefaultAndAnExample) {
  test::TempDir dir;
  test::PlayerRun run = test::runPlayer({"--help"}, dir.file("home"), 30);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind("usage: vorel-player", 0), 0u) << run.out;
  // One line each, with its value, default and example.
  const char* lines[] = {"--frames N", "--size WxH", "--log-level L", "--screenshot FILE", "--headless"};
  for (const char* flag : lines) {
    size_t at = run.out.find(std::string("  ") + flag);
    ASSERT_NE(at, std::string::npos) << flag << " in\n" << run.out;
    std::string line = run.out.substr(at, run.out.find('\n', at) - at);
    EXPECT_NE(line.find("(default: "), std::string::npos) << line;
    EXPECT_NE(line.find("e.g. --"), std::string::npos) << line;
  }
  EXPECT_NE(run.out.find("(default: 960x640)"), std::string::npos) << run.out;
}

TEST(PlayerCommandLine, BadFlagsGiveOneLineThenTheUsageAndCodeTwo) {
  test::TempDir dir;
  test::writeFile(dir.file("page/index.html"), "<html></html>");
  struct Case {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{"--fast", dir.file("page")}, "vorel-player: unknown option --fast"},
      {{dir.file("page"), "--screenshot"}, "vorel-player: --screenshot needs a value (FILE)"},
      {{"--size", "big", dir.file("page")}, "vorel-player: --size wants WIDTHxHEIGHT (16..8192), not \"big\""},
  };
  for (const Case& c : cases) {
    test::PlayerRun run = test::runPlayer(c.args, dir.file("home"), 30);
    EXPECT_EQ(run.exitCode, 2) << c.line;
    EXPECT_EQ(firstLine(run.err), c.line);
    EXPECT_EQ(run.err.find("usage: vorel-player"), firstLine(run.err).size() + 1) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// Two pages in one folder; the one named on the command line runs, and
// reads a script next to it.
TEST(PlayerCommandLine, APageFileOrAFileUrlOpensThatPage) {
  test::TempDir dir;
  test::writeFile(dir.file("game/index.html"), "<html><body><script>console.log('index page');</script></body></html>");
  test::writeFile(dir.file("game/level two.html"),
                  "<html><body><script src=\"level.js\"></script></body></html>");
  test::writeFile(dir.file("game/level.js"), "console.log('level page with its script');");
  const std::string page = dir.file("game/level two.html");
  const std::string entries[] = {page, "file://" + dir.file("game/level%20two.html")};
  for (const std::string& entry : entries) {
    test::PlayerRun run = test::runPlayer({"--headless", "--size", "64x64", "--frames", "10", "--console", entry},
                                          dir.file("home"));
    ASSERT_EQ(run.exitCode, 0) << entry << "\n" << run.err;
    EXPECT_NE(run.out.find("level page with its script"), std::string::npos) << entry << "\n" << run.out << run.err;
    EXPECT_EQ(run.out.find("index page"), std::string::npos) << run.out;
  }
  test::PlayerRun missing = test::runPlayer({"--headless", dir.file("game/none.html")}, dir.file("home"), 30);
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.err.find("no such game folder, page or package"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace vorel

// The sample game (samples/game) in the vorel-player program: its frame
// against a reference image, and its best score kept between runs.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/player/player_process.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

// The game folder with an entry page that stops the world after `freezeAt`
// frames, so the screenshot does not depend on when the pictures loaded.
std::string frozenGame(test::TempDir& dir, int freezeAt) {
  const std::string game = dir.file("game");
  test::copyTree(test::sourceDir() + "/samples/game/img", game + "/img");
  test::copyTree(test::sourceDir() + "/samples/game/game.js", game + "/game.js");
  test::writeFile(game + "/index.html",
                  "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                  "<canvas id=\"stage\" width=\"480\" height=\"320\"></canvas>"
                  "<script>window.coinHopFreezeAt = " + std::to_string(freezeAt) + ";</script>"
                  "<script src=\"game.js\"></script></body></html>");
  return game;
}

int bestScoreSaid(const std::string& out) {
  std::smatch m;
  static const std::regex kLine("Coin Hop: best score so far ([0-9]+)");
  if (!std::regex_search(out, m, kLine)) return -1;
  return std::stoi(m[1]);
}

TEST(SampleGame, FrozenFrameMatchesTheReference) {
  test::TempDir dir;
  const std::string game = frozenGame(dir, 60);
  const std::string shot = dir.file("shot.png");
  test::PlayerRun run = test::runPlayer(
      {"--headless", "--size", "480x320", "--frames", "200", "--console", "--screenshot", shot, game},
      dir.file("home"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find("did not load"), std::string::npos) << run.out;
  EXPECT_EQ(bestScoreSaid(run.out), 0) << run.out;
  test::expectMatchesReference(shot, "sample_game");
}

TEST(SampleGameStorage, BestScoreIsKeptBetweenRuns) {
  test::TempDir dir;
  const std::string game = test::sourceDir() + "/samples/game";
  const std::string home = dir.file("home");
  // The game plays by itself: the first coin is taken within 220 frames.
  test::PlayerRun first = test::runPlayer(
      {"--headless", "--size", "240x160", "--frames", "220", "--console", game}, home);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(bestScoreSaid(first.out), 0) << first.out;
  test::PlayerRun second = test::runPlayer(
      {"--headless", "--size", "240x160", "--frames", "2", "--console", game}, home);
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_GE(bestScoreSaid(second.out), 1) << second.out;
}

}  // namespace
}  // namespace vorel

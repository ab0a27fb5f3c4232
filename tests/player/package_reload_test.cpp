// A game run from a .zip package reloads from that package: location.reload()
// and a move to another of its pages start the game again with the
// package's files, as the first start did.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/player_process.h"
#include "tests/support/test_support.h"
#include "tests/support/zip_writer.h"

namespace vorel {
namespace {

TEST(PackageReload, ReloadsAndPageMovesStartTheGameFromItsPackage) {
  test::TempDir dir;
  const std::string index = R"(<html><body><script src="main.js"></script><script>
var n = Number(localStorage.getItem('starts') || 0) + 1;
localStorage.setItem('starts', String(n));
console.log('page start ' + n + ' ' + scriptWord);
if (n === 1) location.reload();
else if (n === 2) location.href = 'other.html';
</script></body></html>)";
  ASSERT_TRUE(test::writeZip(dir.file("game.zip"),
                             {{"index.html", index},
                              {"main.js", "var scriptWord = 'from-the-package';"},
                              {"other.html", "<html><body><script src=\"main.js\"></script><script>"
                                             "console.log('page other ' + scriptWord);</script></body></html>"}}));
  test::PlayerRun run = test::runPlayer(
      {"--headless", "--size", "64x64", "--frames", "300", "--console", dir.file("game.zip")}, dir.file("home"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(test::linesStartingWith(run.out, "page "),
            (std::vector<std::string>{"page start 1 from-the-package", "page start 2 from-the-package",
                                      "page other from-the-package"}))
      << run.out << run.err;
}

}  // namespace
}  // namespace vorel

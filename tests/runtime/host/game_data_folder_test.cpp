// What vorel-player keeps a game's data under: the folder or package path,
// or the origin of a URL, and the folder name made of it.

#include "runtime/host/game_data_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace vorel {
namespace {

TEST(GameDataFolder, IdentityIsThePathOrTheOrigin) {
  struct Case {
    const char* path;
    const char* url;
    const char* identity;
  };
  const Case cases[] = {
      {"/games/garden", "", "/games/garden"},
      {"/games/garden/", "", "/games/garden"},
      {"/games/garden.zip", "/games/garden.zip", "/games/garden.zip"},
      {"", "http://127.0.0.1:8080/game/index.html", "http://127.0.0.1:8080"},
      {"", "HTTP://Example.COM/a/b.html?x=1", "http://example.com"},
      {"", "https://example.com:8443?q#f", "https://example.com:8443"},
      {"", "http://user:secret@example.com/", "http://example.com"},
      {"", "http:///nohost", ""},
      {"", "not a url", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(gameDataIdentity(c.path, c.url), c.identity) << c.path << " " << c.url;
}

TEST(GameDataFolder, NamesAreReadableAndApartForEachGame) {
  struct Case {
    const char* identity;
    const char* readable;
  };
  const Case cases[] = {
      {"/games/garden", "garden-"},
      {"/other/garden", "garden-"},
      {"/games/my game!.zip", "my_game_.zip-"},
      {"http://127.0.0.1:8080", "127.0.0.1_8080-"},
      {"/..", "game-"},
  };
  std::string previous;
  for (const Case& c : cases) {
    const std::string name = gameDataFolderName(c.identity);
    EXPECT_EQ(name.rfind(c.readable, 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string(c.readable).size() + 16) << name;
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_NE(name, previous) << "two games share " << name;
    EXPECT_EQ(gameDataFolderName(c.identity), name) << "the same game, the same folder";
    previous = name;
  }
  EXPECT_EQ(gameDataFolderName(""), "");
}

}  // namespace
}  // namespace vorel

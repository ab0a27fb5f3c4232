// The player's command line: flags and their values, refusals with a
// one-line reason, the help text made from the same table, and the entry
// made from a folder, a page file, a package or a URL.

#include "runtime/host/player_arguments.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace vorel {
namespace {

// Puts a program name in front of the words, since the parser takes them as main() gets its
// arguments, with the name at index 0. The vector comes by value, so the insert leaves the
// caller's case untouched. Unlike a real argv, no null pointer follows the last word: the parser
// has only the count to stop at.
bool parse(std::vector<const char*> words, PlayerArguments* args, std::string* error) {
  words.insert(words.begin(), "vorel-player");
  return parsePlayerArguments(static_cast<int>(words.size()), words.data(), args, error);
}

TEST(PlayerArgumentsTest, FlagsAndValuesAreRead) {
  PlayerArguments args;
  std::string error;
  // Each text flag gets a different value, so one stored in another's field would show. The size
  // is written with a capital X, which must read like the small one, and the entry comes last,
  // after a flag that takes no value.
  ASSERT_TRUE(parse({"--headless", "--frames", "12", "--screenshot", "s.png", "--frames-dir", "d", "--ticks-file", "k",
                     "--console", "--log-level", "info", "--touches", "t.txt", "--bundle", "b", "--size", "320X200",
                     "--mode", "1", "--gl-batch", "game"},
                    &args, &error))
      << error;
  EXPECT_TRUE(args.headless);
  EXPECT_EQ(args.frames, 12);
  EXPECT_EQ(args.screenshot, "s.png");
  EXPECT_EQ(args.framesDir, "d");
  EXPECT_EQ(args.ticksFile, "k");
  EXPECT_TRUE(args.console);
  // The level is given by name and kept as a number: info becomes 1.
  EXPECT_EQ(args.logLevel, 1);
  EXPECT_EQ(args.touches, "t.txt");
  EXPECT_EQ(args.bundle, "b");
  EXPECT_EQ(args.width, 320);
  EXPECT_EQ(args.height, 200);
  EXPECT_EQ(args.mode, 1);
  EXPECT_TRUE(args.glBatch);
  EXPECT_EQ(args.entry, "game");
  EXPECT_FALSE(args.help);

  // A fresh struct shows what stays when only the entry is given. Frames, log level and mode use
  // -1 for "not given", as 0 is itself a valid mode; the width uses 0, which no accepted size can
  // be.
  PlayerArguments defaults;
  ASSERT_TRUE(parse({"game"}, &defaults, &error));
  EXPECT_FALSE(defaults.headless);
  EXPECT_EQ(defaults.frames, -1);
  EXPECT_EQ(defaults.logLevel, -1);
  EXPECT_EQ(defaults.width, 0);
  EXPECT_EQ(defaults.mode, -1);
  EXPECT_FALSE(defaults.glBatch);
}

// The view's size as vorel-app takes it (each side alone), and as the
// player always did (--size).
TEST(PlayerArgumentsTest, TheViewSizeAsOneFlagOrTwo) {
  // A side no flag names stays 0. In the last case --size sets 480 and 320, then the later --width
  // replaces the first alone, giving 500 and 320.
  struct Case {
    std::vector<const char*> words;
    int width, height;
  } cases[] = {
      {{"--width", "480", "--height", "320", "game"}, 480, 320},
      {{"--width", "480", "game"}, 480, 0},
      {{"--height", "320", "game"}, 0, 320},
      {{"--size", "480x320", "--width", "500", "game"}, 500, 320},
  };
  for (const Case& c : cases) {
    PlayerArguments args;
    std::string error;
    ASSERT_TRUE(parse(c.words, &args, &error)) << c.words[0] << ": " << error;
    EXPECT_EQ(args.width, c.width) << c.words[0] << " " << c.words[1];
    EXPECT_EQ(args.height, c.height) << c.words[0] << " " << c.words[1];
  }
}

// Help must succeed with no entry, although an otherwise empty command line is refused for lacking
// one.
TEST(PlayerArgumentsTest, HelpNeedsNoEntry) {
  for (const char* flag : {"--help", "-h"}) {
    PlayerArguments args;
    std::string error;
    ASSERT_TRUE(parse({flag}, &args, &error)) << flag << ": " << error;
    EXPECT_TRUE(args.help);
  }
}

TEST(PlayerArgumentsTest, BadCommandLinesAreRefusedWithOneLine) {
  // The reason is only a part of the expected message. The cases include a flag left without its
  // value at the end of the line, a negative count, which is read as the value of --frames and not
  // as an option, and a size with just one side out of range.
  struct Case {
    std::vector<const char*> words;
    const char* reason;
  } cases[] = {
      {{"--fast", "game"}, "unknown option --fast"},
      {{"-x", "game"}, "unknown option -x"},
      {{"game", "--frames"}, "--frames needs a value (N)"},
      {{"game", "--size"}, "--size needs a value (WxH)"},
      {{"--frames", "-3", "game"}, "--frames wants a count"},
      {{"--frames", "many", "game"}, "--frames wants a count"},
      {{"--size", "12x", "game"}, "--size wants"},
      {{"--size", "100x9000", "game"}, "--size wants"},
      {{"--width", "15", "game"}, "--width wants"},
      {{"--width", "480px", "game"}, "--width wants"},
      {{"--height", "9000", "game"}, "--height wants"},
      {{"game", "--height"}, "--height needs a value (H)"},
      {{"--log-level", "LOUD", "game"}, "unknown log level"},
      {{"--mode", "3", "game"}, "--mode wants 0, 1 or 2"},
      {{"a", "b"}, "more than one entry"},
      {{"--headless"}, "no entry"},
      {{}, "no entry"},
  };
  for (const Case& c : cases) {
    PlayerArguments args;
    std::string error;
    // Failures print the reason and not the first word, because the last case has no words at all.
    EXPECT_FALSE(parse(c.words, &args, &error)) << c.reason;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(PlayerArgumentsTest, UsageHasOneLinePerFlagWithDefaultAndExample) {
  std::istringstream usage(playerUsage());
  std::string line;
  std::vector<std::string> flagLines;
  while (std::getline(usage, line)) {
    // Only lines that start with two spaces and a long flag count, so headings and other text in
    // the usage are passed over.
    if (line.rfind("  --", 0) == 0) flagLines.push_back(line);
  }
  // In the order the usage prints them, since the lines are compared by position. The space after
  // "--frames " keeps that prefix from matching --frames-dir.
  const char* flags[] = {"--headless", "--frames ", "--screenshot", "--frames-dir", "--ticks-file",
                         "--console",  "--log-level", "--touches", "--bundle", "--size",
                         "--width",    "--height",  "--mode",    "--gl-batch", "--help"};
  // Must stop the test on a mismatch: the loop below indexes flags by the number of lines found.
  ASSERT_EQ(flagLines.size(), std::size(flags));
  for (size_t i = 0; i < flagLines.size(); ++i) {
    EXPECT_EQ(flagLines[i].rfind(std::string("  ") + flags[i], 0), 0u) << flagLines[i];
    EXPECT_NE(flagLines[i].find("e.g. --"), std::string::npos) << flagLines[i];
    // Help alone is excused from naming a default.
    if (std::string(flags[i]) != "--help") {
      EXPECT_NE(flagLines[i].find("(default: "), std::string::npos) << flagLines[i];
    }
  }
  // What a flag takes is named next to it.
  EXPECT_NE(playerUsage().find("--size WxH"), std::string::npos);
  EXPECT_NE(playerUsage().find("(default: 960x640)"), std::string::npos);
}

TEST(PlayerEntryTest, FoldersPagesPackagesAndUrls) {
  test::TempDir dir;
  test::writeFile(dir.file("game/index.html"), "<html></html>");
  test::writeFile(dir.file("game/level one.html"), "<html></html>");
  // Two bytes are enough here: resolving the entry does not need a complete archive.
  test::writeFile(dir.file("game.zip"), "PK");
  const std::string game = dir.file("game");
  // A local page yields a file URL and, as preload, the folder that holds it; a folder stands for
  // its index.html. The scheme's case and a localhost host drop out, and %20 comes back as a plain
  // space in the URL. A package keeps its bare path with no preload, and a web URL passes through
  // unchanged.
  struct Case {
    std::string given;
    std::string url;
    std::string preload;
    bool package;
  } cases[] = {
      {game, "file://" + game + "/index.html", game, false},
      {game + "/index.html", "file://" + game + "/index.html", game, false},
      {"file://" + game + "/index.html", "file://" + game + "/index.html", game, false},
      {"FILE://localhost" + game + "/index.html", "file://" + game + "/index.html", game, false},
      {"file://" + game + "/level%20one.html", "file://" + game + "/level one.html", game, false},
      {"file://" + game, "file://" + game + "/index.html", game, false},
      {dir.file("game.zip"), dir.file("game.zip"), "", true},
      {"http://127.0.0.1:8000/game/index.html", "http://127.0.0.1:8000/game/index.html", "", false},
  };
  for (const Case& c : cases) {
    PlayerEntry entry;
    std::string error;
    ASSERT_TRUE(resolvePlayerEntry(c.given, &entry, &error)) << c.given << ": " << error;
    EXPECT_EQ(entry.url, c.url) << c.given;
    EXPECT_EQ(entry.preload, c.preload) << c.given;
    EXPECT_EQ(entry.package, c.package) << c.given;
  }
}

TEST(PlayerEntryTest, WhatCannotBeOpenedIsRefused) {
  test::TempDir dir;
  // A missing page is refused alike as a path and as a file URL. The encoded NUL has its own
  // refusal: once decoded, it would end a C string early, turning /a%00b.html into /a.
  struct Case {
    std::string given;
    const char* reason;
  } cases[] = {
      {dir.file("missing.html"), "no such game folder, page or package"},
      {"file://" + dir.file("missing.html"), "no such game folder, page or package"},
      {"file://example.org/x.html", "another host"},
      {"file://", "names no path"},
      {"file:///a%00b.html", "encoded NUL"},
  };
  for (const Case& c : cases) {
    PlayerEntry entry;
    std::string error;
    EXPECT_FALSE(resolvePlayerEntry(c.given, &entry, &error)) << c.given;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.given << ": " << error;
  }
}

}  // namespace
}  // namespace vorel

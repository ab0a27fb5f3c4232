// The application's settings: defaults, the settings file in the data
// root, and the command line over both; bad values, unknown keys and a
// hostile file are refused with a reason instead of being half applied.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

// Drives the settings code through its three inputs: single key and value pairs, JSON files
// written to a temporary folder, and argument lists. For the last, parse puts a program name in
// front, because argv[0] is not read as a flag, and it works on its own copy, so the caller's
// table stays unchanged. A refusal has two parts, a false return and a reason in the error string;
// the file and command-line tests match that reason by a fragment, so its full wording may change.
// Each table case starts from a fresh AppSettings, so none can lean on an earlier one.
bool parse(std::vector<const char*> args, AppSettings* settings, std::string* error) {
  args.insert(args.begin(), "vorel-app");
  return parseAppArguments(static_cast<int>(args.size()), args.data(), settings, error);
}

TEST(AppSettingsValues, EachKeyTakesOnlyItsKindOfValue) {
  // Refused values sit close to accepted ones to pin the edge of each rule: a productKey of 8
  // digits passes while 7 digits, or 7 and a letter, fail; "711" is a channel.type while "7x" is
  // not, so a number with trailing text is not cut short. Empty text is fine for standIn.screens
  // but not for payProvider.result.
  struct Case {
    const char* key;
    const char* value;
    bool accepted;
  } cases[] = {
      {"gameHost", "play.example", true},
      {"productKey", "12345678", true},
      {"productKey", "1234567", false},
      {"productKey", "1234567a", false},
      {"productCode", "12345678901234567890123456789012", true},
      {"productCode", "1234567890123456789012345678901", false},
      {"publisherScheme", "https", true},
      {"allowPlainHttp", "true", true},
      {"allowPlainHttp", "yes", false},
      {"publisherScheme", "ftp", false},
      {"channel.init", "fail", true},
      {"channel.loginCheck", "cancel", true},
      {"channel.order", "maybe", false},
      {"channel.type", "711", true},
      {"channel.type", "-1", false},
      {"channel.type", "7x", false},
      {"standIn.screens", "", true},
      {"standIn.screens", "succeed", true},
      {"standIn.screens", "yes", false},
      {"standIn.payCentre", "false", true},
      {"standIn.payCentre", "no", false},
      {"payProvider.result", "6001", true},
      {"payProvider.result", "none", true},
      {"payProvider.result", "", false},
      {"payProvider.result", "9000&x=1", false},
      {"noSuchKey", "1", false},
  };
  for (const Case& c : cases) {
    AppSettings settings;
    std::string error;
    EXPECT_EQ(applyAppSetting(&settings, c.key, c.value, &error), c.accepted) << c.key << "=" << c.value;
    // The error must stay empty on success as well, since callers may judge by either the result
    // or the text.
    EXPECT_EQ(error.empty(), c.accepted) << c.key << "=" << c.value << ": " << error;
  }
}

TEST(AppSettingsValues, DefaultsAndTheEntryPage) {
  AppSettings settings;
  EXPECT_EQ(settings.entryUrl(), "http://h5.vorel-game.example/index.html");
  // The defaults have the same lengths that the value checks demand of these two keys.
  EXPECT_EQ(settings.productKey.size(), 8u);
  EXPECT_EQ(settings.productCode.size(), 32u);
  std::string error;
  // The doubled comma makes an empty piece, which is dropped: three pieces go in, two orientations
  // come out.
  ASSERT_TRUE(applyAppSetting(&settings, "orientations",
                              "UIInterfaceOrientationPortrait,,UIInterfaceOrientationLandscapeLeft", &error));
  EXPECT_EQ(settings.orientations,
            (std::vector<std::string>{"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeLeft"}));
}

TEST(AppSettingsFile, AppliedWhenValidRefusedWhole) {
  test::TempDir dir;
  AppSettings settings;
  std::string error;
  EXPECT_TRUE(applyAppSettingsFile(&settings, dir.file("missing.json"), &error)) << "no file changes nothing";

  test::writeFile(dir.file("good.json"), "{\"gameHost\":\"play.example\",\"channel.type\":\"39\"}");
  ASSERT_TRUE(applyAppSettingsFile(&settings, dir.file("good.json"), &error)) << error;
  EXPECT_EQ(settings.gameHost, "play.example");
  // The file holds the text "39", which is converted to a number; a bare JSON 39 is refused below.
  EXPECT_EQ(settings.channelType, 39);

  struct Bad {
    const char* body;
    const char* reason;
  } bad[] = {
      {"[1,2]", "not a JSON object"},
      {"{\"gameHost\":", "not a JSON object"},
      {"{\"channel.type\":39}", "is not a text"},
      {"{\"productKey\":\"12\"}", "bad value"},
      {"{\"unknown\":\"x\"}", "unknown setting"},
      {"\xff\xfe\x00garbage", "not a JSON object"},
  };
  for (const Bad& b : bad) {
    test::writeFile(dir.file("bad.json"), b.body);
    AppSettings kept;
    kept.gameHost = "kept.example";
    // Without this, a reason left by the previous body could satisfy the search below.
    error.clear();
    EXPECT_FALSE(applyAppSettingsFile(&kept, dir.file("bad.json"), &error)) << b.body;
    EXPECT_NE(error.find(b.reason), std::string::npos) << error;
  }
}

TEST(AppSettingsFile, DeeplyNestedFilesAreRefusedWhole) {
  test::TempDir dir;
  for (size_t depth : test::kHostileJsonDepths) {
    // Arrays and objects are both tried, as a parser may descend into them by different paths.
    for (bool objects : {false, true}) {
      SCOPED_TRACE(std::to_string(depth) + (objects ? " objects" : " arrays"));
      // gameHost comes before the deep value, so code that applied keys while still reading would
      // already have changed it when the nesting is refused.
      test::writeFile(dir.file("deep.json"), "{\"gameHost\":\"deep.example\",\"x\":" + test::nestedJson(depth, objects) + "}");
      AppSettings kept;
      kept.gameHost = "kept.example";
      std::string error;
      EXPECT_FALSE(applyAppSettingsFile(&kept, dir.file("deep.json"), &error));
      EXPECT_NE(error.find("nested deeper than 512 levels"), std::string::npos) << error;
      EXPECT_EQ(kept.gameHost, "kept.example");
    }
  }
}

TEST(AppSettingsCommandLine, FlagsSetsAndTheUrlToOpen) {
  AppSettings settings;
  std::string error;
  // The bare argument at the end, with no flag before it, becomes openUrl.
  ASSERT_TRUE(parse({"--headless", "--frames", "30", "--game-host", "play.example", "--set", "channel.type=711",
                     "--backend-url", "http://127.0.0.1:9", "MelbixAliPayScheme13://safepay/?x=1"},
                    &settings, &error))
      << error;
  EXPECT_TRUE(settings.headless);
  EXPECT_EQ(settings.frames, 30);
  EXPECT_EQ(settings.gameHost, "play.example");
  EXPECT_EQ(settings.channelType, 711);
  EXPECT_EQ(settings.backendUrl, "http://127.0.0.1:9");
  EXPECT_EQ(settings.openUrl, "MelbixAliPayScheme13://safepay/?x=1");

  struct Bad {
    std::vector<const char*> args;
    const char* reason;
  } bad[] = {
      {{"--frames"}, "needs"},
      {{"--frames", "many"}, "bad value"},
      {{"--width", "0"}, "bad value"},
      {{"--size", "480"}, "bad value"},
      {{"--size", "480x"}, "bad value"},
      {{"--size", "0x320"}, "bad value"},
      {{"--unknown"}, "unknown flag"},
      {{"--set", "novalue"}, "KEY=VALUE"},
      {{"--set", "productKey=1"}, "bad value"},
      {{"not-a-url"}, "not a URL"},
      {{"a://one", "b://two"}, "second URL"},
  };
  // In the last case both arguments are well-formed URLs; it is the count that is refused.
  for (const Bad& b : bad) {
    AppSettings fresh;
    error.clear();
    EXPECT_FALSE(parse(b.args, &fresh, &error)) << b.reason;
    EXPECT_NE(error.find(b.reason), std::string::npos) << error;
  }
}

// The view's size as vorel-player takes it, and as the app always did.
TEST(AppSettingsCommandLine, TheViewSizeAsOneFlagOrTwo) {
  struct Case {
    std::vector<const char*> args;
    int width, height;
  } cases[] = {
      {{"--size", "480x320"}, 480, 320},
      {{"--size", "640X960"}, 640, 960},
      {{"--width", "800", "--height", "600"}, 800, 600},
      {{"--size", "480x320", "--height", "400"}, 480, 400},
  };
  for (const Case& c : cases) {
    AppSettings settings;
    std::string error;
    ASSERT_TRUE(parse(c.args, &settings, &error)) << c.args[1] << ": " << error;
    // In the mixed case --size gives 480x320 and the later --height replaces just the 320, leaving
    // 480x400.
    EXPECT_EQ(settings.width, c.width) << c.args[1];
    EXPECT_EQ(settings.height, c.height) << c.args[1];
  }
}

TEST(AppSettingsCommandLine, TheUsageListsEveryFlagAndSetting) {
  test::TempDir home;
  std::string usage = appUsage(AppFolders::atRoot(home.path()));
  for (const char* word : {"--headless", "--frames", "--bundle", "--set", "gameHost", "productKey", "productCode",
                           "backendUrl", "publisherHost", "channel.loginCheck", "standIn.screens"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
  EXPECT_NE(usage.find("VOREL_HOME"), std::string::npos) << "the data folder's variable";
  // Every explanation starts in the same column, after the longest name.
  size_t column = std::string::npos;
  for (const char* name : {"--help", "--publisher-host HOST[:PORT]", "--set KEY=VALUE", "standIn.screens",
                           "publisherHost", "VOREL_HOME"}) {
    size_t at = usage.find(std::string("\n  ") + name + " ");
    // Has to stop the test: npos plus 3 would wrap round and measure from the start of the text.
    ASSERT_NE(at, std::string::npos) << name;
    // at is the newline, so at + 1 starts the line and at + 3 the name, after two spaces. The
    // first non-blank past the name, less the line's start, is the explanation's column.
    // "--publisher-host HOST[:PORT]" has 28 characters and ends at column 30, so with its one
    // required space the shared column is at least 31.
    size_t text = usage.find_first_not_of(' ', at + 3 + strlen(name)) - (at + 1);
    // The first name sets the column that the others are held to; npos means none is set yet.
    if (column == std::string::npos) column = text;
    EXPECT_EQ(text, column) << name;
  }
}

}  // namespace
}  // namespace vorel

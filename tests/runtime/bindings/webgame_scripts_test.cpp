// The web adapter's script tests (tests/scripts/*.js), each file in a fresh
// engine with the recording native side; a file passes when all its cases
// pass and it ran at least one.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/runtime/bindings/webgame_runner.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

// Cases of every file run by this process, for the closing line.
struct ScriptTotals {
  int passed = 0;
  int failed = 0;
};
ScriptTotals& totals() {
  static ScriptTotals t;
  return t;
}

// Prints "scripts: N passed, N failed" over all files once the tests end.
class ScriptTotalsPrinter : public ::testing::Environment {
 public:
  void TearDown() override {
    if (totals().passed + totals().failed > 0) {
      std::printf("scripts: %d passed, %d failed\n", totals().passed, totals().failed);
    }
  }
};
const auto* const kTotalsPrinter = ::testing::AddGlobalTestEnvironment(new ScriptTotalsPrinter);

class WebGameScripts : public ::testing::TestWithParam<std::string> {};

TEST_P(WebGameScripts, FilePasses) {
  const std::string file = GetParam();
  test::ScriptRunResult result = test::runScriptFiles({file});
  totals().passed += result.passed;
  totals().failed += result.failed;
  std::printf("%s: %d passed, %d failed\n", std::filesystem::path(file).filename().c_str(), result.passed,
              result.failed);
  for (const auto& failure : result.failures) ADD_FAILURE() << failure;
  EXPECT_EQ(result.failed, 0);
  EXPECT_GT(result.passed, 0) << "a test file that runs no case";
}

std::string nameOf(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = std::filesystem::path(info.param).stem().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, WebGameScripts, ::testing::ValuesIn(test::scriptTestFiles()), nameOf);

// The joined bundle itself: every listed file is there, the module
// wrappers are in the manifest's order, and a missing file is an error.
TEST(WebGameBundle, JoinsTheManifestInOrder) {
  std::string error;
  std::string bundle = test::joinWebGameBundle(test::sourceDir() + "/runtime/scripts/webgame", &error);
  ASSERT_FALSE(bundle.empty()) << error;
  size_t loader = bundle.find("__vorelDefine', { value: define");
  size_t native = bundle.find("__vorelDefine('native'");
  size_t global = bundle.find("__vorelDefine('global'");
  size_t main = bundle.find("__vorelDefine('main'");
  size_t start = bundle.find("__vorelStart('main')");
  ASSERT_NE(loader, std::string::npos);
  EXPECT_LT(loader, native);
  EXPECT_LT(native, global);
  EXPECT_LT(global, main);
  EXPECT_LT(main, start);
  EXPECT_EQ(bundle.find("__vorelDefine('loader'"), std::string::npos) << "the loader is taken as it is";

  test::TempDir dir;
  test::writeFile(dir.file("modules.txt"), "# comment\n\n!loader.js\nmissing.js\n");
  test::writeFile(dir.file("loader.js"), "var x = 1;");
  error.clear();
  EXPECT_TRUE(test::joinWebGameBundle(dir.path(), &error).empty());
  EXPECT_NE(error.find("missing.js"), std::string::npos);

  test::writeFile(dir.file("modules.txt"), "# only comments\n\n");
  error.clear();
  EXPECT_TRUE(test::joinWebGameBundle(dir.path(), &error).empty());
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vorel

#include "publisher/core/sdk_bundle.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/paths.h"
#include "tests/support/test_support.h"

namespace vorel::publisher::sdkbundle {
namespace {

class SdkBundleTest : public ::testing::Test {
 protected:
  void SetUp() override { setBundleDir(bundle_.path()); }
  void TearDown() override { setBundleDir(""); }
  vorel::test::TempDir bundle_;
};

TEST_F(SdkBundleTest, Paths) {
  EXPECT_EQ(relativeImagePath("btn.png"), "btn.png");
  EXPECT_EQ(folder(), bundle_.path());
  std::filesystem::create_directories(bundle_.file("PVSDK.bundle"));
  EXPECT_EQ(relativeImagePath("btn.png"), "PVSDK.bundle/btn.png");
  EXPECT_EQ(folder(), bundle_.path());  // empty: not used
  vorel::test::writeFile(bundle_.file("PVSDK.bundle/btn.png"), "x");
  EXPECT_EQ(folder(), bundle_.file("PVSDK.bundle"));
  // Pictures are files of the bundle wherever the program runs from; a
  // name without an extension is a PNG.
  EXPECT_EQ(imageFile("btn.png"), bundle_.file("PVSDK.bundle/btn.png"));
  EXPECT_EQ(imageFile("pv_tabbar_one0"), bundle_.file("PVSDK.bundle/pv_tabbar_one0.png"));
}

}  // namespace
}  // namespace vorel::publisher::sdkbundle

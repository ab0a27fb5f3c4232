/*
 * Checks how picture names are resolved inside an application bundle, with or without a
 * PVSDK.bundle folder in it. Each test builds the folder step by step in a temporary directory and
 * asks again after each change.
 */
#include "publisher/core/sdk_bundle.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace vorel::publisher::sdkbundle {
namespace {

class SdkBundleTest : public ::testing::Test {
 protected:
  vorel::test::TempDir bundle_;
  // Initialised from bundle_, so it has to be declared after it.
  const std::string bundle = bundle_.path();
};

TEST_F(SdkBundleTest, Paths) {
  EXPECT_EQ(relativeImagePath(bundle, "btn.png"), "btn.png");
  EXPECT_EQ(folder(bundle), bundle_.path());
  std::filesystem::create_directories(bundle_.file("PVSDK.bundle"));
  // The folder's existence is enough for the relative path, whereas folder() goes on returning the
  // bundle itself until the folder holds something.
  EXPECT_EQ(relativeImagePath(bundle, "btn.png"), "PVSDK.bundle/btn.png");
  EXPECT_EQ(folder(bundle), bundle_.path());  // empty: not used
  vorel::test::writeFile(bundle_.file("PVSDK.bundle/btn.png"), "x");
  EXPECT_EQ(folder(bundle), bundle_.file("PVSDK.bundle"));
  // Pictures are files of the bundle wherever the program runs from; a
  // name without an extension is a PNG.
  EXPECT_EQ(imageFile(bundle, "btn.png"), bundle_.file("PVSDK.bundle/btn.png"));
  EXPECT_EQ(imageFile(bundle, "pv_tabbar_one0"), bundle_.file("PVSDK.bundle/pv_tabbar_one0.png"));
}

TEST_F(SdkBundleTest, EachBundleFolderIsReadOnItsOwn) {
  vorel::test::TempDir other;
  vorel::test::writeFile(bundle_.file("PVSDK.bundle/btn.png"), "x");
  // Asks about a second bundle without the folder, then about the first one again: an answer
  // remembered from either would be wrong for the other.
  EXPECT_EQ(imageFile(other.path(), "btn.png"), other.file("btn.png"));
  EXPECT_EQ(folder(other.path()), other.path());
  EXPECT_EQ(imageFile(bundle, "btn.png"), bundle_.file("PVSDK.bundle/btn.png"));
}

}  // namespace
}  // namespace vorel::publisher::sdkbundle

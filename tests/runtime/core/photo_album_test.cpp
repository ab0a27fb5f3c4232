/*
 * Saves byte strings through saveImageToPhotoAlbum and then reads the album directory back to see
 * which files appeared and what they hold. Each test works under a temporary root of its own, from
 * which the app folders and so the album's path are derived; albums therefore start empty. The
 * bounds are reached by placing files in the directory directly, which shows that the album is
 * measured by what lies on disk.
 */
#include "runtime/core/photo_album.h"

#include <dirent.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "tests/support/test_support.h"

using namespace vorel;

namespace {

// A directory that cannot be opened gives an empty list, so a test may ask before anything was
// saved. Names that start with a dot are skipped, which also drops "." and "..", and sorting
// removes the dependence on readdir's order.
std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class PhotoAlbumTest : public testing::Test {
 protected:
  test::TempDir tmp;
  // Must stay below tmp: members are initialised in the order of declaration, and this one reads
  // tmp's path.
  const AppFolders folders = AppFolders::atRoot(tmp.path());
};

TEST_F(PhotoAlbumTest, SavesEachImageToANewFileWithItsBytes) {
  // Only the leading bytes are those of a PNG or JPEG; what follows is plain text, so the type is
  // told from the signature alone.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a png";
  const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "jfif";
  EXPECT_TRUE(saveImageToPhotoAlbum(folders, png.data(), png.size()));
  // The same bytes again must give a second file, not replace the first.
  EXPECT_TRUE(saveImageToPhotoAlbum(folders, png.data(), png.size()));
  EXPECT_TRUE(saveImageToPhotoAlbum(folders, jpeg.data(), jpeg.size()));
  std::vector<std::string> files = filesIn(photoAlbumDir(folders));
  ASSERT_EQ(files.size(), 3u);
  int pngs = 0, jpgs = 0;
  for (const std::string& f : files) {
    std::string content = test::readFile(photoAlbumDir(folders) + "/" + f);
    // The length check keeps size() - 4 from wrapping below zero and asks for at least one
    // character before the extension.
    if (f.size() > 4 && f.substr(f.size() - 4) == ".png") {
      ++pngs;
      EXPECT_EQ(content, png);
    } else if (f.size() > 4 && f.substr(f.size() - 4) == ".jpg") {
      ++jpgs;
      EXPECT_EQ(content, jpeg);
    }
  }
  EXPECT_EQ(pngs, 2);
  EXPECT_EQ(jpgs, 1);
  EXPECT_EQ(photoAlbumDir(folders), tmp.path() + "/Documents/Photos");
}

TEST_F(PhotoAlbumTest, BytesThatAreNoImageAreNotSaved) {
  const std::string text = "<html>not an image</html>";
  EXPECT_FALSE(saveImageToPhotoAlbum(folders, text.data(), text.size()));
  // A null pointer with a length, then a PNG signature cut off after three bytes.
  EXPECT_FALSE(saveImageToPhotoAlbum(folders, nullptr, 10));
  EXPECT_FALSE(saveImageToPhotoAlbum(folders, "\x89PN", 3));
  EXPECT_TRUE(filesIn(photoAlbumDir(folders)).empty());
}

// The album has a bound in photos and in bytes: a photo past either is not
// saved, and one fits again once photos are taken out.
TEST_F(PhotoAlbumTest, TheAlbumKeepsWithinItsBounds) {
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "png";
  const std::string dir = photoAlbumDir(folders);
  ASSERT_TRUE(saveImageToPhotoAlbum(folders, png.data(), png.size()));
  // The saved photo and these kMaxAlbumPhotos - 1 files fill the album to exactly its bound in
  // photos.
  for (size_t i = 1; i < kMaxAlbumPhotos; ++i) test::writeFile(dir + "/old_" + std::to_string(i) + ".png", png);
  EXPECT_FALSE(saveImageToPhotoAlbum(folders, png.data(), png.size()));
  EXPECT_EQ(filesIn(dir).size(), kMaxAlbumPhotos);
  // Takes out the written files and leaves the saved one, 11 bytes long, which counts towards the
  // bound in bytes below.
  for (size_t i = 1; i < kMaxAlbumPhotos; ++i) ASSERT_EQ(unlink((dir + "/old_" + std::to_string(i) + ".png").c_str()), 0);

  // One large photo (sparse: only its size counts) leaves room for 32 bytes.
  const std::string large = dir + "/large.png";
  test::writeFile(large, "");
  // 11 bytes saved plus kMaxAlbumBytes - 11 - 32 here leave exactly 32 free.
  ASSERT_EQ(truncate(large.c_str(), static_cast<off_t>(kMaxAlbumBytes - png.size() - 32)), 0);
  // 11 + 22 = 33 bytes, one more than is free. The image below has 11 + 21 = 32 and fills the
  // album to the last byte.
  const std::string tooLarge = png + std::string(32 - png.size() + 1, 'x');
  EXPECT_FALSE(saveImageToPhotoAlbum(folders, tooLarge.data(), tooLarge.size()));
  const std::string fits = png + std::string(32 - png.size(), 'x');
  EXPECT_TRUE(saveImageToPhotoAlbum(folders, fits.data(), fits.size()));
  EXPECT_EQ(filesIn(dir).size(), 3u);
}

TEST_F(PhotoAlbumTest, EachFoldersKeepTheirOwnAlbum) {
  test::TempDir otherRoot;
  const AppFolders other = AppFolders::atRoot(otherRoot.path());
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "png";
  EXPECT_TRUE(saveImageToPhotoAlbum(other, png.data(), png.size()));
  EXPECT_EQ(filesIn(photoAlbumDir(other)).size(), 1u);
  EXPECT_TRUE(filesIn(photoAlbumDir(folders)).empty());
  EXPECT_EQ(photoAlbumDir(other), otherRoot.path() + "/Documents/Photos");
}

}  // namespace

/*
 * Checks the encoders by decoding their output again and comparing it with the source, for a PNG
 * in memory, an image file, a data URL and the photo album. decodeRGBA is the common end of these
 * round trips, and flippedRows supplies the expected rows when a flip was asked for. The failure
 * cases look at return values, captured log messages and what is left on disk. Tests that write
 * files do so in a temporary folder of their own.
 */
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "runtime/core/photo_album.h"
#include "runtime/core/util/text_codec.h"
#include "runtime/render/image/image_decode.h"
#include "runtime/render/image/image_encode.h"
#include "tests/runtime/render/image/image_test_support.h"
#include "tests/support/test_support.h"

using namespace vorel;
using vorel::test::fixtureRGBA;
using vorel::test::ImageLogCapture;

namespace {

// A failed decode comes back as an empty vector, which equals no non-empty source, so callers can
// compare the result directly without a separate check.
std::vector<uint8_t> decodeRGBA(const uint8_t* data, size_t size, int* w, int* h) {
  void* p = decodeImageFromMemory(data, size, w, h, GL_UNSIGNED_BYTE, 4, false, false, kDefaultMaxImagePixels);
  std::vector<uint8_t> out;
  if (p) {
    out.assign(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + size_t(*w) * *h * 4);
    freeImageData(p);
  }
  return out;
}

std::vector<uint8_t> decodeFileRGBA(const std::string& path, int* w, int* h) {
  std::string data = vorel::test::readFile(path);
  return decodeRGBA(reinterpret_cast<const uint8_t*>(data.data()), data.size(), w, h);
}

// Output row y is source row height - 1 - y. For 4x3 a row is 16 bytes, so row 0 is taken from
// bytes 32 to 47 and the middle row stays in place. The source must hold width * height * 4 bytes.
std::vector<uint8_t> flippedRows(const std::vector<uint8_t>& rgba, int width, int height) {
  std::vector<uint8_t> out(rgba.size());
  size_t row = size_t(width) * 4;
  for (int y = 0; y < height; ++y)
    std::copy(rgba.begin() + row * (height - 1 - y), rgba.begin() + row * (height - y),
              out.begin() + row * y);
  return out;
}

}  // namespace

TEST(ImageEncode, PngRoundTripWithAndWithoutFlip) {
  auto rgba = fixtureRGBA(4, 3);
  for (bool flip : {false, true}) {
    size_t size = 0;
    uint8_t* png = encodePNG(flip, rgba.data(), 4, 3, &size);
    ASSERT_NE(png, nullptr);
    int w = 0, h = 0;
    auto back = decodeRGBA(png, size, &w, &h);
    std::free(png);
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 3);
    EXPECT_EQ(back, flip ? flippedRows(rgba, 4, 3) : rgba);
  }
}

TEST(ImageEncode, PngBufferGrowsForIncompressibleData) {
  // Noise compresses to more than its raw size, so the output buffer must
  // grow past its first capacity.
  const int w = 96, h = 96;
  std::vector<uint8_t> noise(size_t(w) * h * 4);
  std::mt19937 rng(7);
  for (auto& b : noise) b = uint8_t(rng());
  size_t size = 0;
  uint8_t* png = encodePNG(false, noise.data(), w, h, &size);
  ASSERT_NE(png, nullptr);
  // Confirms that the input does what the test depends on: more than 96 * 96 * 4 = 36864 bytes
  // came out. If the noise shrank, the growth would go untested.
  EXPECT_GT(size, noise.size());
  int dw = 0, dh = 0;
  EXPECT_EQ(decodeRGBA(png, size, &dw, &dh), noise);
  std::free(png);
}

TEST(ImageEncode, PngRefusesEmptyInput) {
  // Starts at 99 so that the final 0 shows encodePNG resets the size when it refuses.
  size_t size = 99;
  uint8_t px[4] = {};
  EXPECT_EQ(encodePNG(false, nullptr, 1, 1, &size), nullptr);
  EXPECT_EQ(encodePNG(false, px, 0, 1, &size), nullptr);
  EXPECT_EQ(size, 0u);
}

TEST(ImageEncode, JpegQualityMapping) {
  struct Case { double in; int out; };
  // The results fit one order: drop the fraction, turn 0 into the default 90, then limit to 1 to
  // 100. So 0.5 becomes 0 and then 90, while -3 becomes 1. Limiting before the zero test would
  // make 0 come out as 1.
  const Case cases[] = {{0, 90}, {0.5, 90}, {150, 100}, {-3, 1}, {75.9, 75}, {1, 1}, {100, 100}};
  for (const auto& c : cases) EXPECT_EQ(jpegQuality(c.in), c.out) << c.in;
}

TEST(ImageEncode, SaveFilesInBothFormatsAndSizes) {
  vorel::test::TempDir dir;
  auto rgba = fixtureRGBA(4, 3);
  struct Case { const char* name; bool jpeg; int tw, th; bool flip; };
  const Case cases[] = {
      {"same.png", false, 4, 3, false},
      {"flip.png", false, 4, 3, true},
      {"scaled.png", false, 8, 6, false},
      {"same.jpg", true, 4, 3, false},
      {"scaled.jpg", true, 2, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(c.name);
    ASSERT_TRUE(saveImageFile(path, rgba.data(), 4, 3, c.flip, c.tw, c.th, 4, 0, c.jpeg));
    std::string data = vorel::test::readFile(path);
    ASSERT_GE(data.size(), 4u);
    if (c.jpeg) {
      EXPECT_EQ(uint8_t(data[0]), 0xFF);
      EXPECT_EQ(uint8_t(data[1]), 0xD8);
    } else {
      EXPECT_EQ(data.substr(1, 3), "PNG");
    }
    int w = 0, h = 0;
    auto back = decodeFileRGBA(path, &w, &h);
    EXPECT_EQ(w, c.tw);
    EXPECT_EQ(h, c.th);
    // Only a PNG at source size can match byte for byte: JPEG loses detail and scaling makes new
    // pixels. The scaled PNG is 8 wide, so a width of 4 tells the two apart.
    if (!c.jpeg && c.tw == 4) {
      EXPECT_EQ(back, c.flip ? flippedRows(rgba, 4, 3) : rgba);
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
  }
}

// A failed encode or write is reported and leaves nothing behind.
TEST(ImageEncode, SaveFailuresAreReported) {
  vorel::test::TempDir dir;
  auto rgba = fixtureRGBA(2, 2);
  struct Case { std::string path; const uint8_t* pixels; int components; bool jpeg; };
  // Saving fails for a folder that does not exist, in either format, for null pixels, and for
  // channel counts the format does not take: 5 for JPEG and 3 for PNG.
  const Case cases[] = {
      {dir.file("no/such/folder/out.png"), rgba.data(), 4, false},
      {dir.file("no/such/folder/out.jpg"), rgba.data(), 4, true},
      {dir.file("null.png"), nullptr, 4, false},
      {dir.file("five.jpg"), rgba.data(), 5, true},
      {dir.file("rgb.png"), rgba.data(), 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ImageLogCapture log;
    EXPECT_FALSE(saveImageFile(c.path, c.pixels, 2, 2, false, 2, 2, c.components, 90, c.jpeg));
    EXPECT_TRUE(log.has(LOG_ERROR, "Image:")) << log.all();
    EXPECT_FALSE(std::filesystem::exists(c.path));
  }
  // A target width of zero is an error here, whereas pixelsToDataURL takes it to mean the source
  // size.
  EXPECT_FALSE(saveImageFile(dir.file("zero.png"), rgba.data(), 2, 2, false, 0, 2, 4, 0, false));
}

TEST(ImageEncode, DataUrlPayload) {
  // Text that does not start as a data URL yields what stands before a question mark, and nothing
  // if there is none.
  struct Case { std::string text; std::string payload; };
  const Case cases[] = {
      {"data:image/png;base64,QUJD", "QUJD"},
      {"data:image/jpeg;base64,", ""},
      {"data:image/png,QUJD", "age/png,QUJD"},       // no ";": from byte 7
      {"data:imagepng;x", "agepng;x"},               // no "/" after byte 10
      {"abc.png?v=3", "abc.png"},
      {"?", ""},
      {"plain text", ""},
      {"undefined", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(dataURLPayload(c.text), c.payload) << c.text;
}

TEST(ImageEncode, PixelsToDataUrlSizes) {
  auto rgba = fixtureRGBA(4, 3);
  struct Case { int tw, th; int wantW, wantH; };
  const Case cases[] = {
      {0, 0, 4, 3},   // target <= 0: the source size
      {-1, 3, 4, 3},
      {4, 9, 4, 3},   // only the height differs: not scaled
      {8, 3, 4, 3},   // only the width differs: not scaled
      {8, 6, 8, 6},   // both differ: scaled
  };
  const std::string prefix = "data:image/png;base64,";
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tw << "x" << c.th);
    std::string url = pixelsToDataURL(rgba.data(), 4, 3, false, c.tw, c.th);
    ASSERT_EQ(url.compare(0, prefix.size(), prefix), 0);
    std::string png = base64Decode(dataURLPayload(url));
    int w = 0, h = 0;
    auto back = decodeRGBA(reinterpret_cast<const uint8_t*>(png.data()), png.size(), &w, &h);
    EXPECT_EQ(w, c.wantW);
    EXPECT_EQ(h, c.wantH);
    if (c.wantW == 4) {
      EXPECT_EQ(back, rgba);
    }
  }
  // Flipped: the first decoded row is the last source row.
  std::string url = pixelsToDataURL(rgba.data(), 4, 3, true, 0, 0);
  std::string png = base64Decode(dataURLPayload(url));
  int w = 0, h = 0;
  EXPECT_EQ(decodeRGBA(reinterpret_cast<const uint8_t*>(png.data()), png.size(), &w, &h),
            flippedRows(rgba, 4, 3));
  // Nothing to encode: the prefix alone.
  ImageLogCapture log;
  // Failure yields the prefix and not an empty string, so a caller has to look at the payload to
  // notice it.
  EXPECT_EQ(pixelsToDataURL(nullptr, 4, 3, false, 0, 0), prefix);
  EXPECT_EQ(pixelsToDataURL(rgba.data(), 0, 0, false, 0, 0), prefix);
  EXPECT_TRUE(log.has(LOG_ERROR, "data URL failed"));
}

TEST(ImageEncode, DataUrlToThePhotoAlbum) {
  vorel::test::TempDir dir;
  const AppFolders folders = AppFolders::atRoot(dir.path());
  auto rgba = fixtureRGBA(2, 2);
  std::string url = pixelsToDataURL(rgba.data(), 2, 2, false, 0, 0);
  // The slashes in the name create no folders: the listing below does not descend, and it finds a
  // single entry that decodes as an image.
  EXPECT_TRUE(saveDataURLToPhotoAlbum(folders, "shots/level/1", url, kDefaultMaxImagePixels));
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(photoAlbumDir(folders))) {
    ++files;
    int w = 0, h = 0;
    EXPECT_EQ(decodeFileRGBA(entry.path().string(), &w, &h), rgba);
  }
  EXPECT_EQ(files, 1u);
  ImageLogCapture log;
  EXPECT_FALSE(saveDataURLToPhotoAlbum(folders, "nothing", "plain text", kDefaultMaxImagePixels));
  EXPECT_FALSE(saveDataURLToPhotoAlbum(folders, "junk", "data:image/png;base64,bm90IGFuIGltYWdl",
                                       kDefaultMaxImagePixels));
  EXPECT_TRUE(log.contains("nothing has no image data"));
  // Bytes that only begin as an image, an image cut short, and one past
  // the pixel budget are not saved.
  const std::string png = base64Decode(dataURLPayload(url));
  // The first entry begins with the 8 signature bytes of a PNG, so a test of the signature alone
  // would let it through.
  const std::string refused[] = {
      std::string("\x89PNG\r\n\x1a\n", 8) + std::string(4096, 'x'),
      png.substr(0, png.size() / 2),
  };
  for (const std::string& bytes : refused) {
    EXPECT_FALSE(saveDataURLToPhotoAlbum(folders, "fake", "data:image/png;base64," + base64Encode(bytes.data(), bytes.size()),
                                         kDefaultMaxImagePixels));
  }
  // The 2x2 image has 4 pixels, one more than this budget of 3. The same URL was saved above under
  // the default budget.
  EXPECT_FALSE(saveDataURLToPhotoAlbum(folders, "large", url, 3));
  EXPECT_TRUE(log.contains("fake is no image that decodes"));
  // This is still the one file from the first save, so the refused images left nothing in the
  // album, not even a partial file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(photoAlbumDir(folders)),
                          std::filesystem::directory_iterator()), 1);
  EXPECT_EQ(photoAlbumDir(folders), dir.path() + "/Documents/Photos");
}

/*
 * Exercises image decoding against small fixture files, and checks that broken or oversized input
 * is refused. Two helpers, one for a path and one for bytes in memory, call the decoder, copy its
 * block into a Decoded and free it, so the tests built on them own no decoder memory. Tests that
 * call the libpng decoder directly get the raw block and free it themselves. Where a log message
 * matters, an ImageLogCapture is created before the call that should write it. The last tests
 * compare the decodability check with a real decode.
 */
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/render/image/image_decode.h"
#include "runtime/render/image/image_encode.h"
#include "tests/runtime/render/image/image_test_support.h"
#include "tests/support/test_support.h"

using namespace vorel;
using vorel::test::fixture;
using vorel::test::fixturePixel;
using vorel::test::ImageLogCapture;

namespace {

std::string image(const std::string& name) { return fixture("images/" + name); }

struct Decoded {
  std::vector<uint8_t> pixels;
  int width = 0, height = 0, components = 0;
  bool ok = false;
};

// Asks for GL_UNSIGNED_BYTE, so one channel is one byte. The copy is sized with the channel count
// the decoder reports and not with the argument, which may be 0 and would then give an empty copy.
Decoded decodeFile(const std::string& path, int components, bool premultiply = false,
                   bool flipY = false, int64_t maxPixels = kDefaultMaxImagePixels) {
  Decoded d;
  void* p = decodeImageFromFile(nullptr, path.c_str(), &d.width, &d.height, GL_UNSIGNED_BYTE, components,
                                premultiply, flipY, maxPixels, &d.components);
  if (p) {
    d.ok = true;
    auto* bytes = static_cast<uint8_t*>(p);
    d.pixels.assign(bytes, bytes + size_t(d.width) * d.height * d.components);
    freeImageData(p);
  }
  return d;
}

Decoded decodeBytes(const std::string& data, int components, uint32_t type = GL_UNSIGNED_BYTE,
                    int64_t maxPixels = kDefaultMaxImagePixels) {
  Decoded d;
  void* p = decodeImageFromMemory(reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                                  &d.width, &d.height, type, components, false, false, maxPixels,
                                  &d.components);
  if (p) {
    d.ok = true;
    // The 16-bit texel types hold a whole pixel in two bytes, however many channels are packed in
    // it. A 3x2 image is 12 bytes as 5_6_5 but 18 bytes as three separate channels.
    size_t bpp = type == GL_UNSIGNED_BYTE ? size_t(d.components) : 2;
    auto* bytes = static_cast<uint8_t*>(p);
    d.pixels.assign(bytes, bytes + size_t(d.width) * d.height * bpp);
    freeImageData(p);
  }
  return d;
}

}  // namespace

// Lossless formats decode to the exact fixture pattern, from a file and from
// memory, at the requested channel count.
TEST(ImageDecode, LosslessFormatsGiveThePattern) {
  struct Case { const char* name; int width, height; bool hasAlpha; };
  const Case cases[] = {
      {"rgba_4x3.png", 4, 3, true},
      {"rgb_3x2.png", 3, 2, false},
      {"rgba16_2x2.png", 2, 2, true},
      {"rgb_3x2.bmp", 3, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool fromFile : {true, false}) {
      Decoded d = fromFile ? decodeFile(image(c.name), 4)
                           : decodeBytes(vorel::test::readFile(image(c.name)), 4);
      ASSERT_TRUE(d.ok);
      EXPECT_EQ(d.width, c.width);
      EXPECT_EQ(d.height, c.height);
      EXPECT_EQ(d.components, 4);
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
          auto want = fixturePixel(x, y);
          // Rows are packed with no padding. In the 4 pixel wide image, x = 1 and y = 2 start at
          // byte (2 * 4 + 1) * 4 = 36.
          const uint8_t* got = &d.pixels[(size_t(y) * c.width + x) * 4];
          for (int k = 0; k < 3; ++k) ASSERT_EQ(got[k], want[k]) << x << "," << y << " ch " << k;
          ASSERT_EQ(got[3], c.hasAlpha ? want[3] : 255);
        }
    }
  }
}

TEST(ImageDecode, GifPaletteIndices) {
  // The expected palette index at x, y is (x + 2 * y) % 4. The first row is therefore 0, 1, 2
  // (red, green, blue) and the second 2, 3, 0 (blue, white, red), so exchanged rows or columns
  // would show.
  const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  Decoded d = decodeFile(image("rgb_3x2.gif"), 3);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.width, 3);
  ASSERT_EQ(d.height, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const uint8_t* got = &d.pixels[(size_t(y) * 3 + x) * 3];
      const uint8_t* want = colours[(x + 2 * y) % 4];
      EXPECT_EQ(std::memcmp(got, want, 3), 0) << x << "," << y;
    }
}

TEST(ImageDecode, JpegRoundTripIsClose) {
  vorel::test::TempDir dir;
  // A flat colour survives JPEG almost exactly.
  std::vector<uint8_t> rgba(16 * 8 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = 200; rgba[i + 1] = 80; rgba[i + 2] = 40; rgba[i + 3] = 255;
  }
  std::string path = dir.file("flat.jpg");
  // The target size equals the source size, so no scaling is mixed into the result. The tolerance
  // of 4 below leaves room for the rounding of a lossy format at quality 95.
  ASSERT_TRUE(saveImageFile(path, rgba.data(), 16, 8, false, 16, 8, 4, 95, true));
  Decoded d = decodeFile(path, 3);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 16);
  EXPECT_EQ(d.height, 8);
  for (size_t i = 0; i < d.pixels.size(); i += 3) {
    ASSERT_NEAR(d.pixels[i], 200, 4);
    ASSERT_NEAR(d.pixels[i + 1], 80, 4);
    ASSERT_NEAR(d.pixels[i + 2], 40, 4);
  }
}

TEST(ImageDecode, KeepsTheFilesOwnChannelsWhenAskedForNone) {
  struct Case { const char* name; int components; };
  const Case cases[] = {{"rgba_4x3.png", 4}, {"rgb_3x2.png", 3}, {"gray_2x2.png", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d = decodeFile(image(c.name), 0, false, true);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.components, c.components);
  }
  // Flipped with the real row size: the grey image's rows are exchanged.
  Decoded flipped = decodeFile(image("gray_2x2.png"), 0, false, true);
  ASSERT_TRUE(flipped.ok);
  // Unflipped, the image holds 50, 150 over 70, 170 at one byte per pixel, so a row is 2 bytes. A
  // row size worked out from the requested count of 0 would move nothing.
  EXPECT_EQ(flipped.pixels, (std::vector<uint8_t>{70, 170, 50, 150}));
}

TEST(ImageDecode, PremultiplyAndFlipAfterDecode) {
  Decoded d = decodeFile(image("rgba_4x3.png"), 4, true, true);
  ASSERT_TRUE(d.ok);
  // First output row is the image's last row (y = 2), premultiplied.
  for (int x = 0; x < 4; ++x) {
    auto p = fixturePixel(x, 2);
    const uint8_t* got = &d.pixels[size_t(x) * 4];
    // Multiplying by alpha + 1 and shifting by 8 is exact at both ends: at alpha 255 a value of
    // 200 gives 200 * 256 >> 8 = 200, and alpha 0 gives 0. In between it rounds down, so 200 at
    // alpha 128 is 25800 >> 8 = 100.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(got[k], (p[k] * (p[3] + 1)) >> 8);
    EXPECT_EQ(got[3], p[3]);
  }
}

TEST(ImageDecode, PacksInto16BitTexels) {
  std::string data = vorel::test::readFile(image("rgb_3x2.png"));
  Decoded d = decodeBytes(data, 3, GL_UNSIGNED_SHORT_5_6_5);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.pixels.size(), 3u * 2 * 2);
  uint16_t first;
  std::memcpy(&first, d.pixels.data(), 2);
  auto p = fixturePixel(0, 0);
  // Red takes the top 5 bits, green the next 6 and blue the last 5; the lower bits of each are
  // dropped. The first pixel is 10, 20, 5, which gives 1 << 11 | 5 << 5 | 0 = 2208.
  EXPECT_EQ(first, uint16_t((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3)));
  // A 16-bit type that needs four channels refuses three.
  ImageLogCapture log;
  EXPECT_FALSE(decodeBytes(data, 3, GL_UNSIGNED_SHORT_4_4_4_4).ok);
  EXPECT_TRUE(log.contains("convert_pixels failed"));
}

// Broken input of every kind: null pixels and a log line, never a crash.
TEST(ImageDecode, BrokenInputGivesNull) {
  const char* names[] = {"truncated.png", "garbage.png", "empty.png", "not_an_image.txt",
                         "does_not_exist.png"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(decodeFile(image(name), 4).ok);
    EXPECT_FALSE(decodeBytes(vorel::test::readFile(image(name)), 4).ok);
  }
  int w = 0, h = 0;
  EXPECT_EQ(decodeImageFromFile(nullptr, nullptr, &w, &h, GL_UNSIGNED_BYTE, 4, false, false,
                                kDefaultMaxImagePixels),
            nullptr);
  EXPECT_EQ(decodeImageFromMemory(nullptr, 10, &w, &h, GL_UNSIGNED_BYTE, 4, false, false,
                                kDefaultMaxImagePixels),
            nullptr);
}

TEST(ImageDecode, EveryPrefixOfAValidFileIsSafe) {
  for (const char* name : {"rgba_4x3.png", "rgb_3x2.bmp", "rgb_3x2.gif"}) {
    std::string data = vorel::test::readFile(image(name));
    // Starts at the empty string and stops one byte short of the whole file. A prefix may still
    // decode if only trailing bytes are gone, so success is allowed. The size check then holds the
    // reported channel count to 4, since decodeBytes sizes its copy with that count.
    for (size_t n = 0; n < data.size(); ++n) {
      Decoded d = decodeBytes(data.substr(0, n), 4);
      if (d.ok) {
        EXPECT_EQ(d.pixels.size(), size_t(d.width) * d.height * 4);
      }
    }
  }
}

TEST(ImageDecode, TruncatedPngLogsThroughTheFallback) {
  // The call goes to the general decoder, yet the expected message comes from the libpng read
  // callback: a PNG that cannot be decoded has been through libpng before null is returned.
  ImageLogCapture log;
  EXPECT_FALSE(decodeBytes(vorel::test::readFile(image("truncated.png")), 4).ok);
  EXPECT_TRUE(log.has(LOG_ERROR, "libpng_user_read_data past buffer")) << log.all();
}

// The libpng road converts every layout to the channel count asked for.
TEST(ImageDecode, LibpngFallbackConvertsToRequestedChannels) {
  // The length of firstPixel doubles as the expected channel count, which matters for the request
  // of 0: the palette image with transparency must come out with 4. Grey asked for as 4 channels
  // repeats its value and gets alpha 255, so 50 becomes 50, 50, 50, 255.
  struct Case { const char* name; int components; int width, height; std::vector<uint8_t> firstPixel; };
  const Case cases[] = {
      {"rgba_4x3.png", 4, 4, 3, {10, 20, 5, 255}},
      {"rgba_4x3.png", 3, 4, 3, {10, 20, 5}},
      {"rgb_3x2.png", 4, 3, 2, {10, 20, 5, 255}},
      {"gray_2x2.png", 4, 2, 2, {50, 50, 50, 255}},
      {"gray_2x2.png", 1, 2, 2, {50}},
      {"gray1_8x1.png", 1, 8, 1, {0}},
      {"palette_trns_2x2.png", 4, 2, 2, {255, 0, 0, 255}},
      {"palette_trns_2x2.png", 0, 2, 2, {255, 0, 0, 255}},
      {"rgba16_2x2.png", 4, 2, 2, {10, 20, 5, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " -> " << c.components);
    std::string data = vorel::test::readFile(image(c.name));
    int w = 0, h = 0, n = -1;
    uint8_t* px = decodePngWithLibpng(reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                                      &w, &h, c.components, kDefaultMaxImagePixels, &n);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(n, int(c.firstPixel.size()));
    EXPECT_EQ(std::vector<uint8_t>(px, px + n), c.firstPixel);
    freeImageData(px);
  }
  // The palette's second entry is half transparent green.
  std::string data = vorel::test::readFile(image("palette_trns_2x2.png"));
  int w = 0, h = 0, n = 0;
  uint8_t* px = decodePngWithLibpng(reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                                    &w, &h, 4, kDefaultMaxImagePixels, &n);
  ASSERT_NE(px, nullptr);
  // At four channels the second pixel is bytes 4 to 7. Its alpha of 128 shows that palette
  // transparency is kept in degrees and not reduced to on or off.
  EXPECT_EQ(std::vector<uint8_t>(px + 4, px + 8), (std::vector<uint8_t>{0, 255, 0, 128}));
  freeImageData(px);
}

TEST(ImageDecode, LibpngFallbackRefusesNonPng) {
  std::string bmp = vorel::test::readFile(image("rgb_3x2.bmp"));
  int w = 0, h = 0, n = 0;
  EXPECT_EQ(decodePngWithLibpng(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size(), &w, &h,
                                4, kDefaultMaxImagePixels, &n),
            nullptr);
  // Capturing starts after the BMP call, so the error handler's message can only come from the
  // garbage file, which shows that libpng itself reported it.
  ImageLogCapture log;
  std::string junk = vorel::test::readFile(image("garbage.png"));
  EXPECT_EQ(decodePngWithLibpng(reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), &w,
                                &h, 4, kDefaultMaxImagePixels, &n),
            nullptr);
  EXPECT_TRUE(log.contains("libpng_user_error_fn")) << log.all();
}

TEST(ImageHeaderInfo, ReadsSizeAndComponents) {
  struct Case { const char* name; int width, height, components; };
  const Case cases[] = {
      {"rgba_4x3.png", 4, 3, 4}, {"rgb_3x2.png", 3, 2, 3}, {"gray_2x2.png", 2, 2, 1},
      {"rgb_3x2.bmp", 3, 2, 3},  {"rgb_3x2.gif", 3, 2, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageHeader fromFile, fromBytes;
    ASSERT_TRUE(readImageHeaderFromFile(image(c.name), &fromFile));
    std::string data = vorel::test::readFile(image(c.name));
    ASSERT_TRUE(readImageHeader(reinterpret_cast<const uint8_t*>(data.data()), data.size(), &fromBytes));
    for (const ImageHeader& h : {fromFile, fromBytes}) {
      EXPECT_EQ(h.width, c.width);
      EXPECT_EQ(h.height, c.height);
      EXPECT_EQ(h.components, c.components);
    }
  }
  std::string reason;
  ImageHeader h;
  EXPECT_FALSE(readImageHeaderFromFile(image("missing.png"), &h, &reason));
  EXPECT_EQ(reason, "can't fopen");
  std::string text = vorel::test::readFile(image("not_an_image.txt"));
  EXPECT_FALSE(readImageHeader(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &h, &reason));
  EXPECT_FALSE(reason.empty());
}

// Damaged files of every format: both decoders and the header reader give a
// result or null, never a read or write out of bounds (the sanitizers watch).
TEST(ImageDecode, MutatedFilesAreSafe) {
  std::mt19937 rng(1234);
  for (const char* name : {"rgba_4x3.png", "palette_trns_2x2.png", "rgba16_2x2.png", "rgb_3x2.bmp",
                           "rgb_3x2.gif"}) {
    SCOPED_TRACE(name);
    const std::string original = vorel::test::readFile(image(name));
    for (int round = 0; round < 150; ++round) {
      std::string data = original;
      int edits = 1 + int(rng() % 4);
      // Positions can repeat and the new byte can equal the old one, so a round may leave the file
      // intact. That is why a successful decode is no error here.
      for (int e = 0; e < edits; ++e) data[rng() % data.size()] = char(rng());
      const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
      ImageHeader header;
      readImageHeader(bytes, data.size(), &header);
      Decoded d = decodeBytes(data, 4);
      if (d.ok) {
        ASSERT_GT(d.width, 0);
        ASSERT_GT(d.height, 0);
      }
      int w = 0, h = 0, n = 0;
      uint8_t* px = decodePngWithLibpng(bytes, data.size(), &w, &h, 4, kDefaultMaxImagePixels, &n);
      if (px) {
        ASSERT_EQ(n, 4);
        // The volatile read cannot be optimised away, so a sanitizer sees the access. For a 4x3
        // image it touches byte 4 * 3 * 4 - 1 = 47, which a smaller block would not contain.
        volatile uint8_t last = px[size_t(w) * h * 4 - 1];  // the whole block is there
        (void)last;
      }
      freeImageData(px);
    }
  }
}

// Claims that the data cannot fill are refused before any memory is taken
// for them.
TEST(ImageDecode, ImplausibleClaimsAreRefusedUpFront) {
  std::string bmp = vorel::test::readFile(image("rgb_3x2.bmp"));
  int32_t rows = 15000000;
  // The BMP file header is 14 bytes, and the info header begins with its own size and the width, 4
  // bytes each, so the height sits at 14 + 8 = 22. The field is little-endian and rows is copied
  // in the machine's own order, so this expects a little-endian machine.
  std::memcpy(&bmp[22], &rows, 4);  // the height field
  std::string png = vorel::test::readFile(image("rgba_4x3.png"));
  // A PNG chunk is a 4-byte big-endian length followed by its type, so stepping back 4 from the
  // name reaches the highest byte of the length.
  size_t idat = png.find("IDAT") - 4;
  // 0x4E in the top byte adds 78 * 16777216 = 1308622848. That is still under PNG's limit of 2^31
  // - 1, so the length is legal in itself and wrong only for this data.
  png[idat] = 0x4E;  // a chunk length of about 1.3 GB
  struct Case { std::string data; const char* message; };
  // The 78 bytes are 54 of headers and two rows of 12, each 3 * 3 = 9 bytes padded to a multiple
  // of 4. The claimed 15000000 rows would need 180 million bytes.
  const Case cases[] = {
      {bmp, "3x15000000 pixels cannot come from 78 bytes"},
      {png, "PNG chunks run past the end"},
  };
  for (const auto& c : cases) {
    ImageLogCapture log;
    EXPECT_FALSE(decodeBytes(c.data, 4).ok);
    EXPECT_TRUE(log.has(LOG_ERROR, c.message)) << log.all();
  }
}

// An image whose header declares more pixels than the budget is refused
// before its pixels are taken, from memory, from a file and through the
// libpng road alike; within the budget the same image decodes.
TEST(ImageDecode, ImagesOverThePixelBudgetAreRefused) {
  vorel::test::TempDir dir;
  const std::string huge = vorel::test::pngDeclaring(30000, 30000, 4);
  const std::string wide = vorel::test::pngDeclaring(2000, 1000, 1000);
  ASSERT_LT(huge.size(), 4096u) << "the claim costs a few bytes";
  struct Case {
    const std::string* data;
    int64_t budget;
    bool decodes;
  };
  // 30000 x 30000 is 900 million pixels, over the default budget, while 2000 x 1000 is 2 million:
  // over a budget of 1000 * 1000 but under the default. The second and third cases differ in
  // budget alone, so the refusal there cannot be due to the data.
  const Case cases[] = {
      {&huge, kDefaultMaxImagePixels, false},
      {&wide, 1000 * 1000, false},
      {&wide, kDefaultMaxImagePixels, true},
      {&wide, 0, true},  // no bound
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.data->size()) + " bytes, budget " + std::to_string(c.budget));
    const std::string path = dir.file("claim.png");
    vorel::test::writeFile(path, *c.data);
    ImageLogCapture log;
    Decoded fromMemory = decodeBytes(*c.data, 1, GL_UNSIGNED_BYTE, c.budget);
    Decoded fromFile = decodeFile(path, 1, false, false, c.budget);
    int w = 0, h = 0, channels = 0;
    uint8_t* libpng = decodePngWithLibpng(reinterpret_cast<const uint8_t*>(c.data->data()), c.data->size(), &w, &h,
                                          1, c.budget, &channels);
    freeImageData(libpng);
    EXPECT_EQ(fromMemory.ok, c.decodes);
    EXPECT_EQ(fromFile.ok, c.decodes);
    EXPECT_EQ(libpng != nullptr, c.decodes);
    if (c.decodes) {
      EXPECT_EQ(fromFile.width, 2000);
      EXPECT_EQ(fromFile.height, 1000);
      EXPECT_EQ(fromFile.pixels, fromMemory.pixels);
    } else {
      EXPECT_TRUE(log.has(LOG_ERROR, "more than the budget")) << log.all();
    }
  }
}

namespace {

// The check a load makes of an image's data agrees with a decode: for every
// fixture, every prefix of a PNG, and damaged copies (data changed past the
// header, which the row-at-a-time PNG check must catch as a decode does).
TEST(ImageDataCheck, AgreesWithADecode) {
  std::mt19937 rng(99);
  for (const char* name : {"rgba_4x3.png", "palette_trns_2x2.png", "rgba16_2x2.png", "gray1_8x1.png", "gray_2x2.png",
                           "rgb_3x2.png", "rgb_3x2.bmp", "rgb_3x2.gif", "truncated.png", "garbage.png", "empty.png"}) {
    SCOPED_TRACE(name);
    const std::string original = vorel::test::readFile(image(name));
    std::vector<std::string> inputs = {original};
    for (size_t n = 0; n < original.size(); n += 3) inputs.push_back(original.substr(0, n));
    // The empty fixture gets no damaged copies, as the modulo by its size below would divide by
    // zero.
    for (int round = 0; round < 60 && !original.empty(); ++round) {
      std::string data = original;
      // 33 is where a PNG's header chunk ends: 8 bytes of signature, then 4 of length, 4 of type,
      // 13 of data and 4 of checksum. Damage from there on leaves the PNG header readable, so the
      // check has to go through the pixel data to notice it.
      const size_t at = data.size() > 40 ? 33 + rng() % (data.size() - 33) : rng() % data.size();
      // XOR with a value from 1 to 255 is sure to change the byte, unlike storing a random one.
      data[at] = char(data[at] ^ char(1 + rng() % 255));
      inputs.push_back(data);
    }
    for (const std::string& data : inputs) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
      Decoded d = decodeBytes(data, 0);
      // Compared with d.ok and not with a fixed answer, because some damaged copies may still
      // decode. Both sides use the default budget.
      EXPECT_EQ(imageDataDecodes(bytes, data.size(), kDefaultMaxImagePixels), d.ok) << data.size() << " bytes";
    }
    EXPECT_EQ(imageFileDecodes(nullptr, image(name), kDefaultMaxImagePixels), decodeFile(image(name), 0).ok);
  }
  EXPECT_FALSE(imageDataDecodes(nullptr, 10, kDefaultMaxImagePixels));
  EXPECT_FALSE(imageFileDecodes(nullptr, image("missing.png"), kDefaultMaxImagePixels));
}

// A large PNG checks as sound, and a copy cut short does not (the check
// reads every row, the last ones too).
TEST(ImageDataCheck, ALargePngAndACutCopyAreJudgedRight) {
  const int side = 3000;
  std::vector<uint8_t> row(size_t(side) * 4, 0x7f);
  std::vector<uint8_t> pixels;
  pixels.reserve(size_t(side) * side * 4);
  for (int y = 0; y < side; ++y) pixels.insert(pixels.end(), row.begin(), row.end());
  size_t size = 0;
  uint8_t* png = encodePNG(false, pixels.data(), side, side, &size);
  ASSERT_NE(png, nullptr);
  // clear() keeps the capacity, so shrink_to_fit follows to ask for the 36 million bytes back
  // before the check runs.
  pixels.clear();
  pixels.shrink_to_fit();
  EXPECT_TRUE(imageDataDecodes(png, size, kDefaultMaxImagePixels));
  // The last rows cut off: the check fails as a decode would.
  EXPECT_FALSE(imageDataDecodes(png, size / 2, kDefaultMaxImagePixels));
  // The encoder's block is released with free, not with freeImageData, which is for decoded
  // pixels.
  free(png);
}

}  // namespace

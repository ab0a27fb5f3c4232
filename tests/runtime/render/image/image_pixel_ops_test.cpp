/*
 * Checks the arithmetic under image uploads: how component counts, GL formats and row alignment
 * turn into sizes, and how pixel blocks are premultiplied, flipped and packed into 16 bits. The
 * tests work on small literal buffers and need no GL context, since GL appears here only through
 * its constants. Expected bytes are written out by hand or derived from the source rows. Where a
 * refusal should be reported, a log capture opened before the call collects the message.
 */
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "runtime/render/image/image_format.h"
#include "runtime/render/image/pixel_ops.h"
#include "tests/runtime/render/image/image_test_support.h"

using namespace vorel;
using vorel::test::ImageLogCapture;

// The two lookups chain: a component count gives a code, and the code gives the table row. Codes
// don't follow the count (4 components is code 1, 1 component is code 3), and 0 stands for an
// unsupported count, which has no row.
TEST(ImageFormat, TableAndComponentCodes) {
  struct Case { int components, code; uint32_t format; int bits; bool alpha; };
  const Case cases[] = {
      {4, 1, GL_RGBA, 32, true},
      {3, 2, GL_RGB, 24, false},
      {1, 3, GL_LUMINANCE, 8, false},
      {2, 4, GL_LUMINANCE_ALPHA, 16, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.components);
    EXPECT_EQ(imageFormatCodeForComponents(c.components), c.code);
    const ImageFormatInfo* info = imageFormatInfo(c.code);
    // Fatal, because the lines below read through the pointer.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->internalFormat, c.format);
    EXPECT_EQ(info->format, c.format);
    EXPECT_EQ(info->type, uint32_t(GL_UNSIGNED_BYTE));
    EXPECT_EQ(info->bitsPerPixel, c.bits);
    EXPECT_EQ(info->hasAlpha, c.alpha);
  }
  EXPECT_EQ(imageFormatCodeForComponents(0), 0);
  EXPECT_EQ(imageFormatCodeForComponents(5), 0);
  EXPECT_EQ(imageFormatInfo(0), nullptr);
  EXPECT_EQ(imageFormatInfo(5), nullptr);
}

TEST(ImageFormat, ComponentsOfFormatsWarnOnUnknown) {
  ImageLogCapture log;
  EXPECT_EQ(componentsOfGLFormat(GL_ALPHA), 1);
  EXPECT_EQ(componentsOfGLFormat(GL_RGB), 3);
  EXPECT_EQ(componentsOfGLFormat(GL_RGBA), 4);
  EXPECT_EQ(componentsOfGLFormat(GL_LUMINANCE), 1);
  EXPECT_EQ(componentsOfGLFormat(GL_LUMINANCE_ALPHA), 2);
  // Checked before the unknown format is tried, so the five known ones are shown to be silent.
  EXPECT_FALSE(log.contains("unhandled format"));
  EXPECT_EQ(componentsOfGLFormat(GL_DEPTH_COMPONENT), 0);
  // The format is logged in hex without a prefix: GL_DEPTH_COMPONENT is 0x1902.
  EXPECT_TRUE(log.has(LOG_WARNING, "Image: unhandled format 1902"));
}

TEST(ImageFormat, RowAndImageSizesFollowAlignment) {
  EXPECT_EQ(bytesPerPixel(GL_RGBA, GL_UNSIGNED_BYTE), 4);
  EXPECT_EQ(bytesPerPixel(GL_RGB, GL_FLOAT), 12);
  EXPECT_EQ(bytesPerPixel(GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4), 2);
  // An unsupported pair of format and type gives 0 rather than a guess.
  EXPECT_EQ(bytesPerPixel(GL_RGB, GL_UNSIGNED_SHORT), 0);
  // Three pixels of 3 bytes make 9, rounded up to the next multiple of 4.
  EXPECT_EQ(alignedRowBytes(3, 3, 4), 12u);
  EXPECT_EQ(alignedRowBytes(3, 2, 4), 8u);
  EXPECT_EQ(alignedRowBytes(3, 2, 1), 6u);
  EXPECT_EQ(alignedRowBytes(3, 2, 3), 6u);  // not an alignment GL takes: 1
  // Last row counts only its pixels.
  EXPECT_EQ(imageByteSize(3, 2, 2, 4), 8u + 6u);
  EXPECT_EQ(imageByteSize(3, 2, 2, 1), 12u);
  EXPECT_EQ(imageByteSize(0, 2, 4, 4), 0u);
  EXPECT_EQ(imageByteSize(2, -1, 4, 4), 0u);
  // Products that do not fit saturate instead of wrapping to a small size.
  EXPECT_EQ(imageByteSize(INT32_MAX, INT32_MAX, 16, 8), SIZE_MAX);
  // With a 64-bit size_t this product is exactly 2^64, which would wrap to 0 and pass for an empty
  // image.
  EXPECT_EQ(imageByteSize(1 << 30, 1 << 30, 16, 4), SIZE_MAX);
}

// Each colour is scaled by alpha / 255, so 200 at alpha 128 gives 100. Alpha itself is kept, and
// source and destination may be the same block.
TEST(PixelOps, PremultiplyAlpha) {
  struct Case { uint8_t in[4]; uint8_t out[4]; };
  const Case cases[] = {
      {{200, 100, 50, 128}, {100, 50, 25, 128}},
      {{200, 100, 50, 255}, {200, 100, 50, 255}},
      {{200, 100, 50, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    uint8_t px[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
    premultiplyAlpha(px, px, 1, 1, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(px[i], c.out[i]) << i;
  }
}

TEST(PixelOps, PremultiplyHonoursRowPaddingAndLeavesItAlone) {
  // Width 1 at alignment 8: 4 pixel bytes then 4 padding bytes per row.
  std::vector<uint8_t> src = {200, 100, 50, 128, 9, 9, 9, 9, 100, 100, 100, 0, 7, 7, 7, 7};
  // The 0xEE fill makes any write to the padding show.
  std::vector<uint8_t> dst(src.size(), 0xEE);
  premultiplyAlpha(src.data(), dst.data(), 1, 2, 8);
  EXPECT_EQ(dst[0], 100);
  EXPECT_EQ(dst[8], 0);
  EXPECT_EQ(dst[11], 0);
  EXPECT_EQ(dst[4], 0xEE);  // padding untouched
  EXPECT_EQ(src[0], 200);   // source kept
}

TEST(PixelOps, FlipRowsInPlaceAndIntoOtherBlock) {
  for (size_t rowBytes : {size_t(3), size_t(9000)}) {  // stack and heap temporary
    for (size_t rows : {size_t(1), size_t(2), size_t(5)}) {
      SCOPED_TRACE(testing::Message() << rowBytes << "x" << rows);
      std::vector<uint8_t> data(rowBytes * rows);
      // Rows start 31 apart, at most 124 over five rows, so no two rows hold the same byte in a
      // column and a misplaced row is caught.
      for (size_t r = 0; r < rows; ++r)
        for (size_t i = 0; i < rowBytes; ++i) data[r * rowBytes + i] = uint8_t(r * 31 + i);
      std::vector<uint8_t> copy(data.size());
      flipRows(copy.data(), data.data(), rowBytes, rows);
      std::vector<uint8_t> inPlace = data;
      flipRows(inPlace.data(), inPlace.data(), rowBytes, rows);
      for (size_t r = 0; r < rows; ++r) {
        // The stride samples ten bytes of a 9000-byte row, and only the first of a 3-byte one.
        for (size_t i = 0; i < rowBytes; i += 997) {
          uint8_t want = data[(rows - 1 - r) * rowBytes + i];
          ASSERT_EQ(copy[r * rowBytes + i], want);
          ASSERT_EQ(inPlace[r * rowBytes + i], want);
        }
      }
    }
  }
}

// Colours keep their top bits: 0x12, 0x34, 0x56, 0x78 packs to 0x1357. The alpha bit of 5_5_5_1
// differs: an alpha of 1 already sets it, though its top bit is clear.
TEST(PixelOps, ConvertPixelsPacksEachType) {
  struct Case { uint32_t type; int components; std::vector<uint8_t> in; uint16_t want; };
  const Case cases[] = {
      {GL_UNSIGNED_SHORT_5_5_5_1, 4, {255, 255, 255, 0}, 0xFFFE},
      {GL_UNSIGNED_SHORT_4_4_4_4, 4, {255, 255, 255, 0}, 0xFFF0},
      {GL_UNSIGNED_SHORT_5_5_5_1, 4, {0x80, 0x40, 0x20, 1}, uint16_t(16 << 11 | 8 << 6 | 4 << 1 | 1)},
      {GL_UNSIGNED_SHORT_4_4_4_4, 4, {0x12, 0x34, 0x56, 0x78}, 0x1357},
      {GL_UNSIGNED_SHORT_5_6_5, 3, {255, 0, 255}, 0xF81F},
      {GL_UNSIGNED_SHORT_5_6_5, 3, {0, 255, 0}, 0x07E0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    uint16_t* out = convertPixels(c.in.data(), 1, 1, c.components, c.type);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[0], c.want);
    // The result is a malloc block that the caller owns.
    std::free(out);
  }
}

TEST(PixelOps, ConvertPixelsRefusesWrongComponentsAndOtherTypes) {
  uint8_t px[4] = {1, 2, 3, 4};
  struct Case { uint32_t type; int components; const char* message; };
  const Case cases[] = {
      {GL_UNSIGNED_SHORT_4_4_4_4, 3, "convert_pixels failed: GL_UNSIGNED_SHORT_4_4_4_4 with 3 components"},
      {GL_UNSIGNED_SHORT_5_5_5_1, 2, "convert_pixels failed: GL_UNSIGNED_SHORT_5_5_5_1 with 2 components"},
      {GL_UNSIGNED_SHORT_5_6_5, 4, "convert_pixels failed: GL_UNSIGNED_SHORT_5_6_5 with 4 components"},
  };
  for (const auto& c : cases) {
    ImageLogCapture log;
    EXPECT_EQ(convertPixels(px, 1, 1, c.components, c.type), nullptr);
    EXPECT_TRUE(log.has(LOG_ERROR, c.message)) << log.all();
  }
  ImageLogCapture log;
  // A type with no packing returns null without logging, unlike a wrong component count.
  EXPECT_EQ(convertPixels(px, 1, 1, 4, GL_FLOAT), nullptr);
  EXPECT_EQ(log.all(), "");
}

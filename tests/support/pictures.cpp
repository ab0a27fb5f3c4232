/*
 * Reads screenshots into RGBA pixels and measures them, so that tests can check drawing by colour,
 * by inked area or against a stored reference image. The reference check loads both images through
 * readPicture, compares them pixel by pixel and fails when too large a share differs. An image
 * that cannot be read becomes an empty Picture, which callers have to test for.
 */
#include "tests/support/pictures.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/support/test_support.h"

namespace vorel::test {

// Packs a pixel with red in the top byte and alpha in the lowest: bytes 255, 128, 0, 255 give
// 0xFF8000FF. Outside the picture it gives 0, the same as a fully transparent black pixel.
uint32_t Picture::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool colorNear(uint32_t rgba, uint32_t expected, int tolerance) {
  // Shifts 8, 16 and 24 pick blue, green and red; alpha, at shift 0, is not compared.
  for (int shift = 8; shift < 32; shift += 8) {
    int a = (rgba >> shift) & 0xFF, b = (expected >> shift) & 0xFF;
    if (a - b > tolerance || b - a > tolerance) return false;
  }
  return true;
}

Picture readPicture(const std::string& path) {
  Picture picture;
  int w = 0, h = 0, n = 0;
  // The 4 asks for RGBA whatever the file holds, so the buffer has four bytes per pixel even when
  // n says 3.
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!data) return picture;
  picture.width = w;
  picture.height = h;
  picture.rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
  stbi_image_free(data);
  return picture;
}

PictureDiff comparePictures(const Picture& a, const Picture& b, int channelTolerance) {
  PictureDiff diff;
  if (a.empty() || a.width != b.width || a.height != b.height) return diff;
  diff.sameSize = true;
  size_t differing = 0;
  int largest = 0;
  const size_t pixels = static_cast<size_t>(a.width) * a.height;
  for (size_t i = 0; i < pixels; ++i) {
    int worst = 0;
    for (int c = 0; c < 4; ++c) {
      int d = std::abs(int(a.rgba[i * 4 + c]) - int(b.rgba[i * 4 + c]));
      if (d > worst) worst = d;
    }
    if (worst > largest) largest = worst;
    // A pixel counts once, by its worst channel, alpha included, and only when that is above the
    // tolerance. With 3 such pixels out of 200 the share is 0.015.
    if (worst > channelTolerance) ++differing;
  }
  diff.largestChannelDelta = largest;
  diff.differingShare = pixels ? double(differing) / double(pixels) : 0;
  return diff;
}

Ink inkIn(const Picture& picture, int x, int y, int width, int height, const std::function<bool(uint32_t)>& isInk) {
  Ink ink;
  const int x1 = std::min(x + width, picture.width), y1 = std::min(y + height, picture.height);
  // Columns are the outer loop so that the first ink met is the leftmost and the last is the
  // rightmost. The area is clipped to the picture.
  for (int cx = std::max(0, x); cx < x1; ++cx) {
    for (int cy = std::max(0, y); cy < y1; ++cy) {
      if (!isInk(picture.at(cx, cy))) continue;
      ++ink.count;
      if (ink.left < 0) ink.left = cx;
      ink.right = cx;
    }
  }
  if (ink.count == 0) return ink;
  // The last glyph: the inked columns right of the last blank column gap.
  int start = ink.right;
  // Two blank columns in a row end the glyph, while a single one counts as part of it. With ink in
  // columns 10 to 12 and 15 to 18, start goes from 18 down to 13; the two blank columns it takes
  // in do not affect the height.
  for (int blank = 0; start > ink.left && blank < 2; --start) {
    bool inked = false;
    for (int cy = std::max(0, y); cy < y1 && !inked; ++cy) inked = isInk(picture.at(start - 1, cy));
    blank = inked ? 0 : blank + 1;
  }
  int top = y1, bottom = -1;
  for (int cx = start; cx <= ink.right; ++cx) {
    for (int cy = std::max(0, y); cy < y1; ++cy) {
      if (!isInk(picture.at(cx, cy))) continue;
      top = std::min(top, cy);
      bottom = std::max(bottom, cy);
    }
  }
  ink.lastGlyphHeight = bottom >= top ? bottom - top + 1 : 0;
  return ink;
}

void expectMatchesReference(const std::string& screenshot, const std::string& name,
                            int channelTolerance, double maxDifferingShare) {
  const std::string reference = sourceDir() + "/tests/fixtures/reference/" + name + ".png";
  Picture shot = readPicture(screenshot);
  // Checked before the update branch, so an unreadable screenshot never replaces a reference. A
  // failed ASSERT returns from this function only, and the calling test goes on.
  ASSERT_FALSE(shot.empty()) << "no screenshot at " << screenshot;
  const char* update = getenv("VOREL_UPDATE_REFERENCES");
  if (update && std::string(update) == "1") {
    std::filesystem::create_directories(std::filesystem::path(reference).parent_path());
    std::filesystem::copy_file(screenshot, reference,
                               std::filesystem::copy_options::overwrite_existing);
    std::printf("reference %s written\n", reference.c_str());
    return;
  }
  Picture expected = readPicture(reference);
  ASSERT_FALSE(expected.empty()) << "no reference image " << reference
                                 << " (VOREL_UPDATE_REFERENCES=1 writes it)";
  PictureDiff diff = comparePictures(shot, expected, channelTolerance);
  ASSERT_TRUE(diff.sameSize) << shot.width << "x" << shot.height << " against "
                             << expected.width << "x" << expected.height;
  EXPECT_LE(diff.differingShare, maxDifferingShare)
      << name << ": " << diff.differingShare * 100 << "% of the pixels differ by more than "
      << channelTolerance << " (largest difference " << diff.largestChannelDelta
      << "); the screenshot is " << screenshot;
}

}  // namespace vorel::test

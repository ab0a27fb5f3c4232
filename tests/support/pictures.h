#pragma once
// Screenshots read back and compared with reference images, within a
// tolerance.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vorel::test {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // top row first
  bool empty() const { return rgba.empty(); }
  uint32_t at(int x, int y) const;  // 0xRRGGBBAA
};

Picture readPicture(const std::string& path);

// Whether two 0xRRGGBBAA colours are within the tolerance in each of red,
// green and blue: window probes compare loosely, since fonts and themes
// shift edges, not fills.
bool colorNear(uint32_t rgba, uint32_t expected, int tolerance = 12);

// The ink of a title inside a box (the pixels isInk picks): the columns
// it spans and how tall its last glyph stands. A title cut with an
// ellipsis ends in a row of dots a few pixels high; a whole one ends in a
// glyph as tall as the text.
struct Ink {
  int count = 0;
  int left = -1, right = -1;
  int lastGlyphHeight = 0;
};
Ink inkIn(const Picture& picture, int x, int y, int width, int height, const std::function<bool(uint32_t)>& isInk);

struct PictureDiff {
  bool sameSize = false;
  double differingShare = 1;  // pixels beyond the channel tolerance / all
  int largestChannelDelta = 255;
};

PictureDiff comparePictures(const Picture& a, const Picture& b, int channelTolerance);

// Compares `screenshot` with tests/fixtures/reference/<name>.png. With
// VOREL_UPDATE_REFERENCES=1 the screenshot becomes the reference instead
// (never in CI). Fails the current test with the measures when they
// differ by more than the tolerances.
void expectMatchesReference(const std::string& screenshot, const std::string& name,
                            int channelTolerance = 24, double maxDifferingShare = 0.01);

}  // namespace vorel::test

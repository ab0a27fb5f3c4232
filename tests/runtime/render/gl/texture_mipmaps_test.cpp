// Mipmap levels averaged on the CPU: sizes at the thin ends and rounding.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/render/gl/texture_mipmaps.h"

namespace vorel {
namespace {

// One channel per texel is enough to see the averaging: red carries the
// value, the other channels a constant.
std::vector<uint8_t> redTexels(const std::vector<uint8_t>& reds) {
  std::vector<uint8_t> out;
  for (uint8_t r : reds) out.insert(out.end(), {r, 7, 0, 255});
  return out;
}

TEST(TextureMipmapsTest, EachTexelIsTheRoundedAverageOfTheOnesItCovers) {
  struct Case {
    int width, height;
    std::vector<uint8_t> reds;      // rows in order
    std::vector<uint8_t> expected;  // the next level's reds
  };
  const Case cases[] = {
      {2, 2, {0, 100, 200, 100}, {100}},
      {2, 2, {1, 2, 2, 2}, {2}},            // 7 / 4 rounds up
      {2, 2, {1, 1, 1, 2}, {1}},            // 5 / 4 rounds down
      {4, 2, {0, 0, 40, 40, 0, 0, 40, 40}, {0, 40}},
      {2, 1, {10, 30}, {20}},               // the thin end: a 2x1 pair
      {1, 4, {10, 30, 50, 70}, {20, 60}},   // 1 wide: pairs of rows
      {1, 1, {99}, {99}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    std::vector<uint8_t> level = halveRgba8(redTexels(c.reds).data(), c.width, c.height);
    EXPECT_EQ(level, redTexels(c.expected));
  }
}

TEST(TextureMipmapsTest, SizesGlCannotTakeFromUsAreRefused) {
  // Not a power of two, or above the CPU bound: GL builds those.
  EXPECT_FALSE(buildMipmapsOnCpu(GLCalls(), 1, 3, 4));
  EXPECT_FALSE(buildMipmapsOnCpu(GLCalls(), 1, 4, 6));
  EXPECT_FALSE(buildMipmapsOnCpu(GLCalls(), 1, 2048, 1024));
  EXPECT_FALSE(buildMipmapsOnCpu(GLCalls(), 0, 4, 4));
}

}  // namespace
}  // namespace vorel

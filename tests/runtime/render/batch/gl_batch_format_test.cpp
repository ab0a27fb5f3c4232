// Measuring GL batch commands: lengths by id, strings, image draws, the
// undefined ids, and commands that run past the word count (which must be
// found without reading a word beyond it).

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/render/batch/gl_batch_format.h"
#include "tests/runtime/render/batch/gl_batch_words.h"

namespace vorel {
namespace {

using test::BatchWords;

// Measures the first command of exactly `words` (a heap block of that size,
// so the sanitizer sees any read past it).
BatchMeasure measure(const std::vector<uint32_t>& words, BatchCommandSpan* span) {
  // A vector may have spare capacity behind its last element, which would hide a read past the
  // end; this block has none.
  std::unique_ptr<uint32_t[]> exact(new uint32_t[words.size()]);
  std::copy(words.begin(), words.end(), exact.get());
  return measureBatchCommand(exact.get(), uint32_t(words.size()), 0, span);
}

// For the matrix uniforms the length is 3 + n * n words: 7 for 2 x 2, 12 for 3 x 3 and 19 for 4 x
// 4.
struct LengthCase {
  const char* name;
  uint32_t id;
  uint32_t length;  // words, id included
};

class FixedLengths : public ::testing::TestWithParam<LengthCase> {};

TEST_P(FixedLengths, MatchTheArgumentWords) {
  const LengthCase& c = GetParam();
  std::vector<uint32_t> words(c.length, 0);
  words[0] = c.id;
  BatchCommandSpan span;
  ASSERT_EQ(measure(words, &span), kMeasureOk);
  EXPECT_EQ(span.length, c.length);
  EXPECT_EQ(span.id, c.id);
  // One word less runs past the count.
  words.pop_back();
  // A command of one word, such as save, leaves nothing to measure once that word is removed, so
  // it has no overrun check.
  if (!words.empty()) {
    EXPECT_EQ(measure(words, &span), kMeasureOverrun);
  }
}

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    GLBatchFormat, FixedLengths,
    ::testing::Values(LengthCase{"activeTexture", 1, 2}, LengthCase{"attachShader", 2, 3},
                      LengthCase{"blendColor", 7, 5}, LengthCase{"clear", 12, 2},
                      LengthCase{"colorMask", 16, 5}, LengthCase{"copyTexImage2D", 18, 9},
                      LengthCase{"copyTexSubImage2D", 19, 9}, LengthCase{"drawArrays", 33, 4},
                      LengthCase{"drawElements", 34, 5}, LengthCase{"framebufferRenderbuffer", 39, 5},
                      LengthCase{"framebufferTexture2D", 40, 6}, LengthCase{"hint", 43, 3},
                      LengthCase{"sampleCoverage", 49, 3}, LengthCase{"texParameterf", 57, 4},
                      LengthCase{"uniform1fv", 60, 3}, LengthCase{"uniform4iv", 74, 6},
                      LengthCase{"uniformMatrix2fv", 75, 7}, LengthCase{"uniformMatrix3fv", 76, 12},
                      LengthCase{"uniformMatrix4fv", 77, 19}, LengthCase{"vertexAttrib4fv", 87, 6},
                      LengthCase{"vertexAttribPointer", 88, 7}, LengthCase{"createShader", 94, 3},
                      LengthCase{"createTexture", 95, 2}, LengthCase{"texImage2D", 96, 7},
                      LengthCase{"texSubImage2D", 97, 8}, LengthCase{"rotate", 3001, 2},
                      LengthCase{"transform", 3004, 7}, LengthCase{"save", 3006, 1},
                      LengthCase{"copyTexImage2DToCurrentTexture2D", 3009, 4},
                      LengthCase{"copyTexSubImage2DToCurrentTexture2D", 3010, 5},
                      LengthCase{"bezierCurveTo", 3018, 7}, LengthCase{"nativeArc", 3020, 7},
                      LengthCase{"nativeSetFontInfo", 3033, 4}, LengthCase{"clearRect", 3034, 5},
                      LengthCase{"setCanvasHeight2D", 3042, 2}, LengthCase{"nativeSetImageSmoothing", 3043, 2},
                      LengthCase{"nativeSetLineJoin", 3044, 2}, LengthCase{"nativeSetMiterLimit", 3045, 2},
                      LengthCase{"select", 4001, 2},
                      LengthCase{"copyTexImage2DToCurrentTexture", 4002, 4},
                      LengthCase{"drawToDrawingBuffer", 4003, 1}, LengthCase{"setCanvasHeight", 4005, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GLBatchFormat, UndefinedIdsAreUnknown) {
  // These are gaps inside the id ranges, values just outside them, and both ends of the 32-bit
  // range.
  for (uint32_t id : {0u, 37u, 38u, 99u, 1000u, 3000u, 3008u, 3016u, 3021u, 3023u, 3026u, 3040u, 3046u,
                      4000u, 4006u, 0xFFFFFFFFu}) {
    // With 32 words present, a result other than unknown cannot be blamed on a buffer that is too
    // short.
    std::vector<uint32_t> words(32, 0);
    words[0] = id;
    BatchCommandSpan span;
    EXPECT_EQ(measure(words, &span), kMeasureUnknown) << id;
    // The shape lookup and the measuring have to agree on which ids exist, since callers use the
    // lookup alone to pick valid ids.
    EXPECT_EQ(batchCommandShape(id), nullptr) << id;
  }
}

TEST(GLBatchFormat, FamiliesFollowTheIdRanges) {
  // The checks sit at or near both ends of each range, where a wrong bound would show.
  EXPECT_EQ(batchCommandFamily(1), kBatchWebGL);
  EXPECT_EQ(batchCommandFamily(98), kBatchWebGL);
  EXPECT_EQ(batchCommandFamily(3001), kBatchCanvas2D);
  EXPECT_EQ(batchCommandFamily(3043), kBatchCanvas2D);
  EXPECT_EQ(batchCommandFamily(4001), kBatchControl);
  EXPECT_EQ(batchCommandFamily(4005), kBatchControl);
}

// The length is the id, the fixed arguments and the text together: "a_position" has 10 bytes and
// takes 10 / 4 + 1 = 3 words, so with the id and two arguments the command has 6.
struct StringCase {
  const char* name;
  uint32_t id;
  uint32_t fixedArgs;
  std::string text;
  uint32_t length;
};

class StringLengths : public ::testing::TestWithParam<StringCase> {};

// A text of n bytes takes floor(n / 4) + 1 words.
TEST_P(StringLengths, FollowTheTextLength) {
  const StringCase& c = GetParam();
  BatchWords w;
  w.id(c.id);
  // The filler word 7 contains zero bytes, so a measurement that looked for the NUL from the wrong
  // word would stop too early and give a shorter length.
  for (uint32_t k = 0; k < c.fixedArgs; ++k) w.u(7);
  w.str(c.text);
  // Checks what the helper wrote first, so that a later mismatch points at the measuring and not
  // at the test's own words.
  ASSERT_EQ(w.size(), c.length);
  BatchCommandSpan span;
  ASSERT_EQ(measure(w.words, &span), kMeasureOk);
  EXPECT_EQ(span.length, c.length);
  EXPECT_EQ(batchCommandString(w.data(), 0, span), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    GLBatchFormat, StringLengths,
    ::testing::Values(StringCase{"empty", 3022, 0, "", 2}, StringCase{"three", 3022, 0, "abc", 2},
                      StringCase{"four", 3024, 0, "abcd", 3}, StringCase{"seven", 3025, 0, "middle!", 3},
                      StringCase{"attrib", 98, 2, "abc", 4}, StringCase{"attribLong", 98, 2, "a_position", 6},
                      StringCase{"fillText", 3039, 2, "hello", 5}, StringCase{"strokeText", 3038, 2, "", 4},
                      StringCase{"utf8", 3039, 2, "\xe4\xbd\xa0\xe5\xa5\xbd", 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GLBatchFormat, TheTextEndsAtItsFirstNul) {
  // Bytes after the NUL up to the word boundary are not part of the text.
  std::vector<uint32_t> words = {3022, 0};
  // The four bytes fill exactly one word, with a stray 'z' behind the NUL.
  std::memcpy(&words[1], "ab\0z", 4);
  BatchCommandSpan span;
  ASSERT_EQ(measure(words, &span), kMeasureOk);
  EXPECT_EQ(span.length, 2u);
  EXPECT_EQ(batchCommandString(words.data(), 0, span), "ab");
}

// The count word says how many words follow it, so the id and the count itself add two: 3 gives 5
// and 9 gives 11. Measuring does not judge whether a count makes sense for a draw; 4, 0 and 1 pass
// as well.
TEST(GLBatchFormat, ImageDrawsTakeTheirCountPlusTwo) {
  struct Case {
    uint32_t n;
    uint32_t length;
  };
  for (Case c : {Case{3, 5}, Case{5, 7}, Case{9, 11}, Case{4, 6}, Case{0, 2}, Case{1, 3}}) {
    std::vector<uint32_t> words(c.length, 0);
    words[0] = 3027;
    words[1] = c.n;
    BatchCommandSpan span;
    ASSERT_EQ(measure(words, &span), kMeasureOk) << c.n;
    EXPECT_EQ(span.length, c.length) << c.n;
  }
}

TEST(GLBatchFormat, CommandsRunningPastTheCountAreFound) {
  struct Case {
    const char* name;
    std::vector<uint32_t> words;
  };
  // Each entry breaks off at another place. The matrix has 18 of its 19 words. In the text with
  // its fixed words present, the zeros before the text must not be taken for its NUL. A count of
  // 0xFFFFFFFF plus 2 wraps to 1 in 32 bits, which would seem to fit into the three words.
  const Case cases[] = {
      {"id alone", {12}},
      {"matrix short by one", std::vector<uint32_t>(18, 77)},
      {"text without NUL", {3022, 0x64636261u, 0x68676665u}},
      {"text NUL-less, fixed words present", {3039, 0, 0, 0x41414141u}},
      {"text with its fixed words missing", {98, 1}},
      {"image count beyond the words", {3027, 9, 1, 0, 0}},
      {"image count that would wrap", {3027, 0xFFFFFFFFu, 1}},
      {"draw count missing", {3027}},
  };
  for (const Case& c : cases) {
    BatchCommandSpan span;
    EXPECT_EQ(measure(c.words, &span), kMeasureOverrun) << c.name;
  }
}

TEST(GLBatchFormat, MeasuresFromAnyIndex) {
  BatchWords w;
  // The commands take 2, 2, 4 and 1 words, so they start at 0, 2, 4 and 8, and the buffer ends at
  // 9.
  w.select(1).id(12).u(0x4000).id(3039).fs({1, 2}).str("hi").id(4003);
  uint32_t index = 0;
  std::vector<uint32_t> ids;
  while (index < w.size()) {
    BatchCommandSpan span;
    ASSERT_EQ(measureBatchCommand(w.data(), w.size(), index, &span), kMeasureOk);
    ids.push_back(span.id);
    // The length includes the id, so the index moves on by at least one word per command and the
    // loop ends.
    index += span.length;
  }
  // Landing exactly on the end shows that no length was too long or too short.
  EXPECT_EQ(index, w.size());
  EXPECT_EQ(ids, (std::vector<uint32_t>{4001, 12, 3039, 4003}));
}

}  // namespace
}  // namespace vorel

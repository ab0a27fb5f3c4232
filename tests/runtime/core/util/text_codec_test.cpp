/*
 * Checks the text codecs: base64, the conversions between UTF-8 and UTF-16, and cutting text
 * without splitting a character. The conversions come in two kinds that treat bad input
 * differently. The plain ones mostly drop it and still accept the old five- and six-byte forms in
 * places, whereas the Replacing ones put U+FFFD in its place. Lengths of -1 mean zero-terminated
 * input. Expected values are spelled as bytes or units, so the tables do not depend on the code
 * under test.
 */
#include "runtime/core/util/text_codec.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vorel;

namespace {

// Takes ints because values above 0x7F would be a narrowing error in a list of signed chars.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

// Lets a table hold lone surrogates, which a u"" literal cannot spell as escapes.
std::u16string units(std::initializer_list<char16_t> list) { return std::u16string(list); }

// Owns what utf8ToUtf16 returns.
std::u16string toUtf16(const std::string& s, ptrdiff_t length, size_t* count = nullptr) {
  size_t n = 0;
  // The buffer comes from new[], so the array form of unique_ptr is needed to release it.
  std::unique_ptr<char16_t[]> buffer(utf8ToUtf16(s.data(), length, &n));
  if (count) *count = n;
  EXPECT_NE(buffer, nullptr);
  EXPECT_EQ(buffer[n], 0);  // always zero-terminated
  // Built from the count and not from the terminator, so zeros inside the text survive.
  return std::u16string(buffer.get(), n);
}

}  // namespace

TEST(Base64, EncodesRfc4648Vectors) {
  struct Case {
    const char* plain;
    const char* encoded;
  };
  // One byte left over gives two characters and "==", two bytes give three and "=".
  for (Case c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"}, Case{"foob", "Zm9vYg=="},
                 Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"}}) {
    SCOPED_TRACE(c.plain);
    std::string plain(c.plain);
    EXPECT_EQ(base64Encode(plain.data(), plain.size()), c.encoded);
    EXPECT_EQ(base64Decode(c.encoded), plain);
  }
}

TEST(Base64, RoundTripsEveryByteValueAndUsesTheWholeAlphabet) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  std::string encoded = base64Encode(all.data(), all.size());
  // Four characters for each started group of three bytes: 256 bytes make 86 groups, so 344
  // characters.
  EXPECT_EQ(encoded.size(), 4u * ((all.size() + 2) / 3));
  EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  // '+' and '/' are the last two of the 64 characters; finding both shows that the top of the
  // alphabet is reached.
  EXPECT_NE(encoded.find('+'), std::string::npos);
  EXPECT_NE(encoded.find('/'), std::string::npos);
  EXPECT_EQ(base64Decode(encoded), all);
}

TEST(Base64, DecodeSkipsEverythingOutsideTheAlphabet) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Each valid character carries six bits, and a byte is written once eight are there. "QUI" holds
  // 18 bits and gives two bytes, while a lone "Q" has too few for one.
  const Case cases[] = {
      {"QQ==", "A"},
      {"Q Q\n==", "A"},                  // white space and line breaks anywhere
      {"Q", ""},                         // a single valid character gives nothing
      {"QUJD", "ABC"},
      {"QUI", "AB"},                     // a short last group of three
      // '=' does not end the input: the valid characters after it continue
      // the grouping (QQQU then JD).
      {"QQ==QUJD", bytes({0x41, 0x04, 0x14, 0x24})},
      {"Q\xC3\xA9Q", "A"},               // bytes above 0x7F are skipped
      {"!!!***", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(base64Decode(c.text), c.expected);
  }
  // Null data gives an empty result even when a length is claimed.
  EXPECT_EQ(base64Decode(nullptr, 10), "");
}

TEST(Base64, LargeInputRoundTrips) {
  // One byte more than a multiple of three, so the large input also ends in a padded group.
  std::string big(3 * 1024 * 1024 + 1, '\0');
  // The factor 131 is odd, so the pattern runs through all 256 byte values before it repeats.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + 7);
  std::string encoded = base64Encode(big.data(), big.size());
  EXPECT_EQ(encoded.size(), 4 * ((big.size() + 2) / 3));
  EXPECT_EQ(base64Decode(encoded), big);
}

// The length follows from the lead byte alone, up to the old six-byte form. Bytes that cannot
// lead, 0x80 to 0xBF and 0xFE and 0xFF, count as 1, so a scan that steps by this value still moves
// on.
TEST(Utf8, SequenceLengthTable) {
  struct Case {
    int lead;
    int length;
  };
  for (Case c : {Case{0x00, 1}, Case{0x7F, 1}, Case{0x80, 1}, Case{0xBF, 1}, Case{0xC0, 2}, Case{0xDF, 2},
                 Case{0xE0, 3}, Case{0xEF, 3}, Case{0xF0, 4}, Case{0xF7, 4}, Case{0xF8, 5}, Case{0xFB, 5},
                 Case{0xFC, 6}, Case{0xFD, 6}, Case{0xFE, 1}, Case{0xFF, 1}}) {
    EXPECT_EQ(utf8SequenceLength(static_cast<uint8_t>(c.lead)), c.length) << std::hex << c.lead;
  }
}

TEST(Utf8, LengthCountsOnlyWholeSequences) {
  struct Case {
    std::string text;
    ptrdiff_t length;
    size_t expected;
  };
  // A sequence that is cut short counts for nothing. With length 4 the five bytes are read as one
  // three-byte character and one letter, which makes 2; with -1 the scan goes to the NUL and finds
  // 3.
  const Case cases[] = {
      {bytes({0xE4, 0xB8}), 2, 0},                    // cut by the length
      {"ab", 2, 2},
      {bytes({0xE4, 0xB8, 0xAD, 0x61, 0x62}), 5, 3},
      {bytes({0xE4, 0xB8, 0xAD, 0x61, 0x62}), 4, 2},
      {bytes({0xE4, 0xB8, 0xAD, 0x61, 0x62}), -1, 3},
      {bytes({0x61, 0xE4, 0xB8}), -1, 1},             // cut by the NUL
      {bytes({0xF0, 0x9F, 0x98, 0x80}), -1, 1},
      {std::string("a\0b", 3), 3, 3},                 // NUL counts with a length
      {"", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text.size() << " bytes, length " << c.length);
    // Uses c_str() because the cases with -1 are read up to the terminator.
    EXPECT_EQ(utf8Length(c.text.c_str(), c.length), c.expected);
  }
  EXPECT_EQ(utf8Length(nullptr, 5), 0u);
  EXPECT_EQ(utf8Length(nullptr, -1), 0u);
}

TEST(Utf8, DecodeChar) {
  struct Case {
    std::string text;
    uint32_t expected;
  };
  // The payload bits are joined without judging the result: F0 9F 98 80 gives 0x1F << 12 | 0x18 <<
  // 6, which is 0x1F600. Values past U+10FFFF and stray bytes come back as numbers too, so a
  // caller that needs valid code points has to check them.
  const Case cases[] = {
      {"A", 0x41},
      {bytes({0xC3, 0xA9}), 0xE9},
      {bytes({0xE4, 0xB8, 0xAD}), 0x4E2D},
      {bytes({0xF0, 0x9F, 0x98, 0x80}), 0x1F600},
      {bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}), 1u << 26},
      {bytes({0x80}), 0x00},          // a stray continuation byte: masked with 0x7F
      {bytes({0xBF}), 0x3F},
      {bytes({0xFF}), 0x7F},
      {bytes({0xE4, 0xB8}), 0x138},  // 0x04 << 6 | 0x38, then stops at the NUL
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << static_cast<int>(static_cast<uint8_t>(c.text[0])));
    EXPECT_EQ(utf8DecodeChar(c.text.c_str()), c.expected);
  }
}

TEST(Utf8, EncodeCharLengthsAndBytes) {
  struct Case {
    uint32_t cp;
    std::string expected;
  };
  // The cases sit at the edges where the length changes: 0x7FF is the last value in two bytes and
  // 0x800 the first in three, and so on up to 0x7FFFFFFF, the largest that six bytes hold.
  const Case cases[] = {
      {0x41, "A"},
      {0x7FF, bytes({0xDF, 0xBF})},
      {0x800, bytes({0xE0, 0xA0, 0x80})},
      {0xFFFF, bytes({0xEF, 0xBF, 0xBF})},
      {0x10000, bytes({0xF0, 0x90, 0x80, 0x80})},
      {0x1FFFFF, bytes({0xF7, 0xBF, 0xBF, 0xBF})},
      {0x200000, bytes({0xF8, 0x88, 0x80, 0x80, 0x80})},
      {1u << 26, bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80})},
      {0x7FFFFFFF, bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.cp);
    // Six bytes is the longest form. The text is rebuilt from the returned count, not from a
    // terminator.
    char out[6] = {};
    int n = utf8EncodeChar(c.cp, out);
    EXPECT_EQ(n, static_cast<int>(c.expected.size()));
    // With a null output the call only reports the length, which lets a caller size a buffer
    // first.
    EXPECT_EQ(utf8EncodeChar(c.cp, nullptr), n);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.expected);
    // Decoding gives the code point back.
    std::string z = c.expected;
    // The decoder reads up to a NUL, so it gets a zero-terminated string.
    EXPECT_EQ(utf8DecodeChar(z.c_str()), c.cp);
  }
}

TEST(Utf16ToUtf8, SurrogatesAndUnpairedHalves) {
  struct Case {
    std::u16string input;
    std::string expected;
  };
  // Half a pair is dropped and the unit after it is looked at again. In D800 D83D DE00 the first
  // half goes and the other two still form U+1F600.
  const Case cases[] = {
      {units({0xD83D, 0xDE00}), bytes({0xF0, 0x9F, 0x98, 0x80})},
      {units({u'a', 0xD83D}), "a"},                          // high surrogate at the end: dropped
      {units({0xD83D, u'b'}), "b"},                          // high surrogate before a plain unit
      {units({0xDE00, u'c'}), "c"},                          // a lone low surrogate: dropped
      {units({0xD800, 0xD83D, 0xDE00}), bytes({0xF0, 0x9F, 0x98, 0x80})},
      {units({0x4E2D, 0x6587}), bytes({0xE4, 0xB8, 0xAD, 0xE6, 0x96, 0x87})},
      {u"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(utf16ToUtf8(c.input.data(), static_cast<ptrdiff_t>(c.input.size())), c.expected);
    // The zero-terminated form and the buffer form agree.
    EXPECT_EQ(utf16ToUtf8(c.input.c_str(), -1), c.expected);
    size_t length = 99;
    // The caller owns this buffer and releases it with delete[].
    std::unique_ptr<char[]> buffer(utf16ToUtf8Buffer(c.input.c_str(), -1, &length));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(length, c.expected.size());
    EXPECT_EQ(std::string(buffer.get()), c.expected);
  }
}

TEST(Utf16ToUtf8, NullInputGivesNullAndZeroLength) {
  // A start value other than 0, so the check below proves that the length is written on failure
  // too.
  size_t length = 7;
  EXPECT_EQ(utf16ToUtf8Buffer(nullptr, 3, &length), nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(utf16ToUtf8(nullptr, 3), "");
  size_t count = 7;
  EXPECT_EQ(utf8ToUtf16(nullptr, 3, &count), nullptr);
  EXPECT_EQ(count, 0u);
}

TEST(Utf8ToUtf16, ValidAndMalformedInput) {
  struct Case {
    const char* name;
    std::string input;
    // A length of -1 is passed on as it stands and means zero-terminated; -2 is only this table's
    // own mark.
    ptrdiff_t length;  // -2: the whole string
    std::u16string expected;
  };
  // Two kinds of bad input are told apart. Stray bytes are kept, masked to seven bits, so 0xFE
  // becomes 0x7E. Complete sequences whose value UTF-16 cannot hold are dropped: F4 90 80 80 would
  // be 0x110000, one past the last code point.
  const Case cases[] = {
      {"pair", bytes({0xF0, 0x9F, 0x98, 0x80}), -2, units({0xD83D, 0xDE00})},
      {"bmp", bytes({0xE4, 0xB8, 0xAD}), -2, units({0x4E2D})},
      {"ascii", "hi", -2, u"hi"},
      {"stray continuation", bytes({0x80, 0x41}), -2, units({0x00, 0x41})},
      {"FE FF", bytes({0xFE, 0xFF}), -2, units({0x7E, 0x7F})},
      {"above 10FFFF dropped", bytes({0xF4, 0x90, 0x80, 0x80, 0x41}), -2, u"A"},
      {"surrogate code point dropped", bytes({0xED, 0xA0, 0x80, 0x41}), -2, u"A"},
      {"cut by the length", bytes({0x41, 0xE4, 0xB8, 0xAD}), 3, u"A"},
      {"cut by a NUL", std::string("\xE4\xB8", 2), -1, u""},
      {"NUL is a character with a length", std::string("a\0b", 3), 3, units({u'a', 0, u'b'})},
      {"six-byte form dropped", bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80, 0x42}), -2, u"B"},
      {"empty", "", -2, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the mark -2 by the size in bytes, so a NUL inside the input counts as text.
    ptrdiff_t length = c.length == -2 ? static_cast<ptrdiff_t>(c.input.size()) : c.length;
    EXPECT_EQ(toUtf16(c.input, length), c.expected);
  }
}

TEST(Utf8ToUtf16, NulInsideASequenceWithALengthIsKeptAsACharacter) {
  // The cut sequence is dropped; the NUL and what follows are read on.
  std::string input("\xE4\0b", 3);
  // E4 asks for two more bytes, and the NUL is not a continuation byte, so only E4 is lost.
  EXPECT_EQ(toUtf16(input, 3), units({0, u'b'}));
}

TEST(Utf8ToUtf16, RoundTripsThroughUtf16) {
  std::string text = "Grüße, 世界! \xF0\x9F\x98\x80";
  std::u16string wide = toUtf16(text, static_cast<ptrdiff_t>(text.size()));
  // The string form must give the same units as the buffer form.
  EXPECT_EQ(wide, utf8ToUtf16String(text));
  EXPECT_EQ(utf16ToUtf8(wide), text);
}

TEST(Utf8ToUtf16, ArbitraryBytesNeverOverrunTheBuffer) {
  // Every lead byte, cut at every position: sizing and writing must agree
  // (the sanitizer catches any write past the buffer).
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    // Five continuation bytes follow the lead, enough to complete even a six-byte sequence at the
    // longest cut.
    std::string input = bytes({0x41, lead, 0x81, 0x82, 0x83, 0x84, 0x85});
    for (size_t cut = 0; cut <= input.size(); ++cut) {
      size_t count = 0;
      std::unique_ptr<char16_t[]> out(utf8ToUtf16(input.data(), static_cast<ptrdiff_t>(cut), &count));
      ASSERT_NE(out, nullptr);
      // No byte may yield more than one unit: four bytes make at most a surrogate pair, and
      // shorter sequences make one unit. The input length is therefore an upper bound for the
      // count.
      ASSERT_LE(count, cut);
      EXPECT_EQ(out[count], 0);
      EXPECT_LE(utf8Length(input.data(), static_cast<ptrdiff_t>(cut)), cut);
    }
  }
}

TEST(Utf8ToUtf16, LargeInput) {
  std::string big;
  // The literal is split because "\xADa" would be read as one longer hex escape. Each round adds
  // four bytes and two units, so 800,000 bytes become 400,000 units.
  for (int i = 0; i < 200000; ++i) big += "\xE4\xB8\xAD" "a";
  size_t count = 0;
  std::unique_ptr<char16_t[]> out(utf8ToUtf16(big.data(), static_cast<ptrdiff_t>(big.size()), &count));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(count, 400000u);
  EXPECT_EQ(utf8Length(big.data(), static_cast<ptrdiff_t>(big.size())), 400000u);
  EXPECT_EQ(utf16ToUtf8(out.get(), static_cast<ptrdiff_t>(count)), big);
}

// The web's UTF-8 decoder: one U+FFFD for each ill-formed sequence (the
// longest start of a valid one, or a single byte), the byte that broke a
// sequence read afresh.
TEST(Utf8ToUtf16Replacing, OneReplacementPerIllFormedSequence) {
  const char16_t r = 0xFFFD;
  struct Case {
    const char* what;
    std::string in;
    std::u16string out;
  };
  // How many replacements appear depends on where a sequence can no longer become valid. E2 82 is
  // a good start, so both bytes share one U+FFFD. After E0 the next byte must be at least A0, so
  // in E0 80 80 the lead fails alone and each 80 fails again, which makes three. ED A0 and F4 90
  // break in the same way at the second byte.
  const Case cases[] = {
      {"well-formed", bytes({'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}),
       units({'a', 0xE9, 0x20AC, 0xD83D, 0xDE00})},
      {"NUL is a character", bytes({'a', 0, 'b'}), units({'a', 0, 'b'})},
      {"stray continuation", bytes({0x80, 'a', 0xBF}), units({r, 'a', r})},
      {"bytes that start nothing", bytes({0xC0, 0xC1, 0xF5, 0xFF, 'a'}), units({r, r, r, r, 'a'})},
      {"cut by another byte", bytes({0xE2, 0x82, 'a'}), units({r, 'a'})},
      {"cut by the end", bytes({'a', 0xF0, 0x9F, 0x98}), units({'a', r})},
      {"overlong three bytes", bytes({0xE0, 0x80, 0x80}), units({r, r, r})},
      {"surrogate", bytes({0xED, 0xA0, 0x80}), units({r, r, r})},
      {"past U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80}), units({r, r, r, r})},
      {"new lead inside a sequence", bytes({0xE2, 0xC3, 0xA9}), units({r, 0xE9})},
      {"empty", std::string(), std::u16string()},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8ToUtf16Replacing(c.in), c.out) << c.what;
}

// The web's UTF-8 encoder: a lone surrogate is one U+FFFD and the text
// after it is kept; pairs give their four bytes.
TEST(Utf16ToUtf8Replacing, ALoneSurrogateBecomesOneReplacementAndTheRestIsKept) {
  // U+FFFD in UTF-8.
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    const char* what;
    std::u16string in;
    std::string out;
  };
  // Unlike the plain conversion above, no lone half vanishes: each leaves three bytes in the text.
  // In D83D D83D DE00 the first half is replaced, and the second joins the low half behind it.
  const Case cases[] = {
      {"well-formed", units({'a', 0xE9, 0x20AC, 0xD83D, 0xDE00}),
       bytes({'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80})},
      {"lone low half", units({'A', 'B', 0xDC00, 'C', 'D'}), "AB" + r + "CD"},
      {"lone high half at the end", units({'A', 0xD83D}), "A" + r},
      {"two high halves then a pair", units({0xD83D, 0xD83D, 0xDE00}), r + "\xF0\x9F\x98\x80"},
      {"low before high", units({0xDE00, 0xD83D, 'x'}), r + r + "x"},
      {"NUL is a character", units({'a', 0, 'b'}), std::string("a\0b", 3)},
      {"empty", std::u16string(), std::string()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf16ToUtf8Replacing(c.in), c.out) << c.what;
    // A lone half and its replacement are both one unit, so positions in the text still match
    // after a round trip, though the replaced unit itself is not restored.
    EXPECT_EQ(utf8ToUtf16Replacing(utf16ToUtf8Replacing(c.in)).size(), c.in.size()) << c.what << ": one unit each";
  }
}

TEST(CutAtComposedCharacter, NeverSplitsACharacter) {
  struct Case {
    const char* name;
    std::u16string text;
    size_t index;
    std::u16string expected;
  };
  const std::u16string emoji = units({0xD83D, 0xDE00});
  // An index inside a character moves back to where that character starts. With 'e' and the accent
  // U+0301, index 1 falls between the two and gives an empty text, while index 2 keeps both. In
  // the flag case index 3 lies between two whole surrogate pairs, yet the cut goes back to 1,
  // because the two pairs form one character.
  const Case cases[] = {
      {"plain", u"abcdef", 3, u"abc"},
      {"index past the end", u"abc", 10, u"abc"},
      {"index at the end", u"abc", 3, u"abc"},
      {"inside a surrogate pair", u"a" + emoji + u"b", 2, u"a"},
      {"before a surrogate pair", u"a" + emoji + u"b", 1, u"a"},
      {"after a surrogate pair", u"a" + emoji + u"b", 3, u"a" + emoji},
      {"on a combining mark", units({u'e', 0x0301, u'x'}), 1, u""},
      {"after the mark", units({u'e', 0x0301, u'x'}), 2, units({u'e', 0x0301})},
      {"zero", u"abc", 0, u""},
      // A flag is two regional indicators, each a surrogate pair.
      {"inside a flag", units({u'x', 0xD83C, 0xDDE8, 0xD83C, 0xDDF3}), 3, u"x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string cut = cutAtComposedCharacter(c.text, c.index);
    EXPECT_EQ(cut, c.expected);
    // Within the text the cut may be shorter than asked but not longer, so a caller can use the
    // index as a size limit.
    if (c.index < c.text.size()) {
      EXPECT_LE(cut.size(), c.index);
    }
  }
}

// An empty prefix matches, a prefix longer than the text does not, and a match further inside does
// not count.
TEST(StartsWith, PrefixRules) {
  EXPECT_TRUE(startsWith("http://x", "http"));
  EXPECT_TRUE(startsWith("abc", ""));
  EXPECT_FALSE(startsWith("ab", "abc"));
  EXPECT_FALSE(startsWith("xabc", "abc"));
}

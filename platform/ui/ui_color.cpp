/*
 * Converts colours between text, packed integers and channels that run from 0 to 1. Malformed text
 * gives the clear colour or zero digits instead of an error.
 */
#include "platform/ui/ui_color.h"

#include <cctype>
#include <cmath>
#include <string>

namespace vorel {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The leading hexadecimal digits of a two-character pair.
int readPair(std::string_view pair) {
  int value = 0;
  for (char c : pair) {
    int digit = hexDigit(c);
    // Stops at the first bad digit: "1G" reads as 1 and "G1" as 0.
    if (digit < 0) break;
    value = value * 16 + digit;
  }
  return value;
}

uint32_t toByte(double channel) {
  // Written as a negation so that NaN also gives 0.
  if (!(channel > 0)) return 0;
  if (channel >= 1) return 255;
  return static_cast<uint32_t>(std::lround(channel * 255));
}

}  // namespace

uint32_t UiColor::rgba8() const {
  return (toByte(red) << 24) | (toByte(green) << 16) | (toByte(blue) << 8) | toByte(alpha);
}

UiColor colorFromHexString(std::string_view text) {
  auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The prefix counts towards this length; the exact test for six digits comes after it is
  // removed.
  if (upper.size() < 6) return UiColor::clear();
  std::string_view rest = upper;
  if (rest.substr(0, 2) == "0X") rest.remove_prefix(2);
  if (rest.substr(0, 1) == "#") rest.remove_prefix(1);
  if (rest.size() != 6) return UiColor::clear();
  return UiColor::rgb(readPair(rest.substr(0, 2)), readPair(rest.substr(2, 2)),
                      readPair(rest.substr(4, 2)));
}

UiColor colorFromHexValue(uint32_t argb) {
  uint32_t alpha = (argb >> 24) & 0xFF;
  // A zero top byte means opaque, so 0x336699 needs no alpha, while 0x80336699 gets 128 / 255,
  // about 0.5.
  return colorFromHexValue(argb, alpha == 0 ? 1.0 : alpha / 255.0);
}

UiColor colorFromHexValue(uint32_t rgb, double alpha) {
  return UiColor::rgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, alpha);
}

UiColor colorFromShortHexValue(uint32_t rgb, double alpha) {
  // Dividing by 15 equals doubling the digit: 8 / 15 is the same as 0x88 / 255.
  return {((rgb >> 8) & 0xF) / 15.0, ((rgb >> 4) & 0xF) / 15.0, (rgb & 0xF) / 15.0, alpha};
}

}  // namespace vorel

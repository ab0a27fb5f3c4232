#pragma once
// Colours of screens and overlays, and how the screens' designers write
// them: "#RRGGBB" text, 0xAARRGGBB and 0xRGB numbers. Text that does not
// read is the clear colour, never an error (screens are made from resource
// files a designer edits).

#include <cstdint>
#include <string_view>

namespace vorel {

struct UiColor {
  // Each channel 0..1, not premultiplied.
  double red = 0, green = 0, blue = 0, alpha = 0;
  bool operator==(const UiColor& other) const = default;

  static UiColor clear() { return {}; }
  static UiColor rgb(int r, int g, int b, double alpha = 1.0) {
    return {r / 255.0, g / 255.0, b / 255.0, alpha};
  }
  static UiColor white(double alpha = 1.0) { return {1, 1, 1, alpha}; }
  static UiColor black(double alpha = 1.0) { return {0, 0, 0, alpha}; }
  // 0xRRGGBBAA with each channel rounded to a byte.
  uint32_t rgba8() const;
  UiColor withAlpha(double a) const { return {red, green, blue, a}; }
};

// "#ff8800", " 0X#FF8800 " (trimmed, any case, an optional "0X" then an
// optional "#") as an opaque colour; any other length the clear colour. A
// pair is read as far as it holds hexadecimal digits ("1G" is 1, "GG" 0).
UiColor colorFromHexString(std::string_view text);
// 0xAARRGGBB; a top byte of 0 means opaque.
UiColor colorFromHexValue(uint32_t argb);
UiColor colorFromHexValue(uint32_t rgb, double alpha);
// 0xRGB, each digit / 15.
UiColor colorFromShortHexValue(uint32_t rgb, double alpha = 1.0);

}  // namespace vorel

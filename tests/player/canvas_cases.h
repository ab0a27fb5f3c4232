// Canvas 2D behaviour checked as a page sees it: each case draws on a
// fresh 100 x 50 canvas of its own (`canvas`, `ctx`) and its pixels are
// read back with getImageData, or it answers a value. The cases of a table
// run in one page in vorel-player, once drawing directly and once through
// the GL batch (--gl-batch), and every answer is compared on both roads.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorel::test {

// Colours the cases read back, 0xRRGGBBAA.
namespace case_colours {
constexpr uint32_t kBlack = 0x000000FFu;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0x00FF00FFu;
constexpr uint32_t kBlue = 0x0000FFFFu;
constexpr uint32_t kClear = 0x00000000u;
}  // namespace case_colours

// A pixel read back at (x, y) of the case's canvas: 0xRRGGBBAA.
struct CanvasProbe {
  int x = 0;
  int y = 0;
  uint32_t rgba = 0;
};

struct CanvasCase {
  const char* name;
  // Script run with `canvas` and `ctx` in scope. A case with probes ignores
  // what it returns; a case without answers the String() of its result.
  const char* script;
  std::vector<CanvasProbe> probes;
  std::string value;  // the expected answer of a case without probes
};

// Runs the cases in the player on both roads and adds a failure for each
// answer that differs (pixels within `tolerance` in every channel).
void expectCanvasCases(const std::vector<CanvasCase>& cases, int tolerance = 3);

}  // namespace vorel::test

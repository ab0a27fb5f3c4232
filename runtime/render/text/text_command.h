#pragma once
// One deferred fillText / strokeText: recorded by the 2D context, drawn and
// destroyed by the vector renderer's GL back end when it flushes.

#include <cstdint>
#include <string>

#include "runtime/render/text/font_hold.h"

namespace vorel {

enum TextAlign : int32_t { TEXT_ALIGN_LEFT = 0, TEXT_ALIGN_CENTER = 1, TEXT_ALIGN_RIGHT = 2 };

enum TextBaseline : int32_t {
  TEXT_BASELINE_ALPHABETIC = 0,
  TEXT_BASELINE_TOP = 1,
  TEXT_BASELINE_HANGING = 2,
  TEXT_BASELINE_MIDDLE = 3,
  TEXT_BASELINE_IDEOGRAPHIC = 4,
  TEXT_BASELINE_BOTTOM = 5,
};

struct TextCommand {
  FontHold font;        // held until the command is drawn, whatever the cache drops
  uint32_t colour = 0;  // 0x00RRGGBB; alpha reaches the screen through the paint
  float x = 0;
  float y = 0;
  std::string text;  // UTF-8
  bool stroke = false;
  float transform[6] = {1, 0, 0, 1, 0, 0};  // a, b, c, d, tx, ty
  int32_t textAlign = TEXT_ALIGN_LEFT;
  int32_t textBaseline = TEXT_BASELINE_ALPHABETIC;
  float scale = 1;  // the device scale the font was chosen for
};

}  // namespace vorel

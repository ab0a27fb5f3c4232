#include "rt2/render/text/text_draw.h"

#include "rt2/render/text/font_face.h"
#include "rt2/render/text/text_raster.h"

namespace vorel {

namespace {

unsigned gTextTexture = 0;

}  // namespace

void computeTextQuad(const TextCommand& command, const TextBitmap& bitmap, float corners[8]) {
  float scale = command.scale > 0 ? command.scale : 1.0f;
  const FontFace& face = command.font->face;
  float w = bitmap.width / scale;
  float h = bitmap.height / scale;
  float b = bitmap.baseline / scale;
  float a = face.ascent / scale;
  float d = face.descent / scale;

  float left = command.x;
  if (command.textAlign == TEXT_ALIGN_RIGHT) {
    left = command.x - w;
  } else if (command.textAlign == TEXT_ALIGN_CENTER) {
    left = command.x - w / 2;
  }
  float top = command.y - b;
  switch (command.textBaseline) {
    case TEXT_BASELINE_TOP:
    case TEXT_BASELINE_HANGING:
      top = command.y - b + a;
      break;
    case TEXT_BASELINE_MIDDLE:
      top = command.y - b + (a - d) / 2;
      break;
    case TEXT_BASELINE_IDEOGRAPHIC:
    case TEXT_BASELINE_BOTTOM:
      top = command.y - b - d;
      break;
    default:
      break;
  }
  const float points[8] = {left, top + h, left, top, left + w, top + h, left + w, top};
  const float* m = command.transform;
  for (int i = 0; i < 4; ++i) {
    float x = points[i * 2];
    float y = points[i * 2 + 1];
    corners[i * 2] = m[0] * x + m[2] * y + m[4];
    corners[i * 2 + 1] = m[1] * x + m[3] * y + m[5];
  }
}

void drawTextCommand(const TextCommand& command) {
  if (!command.font) return;
  rasterizeText(command.font->face, command.text, command.colour, command.stroke, sharedTextBitmap());
}

bool releaseTextTexture() {
  if (gTextTexture == 0) return false;
  gTextTexture = 0;
  sharedTextBitmap().free();
  return true;
}

}  // namespace vorel

#include "rt2/render/text/text_draw.h"

#include <GLES2/gl2.h>

#include "rt2/render/gl/gl_state_shadow.h"
#include "rt2/render/text/font_face.h"
#include "rt2/render/text/text_raster.h"

namespace vorel {

namespace {

// The one text texture of the process (0 = none) and its quad: x, y, u, v
// per corner (left bottom, left top, right bottom, right top).
GLuint gTextTexture = 0;
float gTextQuad[16] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0};
const uint16_t kTextQuadIndices[6] = {2, 1, 0, 1, 2, 3};

void ensureTextTexture() {
  if (gTextTexture == 0) {
    gTextTexture = gl::genTexture();
    gl::bindTexture(GL_TEXTURE_2D, gTextTexture);
    gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  gl::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl::bindTexture(GL_TEXTURE_2D, gTextTexture);
}

void drawTextQuad(const TextCommand& command) {
  const TextBitmap& bitmap = sharedTextBitmap();
  if (bitmap.width <= 0 || bitmap.height <= 0) return;
  gl::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, bitmap.width, bitmap.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, bitmap.pixels);
  float corners[8];
  computeTextQuad(command, bitmap, corners);
  for (int i = 0; i < 4; ++i) {
    gTextQuad[i * 4] = corners[i * 2];
    gTextQuad[i * 4 + 1] = corners[i * 2 + 1];
  }
  gl::vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), gTextQuad);
  gl::vertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), gTextQuad + 2);
  gl::bindTexture(GL_TEXTURE_2D, gTextTexture);
  gl::drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kTextQuadIndices);
}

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
  ensureTextTexture();
  rasterizeText(command.font->face, command.text, command.colour, command.stroke, sharedTextBitmap());
  drawTextQuad(command);
}

bool releaseTextTexture() {
  if (gTextTexture == 0) return false;
  gl::deleteTexture(gTextTexture);
  gTextTexture = 0;
  sharedTextBitmap().free();
  return true;
}

}  // namespace vorel

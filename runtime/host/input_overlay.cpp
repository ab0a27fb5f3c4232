/*
 * Paints the edit box and the keyboard bar into images on the CPU and shows them as textured
 * quads. InputOverlay::draw() repaints and uploads an image when the editor's revision or the
 * scale has changed, and otherwise reuses the texture. Layout is kept in points and multiplied by
 * the scale when pixels are needed. The textures belong to the GL context last passed to draw(),
 * which the destructor makes current to delete them.
 */
#include "runtime/host/input_overlay.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "runtime/host/system_font.h"
#include "runtime/host/input_box.h"
#include "runtime/host/keyboard_bar.h"
#include "runtime/render/gl/gl_context.h"

namespace vorel {

namespace {

// The largest overlay image side; a box beyond it is not drawn.
constexpr int kMaxSide = 4096;

// Rounds up so that a partial pixel at the edge is kept: 100.5 points at scale 1.5 is 150.75,
// which gives 151.
int pixels(float points, float scale) { return static_cast<int>(std::ceil(points * scale)); }

// Moves RRGGBB up and adds full alpha at the low end: 0x3C3C3C becomes 0x3C3C3CFF.
uint32_t opaque(uint32_t rgb) { return (rgb << 8) | 0xFFu; }

void drawCaret(OverlayImage& image, float x, float y, float height, float scale, uint32_t rgb) {
  // About one point wide but at least one pixel: a scale of 0.4 would round to 0 and hide the
  // caret.
  fillOverlayRect(image, x, y, std::max(1.0f, std::round(scale)), height, opaque(rgb));
}

void drawSingleLine(const InputEditDelegate& box, float scale, OverlayImage& image) {
  const auto& single = static_cast<const SingleLineEdit&>(box);
  size_t caret = 0;
  // The caret comes back as a byte position in the returned string, so it must be used with that
  // string and not with the stored text.
  std::string text = single.shownText(&caret);
  FontStore& fonts = box.fonts();
  const float size = box.textSize() * scale;
  const float lineH = systemFontLineHeight(fonts, size);
  const float caretX = systemFontTextWidth(fonts, std::string_view(text).substr(0, caret), size);
  const float x = single.textOriginX(size, box.frame().width * scale, 2 * scale);
  // Centred vertically: a 40 pixel line in a 60 pixel image starts at 10. A line taller than the
  // image gets a negative start.
  float y = (static_cast<float>(image.height) - lineH) / 2;
  drawSystemFontLine(fonts, image, x, y, text, size, box.textColor());
  if (box.isFirstResponder()) drawCaret(image, x + caretX, y, lineH, scale, box.textColor());
}

void drawMultiLine(const InputEditDelegate& box, float scale, OverlayImage& image) {
  const auto& multi = static_cast<const MultiLineEdit&>(box);
  const std::string text = box.edit().displayText();
  const size_t caret = box.edit().displayCaret();
  FontStore& fonts = box.fonts();
  const float size = box.textSize() * scale;
  const float lineH = systemFontLineHeight(fonts, size);
  const float advance = multi.lineAdvance() * scale;
  const float width = box.frame().width;
  // Wrapped in points with the unscaled font size, then drawn at pixel size, so the line breaks do
  // not depend on the scale.
  const auto lines = wrapSystemFontText(fonts, text, box.textSize(), width);
  // Wrapping just the text before the caret finds the caret: the last line's index is its row and
  // that line's width is its x. If two lines come back, the caret sits on row 1 at the end of the
  // second.
  const auto before = wrapSystemFontText(fonts, std::string_view(text).substr(0, caret), box.textSize(), width);
  // Scrolling down moves the first line above the image's top.
  const float top = -box.scrollY() * scale;
  for (size_t i = 0; i < lines.size(); ++i)
    drawSystemFontLine(fonts, image, 0, top + static_cast<float>(i) * advance, lines[i], size, box.textColor());
  if (box.isFirstResponder() && !before.empty()) {
    size_t line = before.size() - 1;
    float x = systemFontTextWidth(fonts, before.back(), size);
    drawCaret(image, x, top + static_cast<float>(line) * advance, lineH, scale, box.textColor());
  }
}

}  // namespace

void drawEditBox(const InputEditDelegate& box, float scale, OverlayImage& image) {
  int w = std::min(pixels(box.frame().width, scale), kMaxSide);
  int h = std::min(pixels(box.frame().height, scale), kMaxSide);
  // Resized before the size check, so an empty box leaves an empty image and no earlier pixels.
  image.resize(w, h);
  if (w <= 0 || h <= 0) return;
  // The box's background is clear: the game's own drawing of the element
  // shows through.
  if (box.multiLine()) {
    drawMultiLine(box, scale, image);
  } else {
    drawSingleLine(box, scale, image);
  }
}

void drawKeyboardBar(KeyboardBar& bar, float scale, OverlayImage& image) {
  const EditRect& frame = bar.frame();
  int w = std::min(pixels(frame.width, scale), kMaxSide);
  int h = std::min(pixels(frame.height, scale), kMaxSide);
  image.resize(w, h);
  if (w <= 0 || h <= 0) return;
  image.fill(bar.background());
  // A one-point grey border.
  const uint32_t border = 0xA5A5A5FFu;
  // The strips lie inside the image, over the background. At scale 2 they are 2 pixels thick, so
  // the right one starts at w - 2.
  const float b = std::max(1.0f, std::round(scale));
  fillOverlayRect(image, 0, 0, static_cast<float>(w), b, border);
  fillOverlayRect(image, 0, static_cast<float>(h) - b, static_cast<float>(w), b, border);
  fillOverlayRect(image, 0, 0, b, static_cast<float>(h), border);
  fillOverlayRect(image, static_cast<float>(w) - b, 0, b, static_cast<float>(h), border);

  FontStore& fonts = bar.fonts();
  const float size = bar.fontSize() * scale;
  const float lineH = systemFontLineHeight(fonts, size);
  KeyboardBar::Editor& editor = bar.multiline() ? bar.textView() : bar.textField();
  const EditRect& area = editor.frame;
  const std::string text = editor.edit.displayText();
  const size_t caret = editor.edit.displayCaret();
  if (bar.multiline()) {
    const auto lines = wrapSystemFontText(fonts, text, bar.fontSize(), area.width);
    const auto before = wrapSystemFontText(fonts, std::string_view(text).substr(0, caret), bar.fontSize(), area.width);
    // The editor's frame is relative to the bar, as the image is, so the bar's own position plays
    // no part here.
    const float top = (area.y - editor.scrollY) * scale;
    for (size_t i = 0; i < lines.size(); ++i) {
      float y = top + static_cast<float>(i) * lineH;
      if (y + lineH < area.y * scale || y > (area.y + area.height) * scale) continue;
      drawSystemFontLine(fonts, image, area.x * scale, y, lines[i], size, 0x000000);
    }
    if (editor.isFirstResponder() && !before.empty()) {
      float x = area.x * scale + systemFontTextWidth(fonts, before.back(), size);
      drawCaret(image, x, top + static_cast<float>(before.size() - 1) * lineH, lineH, scale, 0x000000);
    }
  } else {
    float y = area.y * scale;
    drawSystemFontLine(fonts, image, area.x * scale, y, text, size, 0x000000);
    if (editor.isFirstResponder()) {
      float x = area.x * scale + systemFontTextWidth(fonts, std::string_view(text).substr(0, caret), size);
      drawCaret(image, x, y, lineH, scale, 0x000000);
    }
  }
  if (bar.sendButtonAdded() && bar.multiline()) {
    EditRect button = bar.sendButtonFrame();
    // Painted after the text, so it covers a line that reaches under the button. It stops one
    // border width short of the top, right and bottom to leave the border visible.
    fillOverlayRect(image, button.x * scale, b, button.width * scale - b, static_cast<float>(h) - 2 * b, 0xFFFFFFFFu);
    // The separator at the button's left edge.
    fillOverlayRect(image, button.x * scale, 5 * scale, b, (button.height - 10) * scale, 0xC2C2C2FFu);
    const float titleSize = 14 * scale;
    float titleW = systemFontTextWidth(fonts, bar.sendTitle(), titleSize);
    float titleH = systemFontLineHeight(fonts, titleSize);
    // Centred in the button: at scale 2 a 60 point button is 120 pixels, so a 40 pixel title
    // starts 40 pixels in.
    drawSystemFontLine(fonts, image, button.x * scale + (button.width * scale - titleW) / 2,
                       (button.height * scale - titleH) / 2, bar.sendTitle(), titleSize, 0x3C3C3C);
  }
}

InputOverlay::~InputOverlay() {
  // Without a texture there is nothing to free and the context is not touched.
  if (context_ && (boxTexture_ || barTexture_)) {
    // The teardown that destroys the overlay goes on with the context it
    // had current.
    GLContext* previous = GLContext::current();
    context_->makeCurrent();
    renderer_.deleteTexture(&boxTexture_);
    renderer_.deleteTexture(&barTexture_);
    renderer_.freeResources();
    if (previous && previous != context_) previous->makeCurrent();
  }
}

void InputOverlay::draw(GLContext* context, const InputEditDelegate* box, KeyboardBar* bar, float scale,
                        float offsetY) {
  if (!context) return;
  // Remembered for the destructor, so the context has to outlive this overlay once something has
  // been uploaded.
  context_ = context;
  // Written as a negation so that NaN is caught along with zero and negative values.
  if (!(scale > 0)) scale = 1;
  std::vector<OverlayRenderer::Quad> quads;
  if (box) {
    // The box's address is part of the test because two boxes can have the same revision number. A
    // texture of 0 forces the first upload.
    if (box != boxDrawn_ || box->revision() != boxRevision_ || scale != boxScale_ || !boxTexture_) {
      OverlayImage image;
      drawEditBox(*box, scale, image);
      renderer_.upload(context, image, &boxTexture_);
      boxDrawn_ = box;
      boxRevision_ = box->revision();
      boxScale_ = scale;
    }
    const EditRect& f = box->frame();
    // The place is taken from the frame each time, so moving the game needs no new image. At scale
    // 2, a box at y 400 with an offset of 100 is drawn at pixel 600.
    quads.push_back({boxTexture_, f.x * scale, (f.y - offsetY) * scale, std::ceil(f.width * scale),
                     std::ceil(f.height * scale)});
  }
  if (bar) {
    if (bar->revision() != barRevision_ || scale != barScale_ || !barTexture_) {
      OverlayImage image;
      drawKeyboardBar(*bar, scale, image);
      renderer_.upload(context, image, &barTexture_);
      barRevision_ = bar->revision();
      barScale_ = scale;
    }
    const EditRect& f = bar->frame();
    // No offset: the bar's frame is already placed against the keyboard.
    quads.push_back({barTexture_, f.x * scale, f.y * scale, std::ceil(f.width * scale), std::ceil(f.height * scale)});
  }
  if (!quads.empty()) renderer_.draw(context, quads);
}

}  // namespace vorel

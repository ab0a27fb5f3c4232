#include "runtime/host/game_overlay_painter.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "runtime/render/gl/gl_context.h"
#include "runtime/core/view_metrics.h"
#include "runtime/host/system_font.h"

namespace vorel {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

// Blends a straight colour 0xRRGGBBAA at a coverage over a premultiplied
// pixel.
void blendPixel(OverlayImage& image, int x, int y, uint32_t rgba, double coverage) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height || coverage <= 0) return;
  double a = (rgba & 255) / 255.0 * std::min(coverage, 1.0);
  uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
  const double src[3] = {((rgba >> 24) & 255) * a, ((rgba >> 16) & 255) * a, ((rgba >> 8) & 255) * a};
  for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::lround(src[c] + p[c] * (1 - a)));
  p[3] = static_cast<uint8_t>(std::lround(a * 255 + p[3] * (1 - a)));
}

// A rounded rectangle in pixels, edges smoothed over one pixel.
void fillRounded(OverlayImage& image, double x, double y, double w, double h, double r, uint32_t rgba) {
  r = std::max(0.0, std::min({r, w / 2, h / 2}));
  const double cx = x + w / 2, cy = y + h / 2;
  const int x0 = std::max(0, static_cast<int>(std::floor(x))), x1 = std::min(image.width, static_cast<int>(std::ceil(x + w)));
  const int y0 = std::max(0, static_cast<int>(std::floor(y))), y1 = std::min(image.height, static_cast<int>(std::ceil(y + h)));
  for (int py = y0; py < y1; ++py) {
    for (int px = x0; px < x1; ++px) {
      double qx = std::abs(px + 0.5 - cx) - (w / 2 - r), qy = std::abs(py + 0.5 - cy) - (h / 2 - r);
      double d = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
      blendPixel(image, px, py, rgba, std::clamp(0.5 - d, 0.0, 1.0));
    }
  }
}

void fillCircle(OverlayImage& image, double cx, double cy, double radius, uint32_t rgba) {
  fillRounded(image, cx - radius, cy - radius, radius * 2, radius * 2, radius, rgba);
}

// Scales every premultiplied pixel: the whole image fades.
void fade(OverlayImage& image, double alpha) {
  if (alpha >= 1) return;
  for (uint8_t& v : image.pixels) v = static_cast<uint8_t>(std::lround(v * std::max(alpha, 0.0)));
}

// Lines wrapped within the width (pixels), each centred in it, from the top
// of the box down.
void drawCentredText(FontStore& fonts, OverlayImage& image, const std::string& text, double x, double y,
                     double width, double sizePx, uint32_t rgb) {
  const float lineHeight = systemFontLineHeight(fonts, static_cast<float>(sizePx));
  float top = static_cast<float>(y);
  // A little slack: the box was measured at the size in points, and the
  // font's hinting at the size in pixels may round a line a bit wider.
  const float wrapWidth = static_cast<float>(width + sizePx / 8);
  for (const std::string& line : wrapSystemFontText(fonts, text, static_cast<float>(sizePx), wrapWidth)) {
    if (top >= static_cast<float>(image.height)) break;  // below the picture: cut
    float lineWidth = systemFontTextWidth(fonts, line, static_cast<float>(sizePx));
    drawSystemFontLine(fonts, image, static_cast<float>(x + (width - lineWidth) / 2), top, line,
                       static_cast<float>(sizePx), rgb);
    top += lineHeight;
  }
}

void sizeFor(OverlayImage& image, UiRect frame, float scale) {
  image.resize(static_cast<int32_t>(std::ceil(frame.width * scale)), static_cast<int32_t>(std::ceil(frame.height * scale)));
}

// A stroke from (x0, y0) to (x1, y1) in pixels, `width` wide with round
// ends, edges smoothed over one pixel.
void strokeSegment(OverlayImage& image, double x0, double y0, double x1, double y1, double width, uint32_t rgba) {
  const double r = width / 2;
  const int left = std::max(0, static_cast<int>(std::floor(std::min(x0, x1) - r - 1)));
  const int right = std::min(image.width, static_cast<int>(std::ceil(std::max(x0, x1) + r + 1)));
  const int top = std::max(0, static_cast<int>(std::floor(std::min(y0, y1) - r - 1)));
  const int bottom = std::min(image.height, static_cast<int>(std::ceil(std::max(y0, y1) + r + 1)));
  const double dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
  for (int py = top; py < bottom; ++py) {
    for (int px = left; px < right; ++px) {
      const double qx = px + 0.5 - x0, qy = py + 0.5 - y0;
      const double t = length2 > 0 ? std::clamp((qx * dx + qy * dy) / length2, 0.0, 1.0) : 0;
      const double d = std::hypot(qx - t * dx, qy - t * dy) - r;
      blendPixel(image, px, py, rgba, std::clamp(0.5 - d, 0.0, 1.0));
    }
  }
}

// Eight dots round the centre, the brightest at `lead` (0..7), the others
// fainter the further behind it.
void drawSpinner(OverlayImage& image, double cx, double cy, double side, int lead) {
  for (int i = 0; i < 8; ++i) {
    double angle = -M_PI / 2 + i * M_PI / 4;
    int age = (lead - i + 8) % 8;
    uint32_t alpha = static_cast<uint32_t>(255 - age * 28);
    fillCircle(image, cx + std::cos(angle) * side * 0.32, cy + std::sin(angle) * side * 0.32, side * 0.07,
               0xFFFFFF00u | alpha);
  }
}

// A toast's icon in the square `side` pixels wide at (x, y), `seconds`
// after the toast appeared (the loading icon turns once in 0.8 s).
void drawToastIcon(OverlayImage& image, GameToast::Icon icon, double x, double y, double side, double seconds) {
  const double u = side / 40;
  const double stroke = 4 * u;
  switch (icon) {
    case GameToast::Icon::Success:
      // A tick: a short stroke down to the right, a long one up to the right.
      strokeSegment(image, x + 7 * u, y + 21 * u, x + 16 * u, y + 30 * u, stroke, 0xFFFFFFFF);
      strokeSegment(image, x + 16 * u, y + 30 * u, x + 33 * u, y + 10 * u, stroke, 0xFFFFFFFF);
      break;
    case GameToast::Icon::Error: {
      // A cross in a ring.
      const double c = side / 2;
      fillCircle(image, x + c, y + c, 18 * u, 0xFFFFFFFF);
      fillCircle(image, x + c, y + c, 15 * u, 0x000000FF);
      strokeSegment(image, x + 13 * u, y + 13 * u, x + 27 * u, y + 27 * u, stroke, 0xFFFFFFFF);
      strokeSegment(image, x + 27 * u, y + 13 * u, x + 13 * u, y + 27 * u, stroke, 0xFFFFFFFF);
      break;
    }
    case GameToast::Icon::Loading:
      drawSpinner(image, x + side / 2, y + side / 2, side, static_cast<int>(std::fmod(std::max(seconds, 0.0), 0.8) * 10));
      break;
    case GameToast::Icon::None:
      break;
  }
}

UiRect unite(UiRect a, UiRect b) {
  if (a.width <= 0 || a.height <= 0) return b;
  if (b.width <= 0 || b.height <= 0) return a;
  double x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return {x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

}  // namespace

void rasteriseToast(FontStore& fonts, const GameToast& toast, double alpha, double seconds, float scale, OverlayImage& image) {
  const UiToastLayout& l = toast.layout;
  sizeFor(image, l.box, scale);
  fillRounded(image, 0, 0, l.box.width * scale, l.box.height * scale, 5 * scale, 0x000000FF);
  if (l.icon.width > 0) drawToastIcon(image, toast.icon, l.icon.x * scale, l.icon.y * scale, l.icon.width * scale, seconds);
  drawCentredText(fonts, image, toast.text, l.label.x * scale, l.label.y * scale, l.label.width * scale,
                  UiToastLayout::kFontSize * scale, kWhite);
  fade(image, alpha);
}

void rasteriseFloatingButton(const GameFloatingButton& button, double side, float scale, OverlayImage& image) {
  sizeFor(image, {0, 0, side, side}, scale);
  const double c = side * scale / 2, unit = side * scale / 60;
  fillCircle(image, c, c, 27 * unit, 0xFF8800FF);
  fillCircle(image, c, c, 18 * unit, 0xFFFFFFFF);
  fillCircle(image, c, c, 14 * unit, 0xFF8800FF);
  fillCircle(image, c, c, 5 * unit, 0xFFFFFFFF);
  fade(image, button.alpha);
}

void rasteriseHud(FontStore& fonts, const OverlayPanel& panel, double seconds, float scale, OverlayImage& image, UiRect* frame) {
  const UiRect back{panel.backFrame.x, panel.backFrame.y, panel.backFrame.width, panel.backFrame.height};
  const UiRect ring{panel.imageFrame.x, panel.imageFrame.y, panel.imageFrame.width, panel.imageFrame.height};
  const double backAlpha = std::clamp(panel.backAlpha, 0.0, 1.0);
  if (!panel.labelHidden) {
    // A message: the label lies in the panel and fades with it.
    *frame = back;
    sizeFor(image, *frame, scale);
    fillRounded(image, 0, 0, back.width * scale, back.height * scale, 3 * scale, 0x000000B3);
    // Written at the size the label was laid out at (as a toast's,
    // layoutToast): larger, the text wraps below the panel and is cut.
    drawCentredText(fonts, image, panel.message, panel.labelFrame.x * scale, panel.labelFrame.y * scale,
                    panel.labelFrame.width * scale, UiToastLayout::kFontSize * scale, kWhite);
    fade(image, backAlpha);
    return;
  }
  *frame = unite(backAlpha > 0 ? back : UiRect{}, panel.imageHidden ? UiRect{} : ring);
  sizeFor(image, *frame, scale);
  if (backAlpha > 0) {
    uint32_t alpha = static_cast<uint32_t>(std::lround(backAlpha * 0.7 * 255));
    fillRounded(image, (back.x - frame->x) * scale, (back.y - frame->y) * scale, back.width * scale,
                back.height * scale, 3 * scale, alpha);
  }
  if (!panel.imageHidden) {
    // Eight dots, the brightest turning once per animation cycle.
    const double side = std::min(ring.width, ring.height) * scale;
    const double cx = (ring.x - frame->x) * scale + ring.width * scale / 2;
    const double cy = (ring.y - frame->y) * scale + ring.height * scale / 2;
    const double cycle = panel.animationDuration > 0 ? panel.animationDuration : 0.6;
    const int lead = panel.animating ? static_cast<int>(std::fmod(seconds, cycle) / cycle * 8) : 0;
    drawSpinner(image, cx, cy, side, lead);
  }
}

void rasteriseProgress(FontStore& fonts, const GameProgress& progress, UiSize view, float scale, OverlayImage& image, UiRect* frame) {
  *frame = {0, view.height - 50, view.width, 50};
  sizeFor(image, *frame, scale);
  fillRounded(image, 0, 0, frame->width * scale, frame->height * scale, 0, 0x00000099);
  drawSystemFontLine(fonts, image, 10 * scale, 6 * scale, progress.text, 13 * scale, kWhite);
  const double barWidth = (view.width - 20) * scale;
  // A faint track and the done part in full white: the bright part is what
  // has been installed, growing from the left.
  fillRounded(image, 10 * scale, 32 * scale, barWidth, 6 * scale, 3 * scale, 0xFFFFFF40);
  double filled = barWidth * std::clamp(progress.fraction, 0.0, 1.0);
  if (filled > 0) fillRounded(image, 10 * scale, 32 * scale, filled, 6 * scale, 3 * scale, 0xFFFFFFFF);
}

void rasteriseStopCover(FontStore& fonts, const GameStopCover& cover, UiSize view, float scale, OverlayImage& image) {
  sizeFor(image, {0, 0, view.width, view.height}, scale);
  image.fill(0x00000033);
  const double cardX = (view.width - 300) / 2, cardY = (view.height - 300) / 2;
  fillRounded(image, cardX * scale, cardY * scale, 300 * scale, 300 * scale, 8 * scale, 0xFFFFFFFF);
  drawCentredText(fonts, image, cover.title, cardX * scale, (cardY + 15) * scale, 300 * scale, 18 * scale, kBlack);
  drawCentredText(fonts, image, cover.text, (cardX + 25) * scale, (cardY + 100) * scale, 250 * scale, 16 * scale, 0xFF0000);
}

GameOverlayPainter::~GameOverlayPainter() {
  if (!context_) return;
  context_->makeCurrent();
  for (Layer* layer : {&dim_, &progress_, &hud_, &button_, &stop_}) renderer_.deleteTexture(&layer->texture);
  for (Layer& layer : toasts_) renderer_.deleteTexture(&layer.texture);
  renderer_.freeResources();
}

void GameOverlayPainter::place(Layer& layer, const OverlayImage* image, std::vector<OverlayRenderer::Quad>* quads,
                               float scale) {
  if (image) {
    // Nothing to draw this time (a panel faded to nothing, say): the
    // layer's old picture must not stand in for it.
    if (image->width <= 0 || image->height <= 0) {
      renderer_.deleteTexture(&layer.texture);
      return;
    }
    renderer_.upload(context_, *image, &layer.texture);
  }
  if (!layer.texture) return;
  quads->push_back({layer.texture, static_cast<float>(layer.frame.x * scale), static_cast<float>(layer.frame.y * scale),
                    static_cast<float>(layer.frame.width * scale), static_cast<float>(layer.frame.height * scale)});
}

void GameOverlayPainter::draw(GLContext* context) {
  if (!context || !overlays_.anythingShown()) return;
  const UiSize view = overlays_.viewSize();
  const float scale = view.width > 0 ? static_cast<float>(context->viewMetrics().getPixelWidth() / view.width) : 0;
  if (scale <= 0) return;
  context_ = context;
  const double now = overlays_.now();
  const uint64_t revision = overlays_.revision();
  std::vector<OverlayRenderer::Quad> quads;
  OverlayImage image;
  auto stale = [&](Layer& layer) { return layer.revision != revision || layer.scale != scale || !layer.texture; };
  auto mark = [&](Layer& layer) {
    layer.revision = revision;
    layer.scale = scale;
  };

  if (overlays_.progress().visible) {
    bool redraw = stale(progress_);
    if (redraw) rasteriseProgress(fonts_, overlays_.progress(), view, scale, image, &progress_.frame), mark(progress_);
    place(progress_, redraw ? &image : nullptr, &quads, scale);
  }
  if (const OverlayPanel* panel = overlays_.hud()) {
    // The ring turns: redrawn each frame while it animates.
    bool redraw = stale(hud_) || (panel->animating && !panel->imageHidden);
    if (redraw) rasteriseHud(fonts_, *panel, now, scale, image, &hud_.frame), mark(hud_);
    place(hud_, redraw ? &image : nullptr, &quads, scale);
  }
  if (const GameFloatingButton& button = overlays_.floatingButton(); button.visible) {
    // The picture is drawn again when the button changed; where it stands
    // is read each frame, so the player sees it move.
    const UiRect picture = button.pictureFrame(overlays_.floatingButtonFrame(), view);
    bool redraw = stale(button_) || button_.frame.width != picture.width;
    if (redraw) rasteriseFloatingButton(button, picture.width, scale, image), mark(button_);
    button_.frame = picture;
    place(button_, redraw ? &image : nullptr, &quads, scale);
  }
  if (overlays_.stopCover().visible) {
    bool redraw = stale(stop_);
    if (redraw) {
      rasteriseStopCover(fonts_, overlays_.stopCover(), view, scale, image);
      stop_.frame = {0, 0, view.width, view.height};
      mark(stop_);
    }
    place(stop_, redraw ? &image : nullptr, &quads, scale);
  }
  // The dimming lies over the game and its items; toasts show above it.
  // Its one pixel is made again when its strength changes (a fade).
  if (const double level = overlays_.dimLevel(); level > 0) {
    const uint32_t alpha = static_cast<uint32_t>(std::lround(0x66 * std::min(level, 1.0)));
    dim_.frame = {0, 0, view.width, view.height};
    if (!dim_.texture || dimAlpha_ != alpha) {
      image.resize(1, 1);
      image.fill(alpha);
      dimAlpha_ = alpha;
      place(dim_, &image, &quads, scale);
    } else {
      place(dim_, nullptr, &quads, scale);
    }
  }
  // Toasts fade: redrawn every frame while they show.
  const std::vector<GameToast>& toasts = overlays_.toasts();
  if (toasts_.size() < toasts.size()) toasts_.resize(toasts.size());
  for (size_t i = 0; i < toasts.size(); ++i) {
    rasteriseToast(fonts_, toasts[i], toasts[i].alphaAt(now), now - toasts[i].shownAt, scale, image);
    toasts_[i].frame = toasts[i].layout.box;
    place(toasts_[i], &image, &quads, scale);
  }
  renderer_.draw(context, quads);
}

}  // namespace vorel

// OpenGLRenderer: text fields and vector graphics painted with the text
// canvas into textures of their own.

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/render/displaylist/display_list.h"
#include "runtime/render/displaylist/display_list_host.h"
#include "runtime/render/canvas2d/canvas_rendering_context_2d.h"
#include "runtime/render/displaylist/display_graphics.h"
#include "runtime/render/displaylist/display_text_field.h"
#include "runtime/render/displaylist/renderer/gl_render_buffer.h"
#include "runtime/render/displaylist/renderer/opengl_renderer.h"
#include "runtime/render/webgl/webgl_objects.h"

namespace vorel {

namespace {

// Appends a float's bits unchanged, so that floats and packed colours can share one array of
// 32-bit words.
void pushFloat(std::vector<uint32_t>& words, float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  words.push_back(w);
}

// The canvas copies into the texture already held, or makes one.
void copyInto(CanvasRenderingContext2D* canvas, std::unique_ptr<RenderResource>& slot) {
  WebGLTexture* held = textureOfResource(slot.get());
  WebGLTexture* texture = canvas->copyToTextureObject(held);
  // If the canvas reused the held texture, the slot is already right. Otherwise the new resource
  // takes its own reference first, and then the one that came with the copy is released; the other
  // order could free the texture in between.
  if (texture && texture != held) {
    slot = std::make_unique<DisplayGLTexture>(texture);
    texture->release();  // the resource holds it now
  }
}

// The same for a slot with shared ownership: a replaced resource lives on while another owner
// still holds it.
void copyInto(CanvasRenderingContext2D* canvas, std::shared_ptr<RenderResource>& slot) {
  WebGLTexture* held = textureOfResource(slot.get());
  WebGLTexture* texture = canvas->copyToTextureObject(held);
  if (texture && texture != held) {
    slot = std::make_shared<DisplayGLTexture>(texture);
    texture->release();
  }
}

}  // namespace

// Traces and paints paths on the shared text canvas, in order, so later paths cover earlier ones.
// A path is a flat float array, a code followed by its coordinates: 3 entries for a move or line,
// 5 for a quadratic curve, 7 for a cubic one. The caller must have set the canvas's size and
// transform.
void OpenGLRenderer::drawGraphicsCommands(const std::vector<std::unique_ptr<GraphicsPath>>& paths) {
  CanvasRenderingContext2D* canvas = getContext();
  if (!canvas) return;
  for (const auto& path : paths) {
    canvas->beginPath();
    const std::vector<float>& d = path->data;
    size_t i = 0;
    while (i < d.size()) {
      const float code = d[i];
      // The test on i makes sure the last coordinate exists: at i = 0 a move needs at least 3
      // entries.
      if (code == static_cast<float>(kDisplayPathMoveTo) && i + 2 < d.size()) {
        canvas->moveTo(d[i + 1], d[i + 2]);
        i += 3;
      } else if (code == static_cast<float>(kDisplayPathLineTo) && i + 2 < d.size()) {
        canvas->lineTo(d[i + 1], d[i + 2]);
        i += 3;
      } else if (code == static_cast<float>(kDisplayPathQuadTo) && i + 4 < d.size()) {
        canvas->quadraticCurveTo(d[i + 1], d[i + 2], d[i + 3], d[i + 4]);
        i += 5;
      } else if (code == static_cast<float>(kDisplayPathCubicTo) && i + 6 < d.size()) {
        canvas->bezierCurveTo(d[i + 1], d[i + 2], d[i + 3], d[i + 4], d[i + 5], d[i + 6]);
        i += 7;
      } else {
        // The path ends here: an unknown code (or one cut short) has no
        // length to step over.
        logMessage(LOG_ERROR, "%s graphic PathCommand error", "updatePath");
        break;
      }
    }
    // A path that broke off is still painted with the part traced so far.
    switch (path->type) {
      case GraphicsPath::kFill:
        canvas->nativeSetFillStyle(static_cast<const FillPath&>(*path).colour);
        canvas->fill();
        break;
      case GraphicsPath::kStroke: {
        const auto& stroke = static_cast<const StrokePath&>(*path);
        canvas->nativeSetStrokeStyle(stroke.colour);
        canvas->nativeSetLineWidth(static_cast<float>(stroke.thickness));
        canvas->stroke();
        break;
      }
      case GraphicsPath::kGradientFill: {
        const auto& gradient = static_cast<const GradientFillPath&>(*path);
        // The matrix needs six values. Leaving before save() keeps save and restore paired.
        if (gradient.gradient.size() < 6) break;
        canvas->save();
        // The path is already traced, and a canvas fixes its points when they are added, so this
        // matrix moves the gradient and not the shape.
        canvas->transform(gradient.matrixValue(0), gradient.matrixValue(1), gradient.matrixValue(2),
                          gradient.matrixValue(3), gradient.matrixValue(4), gradient.matrixValue(5));
        // Gradient space: from (-1, 0) to (1, 0) for linear; circles of
        // radius 0 and 1 at the origin for radial.
        std::vector<uint32_t> words;
        int32_t kind = gradient.gradientType == 0 ? 0 : 1;
        if (kind == 0) {
          for (float f : {-1.0f, 0.0f, 1.0f, 0.0f}) pushFloat(words, f);
        } else {
          for (float f : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}) pushFloat(words, f);
        }
        // A stop adds two words, its ratio as float bits and its colour. A linear gradient with
        // two stops is thus 4 + 4 words, 32 bytes.
        for (int32_t s = 0; s < gradient.stopCount(); ++s) {
          pushFloat(words, gradient.stopRatio(s));
          words.push_back(gradient.stopColour(s));
        }
        canvas->nativeSetFillStyle(kind, reinterpret_cast<const uint8_t*>(words.data()), words.size() * 4);
        canvas->fill();
        canvas->restore();
        break;
      }
      default:
        logMessage(LOG_WARNING, "No graphic Path type=%d", path->type);
        break;
    }
  }
}

// Paints a text field into its texture and returns 1 if it holds one afterwards. The early exits
// return 0 and leave dirty as it was.
int32_t OpenGLRenderer::renderTextFieldTexture(DisplayTextField* field) {
  if (field->placedRuns().empty() && field->decorationPaths().empty()) return 0;
  const float w = field->drawRight - field->drawLeft;
  const float h = field->drawBottom - field->drawTop;
  // Written as a negation so that NaN sizes are turned away too.
  if (!(w > 0) || !(h > 0)) return 0;
  CanvasRenderingContext2D* canvas = getContext();
  if (!canvas) return 0;
  float sx = displayList->stageScaleX(), sy = displayList->stageScaleY();
  if (!(sx > 0)) sx = 1;
  if (!(sy > 0)) sy = 1;
  const auto limit = static_cast<float>(canvas->getMaxTextureSize());
  // Lowers the scale until the side fits the largest texture: width 1000 at scale 3 with a limit
  // of 2048 gives 3 * 2048 / 3000 = 2.048. The axes are limited separately, so one may end up
  // coarser than the other.
  if (limit > 0 && w * sx > limit) sx *= limit / (w * sx);
  if (limit > 0 && h * sy > limit) sy *= limit / (h * sy);
  canvas->resize(static_cast<int32_t>(w * sx), static_cast<int32_t>(h * sy));
  // Moves the drawing area's top left corner to the texture's origin: drawLeft = -4 at scale 2
  // shifts by +8.
  canvas->setTransform(sx, 0, 0, sy, -sx * field->drawLeft, -sy * field->drawTop);
  if (!field->decorationPaths().empty()) drawGraphicsCommands(field->decorationPaths());
  const DisplayTextStyle& fallback = field->defaultStyle();
  for (const DisplayPlacedRun& run : field->placedRuns()) {
    // A run without a style uses the field's default. Within a style, single values fall back too:
    // an empty family, a negative size, bold or italic, and a colour of 0 mean not set.
    const DisplayTextStyle& style = run.fragment.style ? *run.fragment.style : fallback;
    const std::string& family = style.fontFamily.empty() ? fallback.fontFamily : style.fontFamily;
    canvas->nativeSetFontPath(mapCustomFont(field->host().list.get(), family));
    float size = style.size < 0 ? fallback.size : style.size;
    bool bold = (style.bold < 0 ? fallback.bold : style.bold) > 0;
    bool italic = (style.italic < 0 ? fallback.italic : style.italic) > 0;
    canvas->nativeSetFontInfo(size, bold, italic);
    if (style.stroke > 0) {
      canvas->nativeSetStrokeStyle(style.strokeColour ? style.strokeColour : fallback.strokeColour);
      // A stroke lies centred on the outline and the fill painted next covers its inner half, so
      // the width is doubled to leave style.stroke visible outside.
      canvas->nativeSetLineWidth(style.stroke * 2);
      canvas->strokeText(run.fragment.text, run.x, run.y);
    }
    canvas->nativeSetFillStyle(style.textColour ? style.textColour : fallback.textColour);
    canvas->fillText(run.fragment.text, run.x, run.y);
  }
  copyInto(canvas, field->texture);
  canvas->setTransform(sx, 0, 0, sy, 0, 0);
  field->dirty = 0;
  return textureOfResource(field->texture.get()) ? 1 : 0;
}

// Paints vector graphics into their cached texture and returns 1 if there is one. With empty
// bounds or no paths, changed is cleared as well, since there is nothing to paint; without a
// canvas it stays set.
int32_t OpenGLRenderer::renderGraphicsTexture(DisplayGraphics* graphics) {
  const DisplayRect& b = graphics->contentBounds;
  if (!(b.width > 0) || !(b.height > 0) || graphics->paths().empty()) {
    graphics->changed = 0;
    return 0;
  }
  CanvasRenderingContext2D* canvas = getContext();
  if (!canvas) return 0;
  float sx = displayList->stageScaleX(), sy = displayList->stageScaleY();
  // An unusable stage scale, or one that makes a side smaller than a pixel, is replaced by 1 on
  // both axes.
  if (!(sx > 0) || !(sy > 0) || b.width * sx < 1 || b.height * sy < 1) sx = sy = 1;
  const float W = b.width * sx, H = b.height * sy;
  const float cw = std::ceil(W), ch = std::ceil(H);
  canvas->resize(static_cast<int32_t>(cw), static_cast<int32_t>(ch));
  // The texture has whole pixels, so the drawing is stretched slightly to fill it. Width 10.25 at
  // scale 2 gives W = 20.5 and cw = 21; the scale becomes 2 * 21 / 20.5, and 10.25 units cover
  // exactly 21 pixels.
  canvas->setTransform(sx * cw / W, 0, 0, sy * ch / H, 0, 0);
  canvas->translate(-b.x, -b.y);
  drawGraphicsCommands(graphics->paths());
  canvas->translate(b.x, b.y);
  copyInto(canvas, graphics->renderCache);
  graphics->changed = 0;
  return textureOfResource(graphics->renderCache.get()) ? 1 : 0;
}

}  // namespace vorel

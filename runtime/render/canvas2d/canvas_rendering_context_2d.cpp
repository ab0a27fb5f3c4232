// The 2D context: construction, frames, transforms, styles and paths.

#include "runtime/render/canvas2d/canvas_rendering_context_2d.h"

#include <GLES2/gl2.h>

#include <cmath>

#include "platform/foundation/log.h"
#include "runtime/core/canvas_element.h"
#include "runtime/core/view_metrics.h"
#include "runtime/render/canvas2d/canvas_2d_script_class.h"
#include "runtime/render/canvas2d/canvas_render_target.h"
#include "runtime/render/canvas2d/shared_2d_context.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/text/canvas_font.h"
#include "runtime/render/vector/vector_renderer.h"
#include "runtime/render/webgl/webgl_objects.h"

namespace vorel {

// Leaves vectorRenderer_ null when GL or the renderer cannot be had. beginFrame then returns
// false, which turns the drawing calls into no-ops.
CanvasRenderingContext2D::CanvasRenderingContext2D(NativeContext* context, CanvasElement* canvas)
    : CanvasRenderingContext(context, canvas, kCanvasContext2D) {
  renderTarget_ = std::make_unique<CanvasRenderTarget>(nativeContext, contextId);
  if (canvas) renderTarget_->resize(canvas->width, canvas->height);
  if (!renderTarget_->getGLContext()) {
    logMessage(LOG_ERROR, "Canvas 2D: no GL context; the canvas draws nothing");
    return;
  }
  gl_ = renderTarget_->calls();
  makeCurrent();
  Shared2dContext* shared = renderTarget_->getShared();
  vectorRenderer_ = VectorRenderer::create(gl_, 0, renderTarget_->framebuffer(), renderTarget_->stencilRenderbuffer(),
                                           shared ? shared->vectorPrograms() : nullptr);
  if (!vectorRenderer_) {
    logMessage(LOG_ERROR, "Canvas 2D: the vector renderer could not be made; the canvas draws nothing");
    return;
  }
  // A frame that outgrows 16-bit indices is drawn in parts, each into this
  // canvas even when another canvas was bound in between.
  vectorRenderer_->setFlushPreparer([this] {
    makeCurrent();
    renderTarget_->bind();
    gl_.enable(GL_BLEND);
    gl_.blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl_.disable(GL_STENCIL_TEST);
  });
}

// The GL context is made current first, as the members may delete GL objects. The render target
// goes last because it holds the reference to the shared context, whose fonts and programs the
// font and the renderer use.
CanvasRenderingContext2D::~CanvasRenderingContext2D() {
  GLContext* gl = renderTarget_ ? renderTarget_->getGLContext() : nullptr;
  if (gl) gl->makeCurrent();
  snapshot_.reset();
  font_.reset();
  vectorRenderer_.reset();
  batchContext = nullptr;
  renderTarget_.reset();
}

void CanvasRenderingContext2D::createJSObject(JSContextRef ctx) {
  canvas2DScriptClass.wrap(ctx, this);
}

int32_t CanvasRenderingContext2D::width() const {
  return renderTarget_->width();
}

int32_t CanvasRenderingContext2D::height() const {
  return renderTarget_->height();
}

// Also names this canvas as the shared context's current target. It does not attach the canvas's
// texture; that happens in renderPending.
void CanvasRenderingContext2D::makeCurrent() {
  GLContext* gl = renderTarget_->getGLContext();
  if (!gl) return;
  gl->makeCurrent();
  if (Shared2dContext* shared = renderTarget_->getShared()) shared->setCurrentTarget(renderTarget_.get());
}

// ---------------------------------------------------------------------------
// Frames

bool CanvasRenderingContext2D::allFinite(std::initializer_list<float> values) {
  for (float v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

CanvasRenderingContext2D::State CanvasRenderingContext2D::currentState() const {
  State state;
  std::copy(transform_, transform_ + 6, state.transform.begin());
  state.globalAlpha = globalAlpha;
  state.compositeOperation = compositeOperation;
  state.fill = fillPaint_;
  state.stroke = strokePaint_;
  state.lineWidth = lineWidth_;
  state.lineCap = lineCap_;
  state.lineJoin = lineJoin_;
  state.miterLimit = miterLimit_;
  state.imageSmoothing = imageSmoothing_;
  state.fillColor = fillColor;
  state.strokeColor = strokeColor;
  // Only the clips added since the last save(); those of outer levels sit in savedStates_.
  state.clips = clips_;
  return state;
}

void CanvasRenderingContext2D::applyPaint(const Paint& paint, bool fill) {
  if (!paint.gradient) {
    if (fill) {
      vectorRenderer_->setFillColor(paint.colour);
    } else {
      vectorRenderer_->setStrokeColor(paint.colour);
    }
  } else if (fill) {
    vectorRenderer_->setFillGradient(paint.kind, paint.bytes.data(), paint.bytes.size());
  } else {
    vectorRenderer_->setStrokeGradient(paint.kind, paint.bytes.data(), paint.bytes.size());
  }
}

// Hands a whole state to the renderer. Image smoothing is left out because the image draws read it
// from this context when they are recorded.
void CanvasRenderingContext2D::applyState(const State& state) {
  const std::array<float, 6>& t = state.transform;
  vectorRenderer_->setTransform(t[0], t[1], t[2], t[3], t[4], t[5]);
  vectorRenderer_->setGlobalAlpha(state.globalAlpha);
  vectorRenderer_->setCompositeOperation(state.compositeOperation);
  applyPaint(state.fill, true);
  applyPaint(state.stroke, false);
  vectorRenderer_->setStrokeWidth(state.lineWidth);
  vectorRenderer_->setLineCap(state.lineCap);
  vectorRenderer_->setLineJoin(state.lineJoin);
  vectorRenderer_->setMiterLimit(state.miterLimit);
  for (const auto& clip : state.clips) vectorRenderer_->clipTo(*clip);
}

// Opens a frame on the first call that needs one; further calls return at once. The renderer
// starts a frame with no memory of the last, so the state kept here is replayed into it.
bool CanvasRenderingContext2D::beginFrame() {
  if (!vectorRenderer_) return false;
  if (frameBegun_) return true;
  // Recording a clip may make or resize the clip target: with this canvas's
  // GL context current, not whichever context drew last.
  makeCurrent();
  vectorRenderer_->beginFrame(static_cast<float>(renderTarget_->width()), static_cast<float>(renderTarget_->height()));
  // The saved states first, each on its own level, so that restore() in
  // this frame brings back what save() kept in an earlier one.
  for (const State& saved : savedStates_) {
    // After two save() calls in earlier frames, the loop applies and saves both states. The
    // renderer's stack is then two deep, like savedStates_, and each restore() pops both together.
    applyState(saved);
    vectorRenderer_->save();
  }
  applyState(currentState());
  frameBegun_ = true;
  // Whatever this frame records will change the canvas, so the next getTexture has to copy again.
  snapshotValid_ = false;
  return true;
}

// Ends the open frame into the canvas's texture. The caller must have made the GL context current.
// A dirty target is bound without a frame too, so that its storage exists; force binds it in any
// case, for callers that go on to read or copy from the framebuffer.
void CanvasRenderingContext2D::renderPending(bool force) {
  if (!frameBegun_ && !renderTarget_->isDirty() && !force) return;
  renderTarget_->bind();
  if (frameBegun_) {
    gl_.enable(GL_BLEND);
    // The colours are already multiplied by alpha, so the source factor is ONE; using the source
    // alpha would darken edges twice.
    gl_.blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl_.disable(GL_STENCIL_TEST);
    vectorRenderer_->endFrame(0);
    frameBegun_ = false;
  }
}

void CanvasRenderingContext2D::flush() {
  // Nothing drawn and nothing to allocate: the call costs no bind, and the content version stays
  // put.
  if (!frameBegun_ && !renderTarget_->isDirty()) return;
  if (!renderTarget_->getGLContext()) return;
  makeCurrent();
  renderPending(false);
}

// A moveTo is held back until a segment follows it. moveTo(0, 0), moveTo(5, 5), lineTo(9, 9)
// therefore gives the renderer only the move to 5, 5, and a last moveTo with nothing after it
// leaves no empty subpath.
void CanvasRenderingContext2D::handOverPendingMove() {
  if (!pendingMove_) return;
  pendingMove_ = false;
  vectorRenderer_->moveTo(pendingMoveX_, pendingMoveY_);
}

// A curve on an empty path starts at its first control point: quadraticCurveTo(3, 4, 9, 9) as the
// first call begins at 3, 4. The held-back move goes first, so that it counts as the current
// point.
void CanvasRenderingContext2D::startAtIfEmpty(float x, float y) {
  handOverPendingMove();
  if (!vectorRenderer_->core().hasCurrentPoint()) vectorRenderer_->moveTo(x, y);
}

// The target takes its new size first, so a frame still open is drawn at once into the new,
// cleared storage. Without an open frame, the storage waits for the next bind.
void CanvasRenderingContext2D::resize(int32_t width, int32_t height) {
  renderTarget_->resize(width, height);
  if (frameBegun_) {
    makeCurrent();
    renderPending(false);
  }
}

// Puts the context back to its defaults, for when a script sets the canvas's size, even to the
// same value.
void CanvasRenderingContext2D::resetForSizeSet() {
  if (!vectorRenderer_) return;
  makeCurrent();
  // The old frame has to end before the state changes; beginPath below then opens a new one, which
  // replays the defaults and no saved levels.
  renderPending(false);
  const State defaults;
  std::copy(defaults.transform.begin(), defaults.transform.end(), transform_);
  globalAlpha = defaults.globalAlpha;
  compositeOperation = defaults.compositeOperation;
  fillPaint_ = defaults.fill;
  strokePaint_ = defaults.stroke;
  lineWidth_ = defaults.lineWidth;
  lineCap_ = defaults.lineCap;
  lineJoin_ = defaults.lineJoin;
  miterLimit_ = defaults.miterLimit;
  imageSmoothing_ = defaults.imageSmoothing;
  fillColor = defaults.fillColor;
  strokeColor = defaults.strokeColor;
  textBaseline = 0;
  textAlign = 0;
  fontSize = 10;
  bold = false;
  italic = false;
  // Drops the font and any path set on it; ensureFont makes a new one when text is next used.
  font_.reset();
  savedStates_.clear();
  clips_.clear();
  // A fresh frame with the default state: the path goes, the pixels clear.
  beginPath();
  vectorRenderer_->clearRect(0, 0, static_cast<float>(renderTarget_->width()),
                             static_cast<float>(renderTarget_->height()));
}

// Only marks the target dirty; the storage is made at the next flush or draw.
void CanvasRenderingContext2D::setCanvasWidth(int32_t width) {
  renderTarget_->resize(width, renderTarget_->height());
}

void CanvasRenderingContext2D::setCanvasHeight(int32_t height) {
  renderTarget_->resize(renderTarget_->width(), height);
}

uint32_t CanvasRenderingContext2D::getTextureId() const {
  return renderTarget_->texture();
}

// 0 means no GL context, so callers have to treat it as "not known" rather than as a limit.
int32_t CanvasRenderingContext2D::getMaxTextureSize() const {
  GLContext* gl = renderTarget_->getGLContext();
  return gl ? gl->maxTextureSize : 0;
}

// ---------------------------------------------------------------------------
// Transforms

void CanvasRenderingContext2D::scale(float sx, float sy) {
  if (!allFinite({sx, sy})) return;
  // The matrix maps x' = t0 x + t2 y + t4 and y' = t1 x + t3 y + t5. Scaling multiplies the x
  // column by sx and the y column by sy; the offset stays, so the origin does not move.
  transform_[0] *= sx;
  transform_[1] *= sx;
  transform_[2] *= sy;
  transform_[3] *= sy;
  // The matrix lives here and in the renderer. This copy serves destinationQuad, text and the next
  // beginFrame, so both must take the same step or shapes and images drift apart.
  if (frameBegun_) vectorRenderer_->scale(sx, sy);
}

void CanvasRenderingContext2D::rotate(float angle) {
  if (!allFinite({angle})) return;
  float cs = std::cos(angle);
  float sn = std::sin(angle);
  float* t = transform_;
  // All four results are computed before any is stored, since each needs the old values. From the
  // identity, a quarter turn gives 0, 1, -1, 0, which takes the point 1, 0 to 0, 1.
  float a = t[0] * cs + t[2] * sn;
  float b = t[1] * cs + t[3] * sn;
  float c = t[2] * cs - t[0] * sn;
  float d = t[3] * cs - t[1] * sn;
  t[0] = a;
  t[1] = b;
  t[2] = c;
  t[3] = d;
  if (frameBegun_) vectorRenderer_->rotate(angle);
}

void CanvasRenderingContext2D::translate(float x, float y) {
  if (!allFinite({x, y})) return;
  float* t = transform_;
  // The shift is in the current units: after scale(2, 2), translate(10, 0) moves the origin by 20
  // pixels.
  t[4] += t[0] * x + t[2] * y;
  t[5] += t[1] * x + t[3] * y;
  if (frameBegun_) vectorRenderer_->translate(x, y);
}

// Multiplies the new matrix in on the right, so points go through it first and then through what
// was set before. Hence the old offset t[4], t[5] is added unchanged.
void CanvasRenderingContext2D::transform(float a, float b, float c, float d, float e, float f) {
  if (!allFinite({a, b, c, d, e, f})) return;
  float* t = transform_;
  float na = t[0] * a + t[2] * b;
  float nb = t[1] * a + t[3] * b;
  float nc = t[0] * c + t[2] * d;
  float nd = t[1] * c + t[3] * d;
  float ne = t[0] * e + t[2] * f + t[4];
  float nf = t[1] * e + t[3] * f + t[5];
  t[0] = na;
  t[1] = nb;
  t[2] = nc;
  t[3] = nd;
  t[4] = ne;
  t[5] = nf;
  if (frameBegun_) vectorRenderer_->transform(a, b, c, d, e, f);
}

void CanvasRenderingContext2D::setTransform(float a, float b, float c, float d, float e, float f) {
  if (!allFinite({a, b, c, d, e, f})) return;
  const float values[6] = {a, b, c, d, e, f};
  std::copy(values, values + 6, transform_);
  if (frameBegun_) vectorRenderer_->setTransform(a, b, c, d, e, f);
}

// savedStates_ and an open frame's renderer stack must stay equally deep. With no frame open, only
// this list grows, and beginFrame rebuilds the other.
void CanvasRenderingContext2D::save() {
  savedStates_.push_back(currentState());
  clips_.clear();  // the new level has none of its own yet
  if (frameBegun_) vectorRenderer_->save();
}

void CanvasRenderingContext2D::restore() {
  if (savedStates_.empty()) return;  // nothing saved: nothing changes, the clip stays
  State& saved = savedStates_.back();
  std::copy(saved.transform.begin(), saved.transform.end(), transform_);
  globalAlpha = saved.globalAlpha;
  compositeOperation = saved.compositeOperation;
  // Moving out of the saved state is fine because it is popped below; saved must not be used after
  // that.
  fillPaint_ = std::move(saved.fill);
  strokePaint_ = std::move(saved.stroke);
  lineWidth_ = saved.lineWidth;
  lineCap_ = saved.lineCap;
  lineJoin_ = saved.lineJoin;
  miterLimit_ = saved.miterLimit;
  imageSmoothing_ = saved.imageSmoothing;
  fillColor = saved.fillColor;
  strokeColor = saved.strokeColor;
  clips_ = std::move(saved.clips);
  savedStates_.pop_back();
  if (frameBegun_) vectorRenderer_->restore();
}

// ---------------------------------------------------------------------------
// Styles

void CanvasRenderingContext2D::nativeSetGlobalAlpha(float alpha) {
  globalAlpha = alpha;
  if (frameBegun_) vectorRenderer_->setGlobalAlpha(alpha);
}

void CanvasRenderingContext2D::nativeSetComposite(int32_t operation) {
  compositeOperation = operation;
  if (frameBegun_) vectorRenderer_->setCompositeOperation(operation);
}

// Styles are kept here and handed to the vector renderer when a frame is
// open; a frame begun later gets them from beginFrame.
void CanvasRenderingContext2D::nativeSetFillStyle(uint32_t rgba) {
  // Kept beside the paint because recordText takes its colour from here, while shapes use the
  // paint.
  fillColor = rgba;
  fillPaint_ = Paint{false, rgba, 0, {}};
  if (frameBegun_) applyPaint(fillPaint_, true);
}

void CanvasRenderingContext2D::nativeSetFillStyle(int32_t kind, const uint8_t* bytes, size_t length) {
  // The bytes are copied because every later beginFrame applies the paint again, long after the
  // caller's buffer may be gone. Null gives an empty gradient description.
  fillPaint_ = Paint{true, 0, kind, bytes ? std::vector<uint8_t>(bytes, bytes + length) : std::vector<uint8_t>()};
  if (frameBegun_) applyPaint(fillPaint_, true);
}

void CanvasRenderingContext2D::nativeSetStrokeStyle(uint32_t rgba) {
  strokeColor = rgba;
  strokePaint_ = Paint{false, rgba, 0, {}};
  if (frameBegun_) applyPaint(strokePaint_, false);
}

void CanvasRenderingContext2D::nativeSetStrokeStyle(int32_t kind, const uint8_t* bytes, size_t length) {
  strokePaint_ = Paint{true, 0, kind, bytes ? std::vector<uint8_t>(bytes, bytes + length) : std::vector<uint8_t>()};
  if (frameBegun_) applyPaint(strokePaint_, false);
}

void CanvasRenderingContext2D::nativeSetLineWidth(float width) {
  lineWidth_ = width;
  if (frameBegun_) vectorRenderer_->setStrokeWidth(width);
}

void CanvasRenderingContext2D::nativeSetLineCap(int32_t cap) {
  lineCap_ = cap;
  if (frameBegun_) vectorRenderer_->setLineCap(cap);
}

void CanvasRenderingContext2D::nativeSetLineJoin(int32_t join) {
  lineJoin_ = join;
  if (frameBegun_) vectorRenderer_->setLineJoin(join);
}

void CanvasRenderingContext2D::nativeSetMiterLimit(float limit) {
  // Zero, negative, NaN and infinite limits are ignored, and the former limit stays in force.
  if (!(limit > 0) || !std::isfinite(limit)) return;
  miterLimit_ = limit;
  if (frameBegun_) vectorRenderer_->setMiterLimit(limit);
}

void CanvasRenderingContext2D::nativeSetImageSmoothing(bool enabled) {
  imageSmoothing_ = enabled;
}

void CanvasRenderingContext2D::nativeSetFontInfo(float size, bool boldFace, bool italicFace) {
  fontSize = size;
  bold = boldFace;
  italic = italicFace;
}

// Makes the font on first use and keeps it until resetForSizeSet or destruction. The font refers
// to the chosen store, so that store has to outlive it.
CanvasFont& CanvasRenderingContext2D::ensureFont() {
  if (font_) return *font_;
  // The fonts of the shared 2D context, whose text atlas draws them; else
  // (no GL: nothing is drawn) the run's, else the canvas's own.
  FontStore* fonts = nullptr;
  if (Shared2dContext* shared = renderTarget_->getShared()) {
    fonts = &shared->fonts();
  } else if (nativeContext) {
    fonts = &fontsOf(*nativeContext);
  } else {
    // Replacing an earlier store here is fine, as this point is reached only while font_ is empty.
    ownFonts_ = std::make_unique<FontStore>();
    fonts = ownFonts_.get();
  }
  font_ = std::make_unique<CanvasFont>(*fonts, nativeContext);
  return *font_;
}

void CanvasRenderingContext2D::nativeSetFontPath(const std::string& name) {
  ensureFont().setFontPath(name);
}

void CanvasRenderingContext2D::nativeSetTextBaseline(const std::string& name) {
  static const char* const kNames[] = {"alphabetic", "top", "hanging", "middle", "ideographic", "bottom"};
  // The number is the name's place in the list, so "hanging" gives 2. A name that is not listed
  // keeps 3, the same as "middle".
  textBaseline = 3;
  for (int i = 0; i < 6; ++i) {
    if (name == kNames[i]) textBaseline = i;
  }
}

void CanvasRenderingContext2D::nativeSetTextAlign(const std::string& name) {
  // "center" is 1, "right" is 2, and every other name is 0.
  textAlign = name == "center" ? 1 : name == "right" ? 2 : 0;
}

// ---------------------------------------------------------------------------
// Paths

void CanvasRenderingContext2D::beginPath() {
  // Dropped before the frame check: a held-back move belongs to the old path and must not leak
  // into the new one.
  pendingMove_ = false;
  if (!beginFrame()) return;
  vectorRenderer_->beginPath();
}

void CanvasRenderingContext2D::closePath() {
  if (!beginFrame()) return;
  vectorRenderer_->closePath();
}

// Only remembers the point; handOverPendingMove passes it on. The frame is opened here all the
// same.
void CanvasRenderingContext2D::moveTo(float x, float y) {
  if (!allFinite({x, y})) return;
  if (!beginFrame()) return;
  pendingMoveX_ = x;
  pendingMoveY_ = y;
  pendingMove_ = true;
}

void CanvasRenderingContext2D::lineTo(float x, float y) {
  if (!allFinite({x, y})) return;
  if (!beginFrame()) return;
  handOverPendingMove();
  vectorRenderer_->lineTo(x, y);
}

void CanvasRenderingContext2D::quadraticCurveTo(float cx, float cy, float x, float y) {
  if (!allFinite({cx, cy, x, y})) return;
  if (!beginFrame()) return;
  startAtIfEmpty(cx, cy);
  vectorRenderer_->quadTo(cx, cy, x, y);
}

void CanvasRenderingContext2D::bezierCurveTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  if (!allFinite({c1x, c1y, c2x, c2y, x, y})) return;
  if (!beginFrame()) return;
  startAtIfEmpty(c1x, c1y);
  vectorRenderer_->bezierTo(c1x, c1y, c2x, c2y, x, y);
}

void CanvasRenderingContext2D::nativeArc(bool anticlockwise, float x, float y, float radius, float start,
                                         float end) {
  if (!allFinite({x, y, radius, start, end})) return;
  if (!beginFrame()) return;
  handOverPendingMove();
  vectorRenderer_->arc(anticlockwise, x, y, radius, start, end);
}

void CanvasRenderingContext2D::rect(float x, float y, float w, float h) {
  if (!allFinite({x, y, w, h})) return;
  if (!beginFrame()) return;
  vectorRenderer_->rect(x, y, w, h);
}

void CanvasRenderingContext2D::fill() {
  if (!beginFrame()) return;
  vectorRenderer_->fill();
}

void CanvasRenderingContext2D::stroke() {
  if (!beginFrame()) return;
  vectorRenderer_->stroke();
}

void CanvasRenderingContext2D::clip() {
  if (!beginFrame()) return;
  // beginFrame returns early when a frame is already open, and another context may be current by
  // then, so this cannot be left to it.
  makeCurrent();
  // Kept so that applyState can replay the clip in later frames; without it, clipping would end
  // with this frame.
  clips_.push_back(vectorRenderer_->clip());
}

// Writes the transformed corners as bottom left, top left, bottom right, top right, and returns
// whether their bounding box overlaps the canvas. The box can overlap where a rotated shape does
// not, so true may still draw nothing, but false never loses visible pixels.
bool CanvasRenderingContext2D::destinationQuad(float x, float y, float w, float h, float corners[8]) const {
  if (w < 0) {
    x += w;
    w = -w;
  }
  if (h < 0) {
    y += h;
    h = -h;
  }
  const double points[8] = {x, static_cast<double>(y) + h, x, y, static_cast<double>(x) + w,
                            static_cast<double>(y) + h, static_cast<double>(x) + w, y};
  const float* t = transform_;
  // The minima start at the largest float and the maxima just below zero, so the first real corner
  // replaces the minima and anything left of or above the canvas leaves the maxima at 0 or less.
  double minX = 3.4028235e38, minY = 3.4028235e38, maxX = -1, maxY = -1;
  for (int i = 0; i < 4; ++i) {
    double px = t[0] * points[i * 2] + t[2] * points[i * 2 + 1] + t[4];
    double py = t[1] * points[i * 2] + t[3] * points[i * 2 + 1] + t[5];
    corners[i * 2] = static_cast<float>(px);
    corners[i * 2 + 1] = static_cast<float>(py);
    minX = std::min(minX, px);
    minY = std::min(minY, py);
    maxX = std::max(maxX, px);
    maxY = std::max(maxY, py);
  }
  // Touching an edge does not count. On a canvas 300 wide without a transform, x -20 with w 20
  // reaches just 0 and is outside, as is anything starting at 300.
  return maxX > 0 && maxY > 0 && minX < renderTarget_->width() && minY < renderTarget_->height();
}

void CanvasRenderingContext2D::fillRect(float x, float y, float w, float h) {
  if (!allFinite({x, y, w, h})) return;
  float corners[8];
  // Used only as a visibility test; the renderer gets the untransformed rectangle and applies its
  // own matrix. Leaving here keeps an unseen rectangle from opening a frame.
  if (!destinationQuad(x, y, w, h, corners)) return;
  if (!beginFrame()) return;
  vectorRenderer_->fillRect(x, y, w, h);
}

void CanvasRenderingContext2D::clearRect(float x, float y, float w, float h) {
  if (!allFinite({x, y, w, h}) || w == 0 || h == 0) return;
  float corners[8];
  if (!destinationQuad(x, y, w, h, corners)) return;
  if (!beginFrame()) return;
  vectorRenderer_->clearRect(x, y, w, h);
}

// ---------------------------------------------------------------------------
// Presenting and the canvas element's maker

void presentCanvas2D(CanvasRenderingContext* context, GLContext* glContext) {
  if (!context || context->getContextType() != kCanvasContext2D || !glContext) return;
  auto* canvas2d = static_cast<CanvasRenderingContext2D*>(context);
  // Has to come first: ending the frame raises the content version compared below and may give the
  // canvas the texture handed over further down.
  canvas2d->flush();
  // The same canvas, unchanged, on a screen of the same size brings nothing
  // new to the frame: the screen keeps showing it.
  const bool changed = canvas2d->takeChangeSinceShown(glContext->viewMetrics().getPixelWidth(),
                                                      glContext->viewMetrics().getPixelHeight());
  // True when the screen already had content waiting, when this canvas changed, or when another
  // context was shown last. The last test must run before attachedContext is overwritten.
  const bool content = glContext->hasFrameContent || changed || glContext->attachedContext != context;
  glContext->attachedContext = context;
  // A 2D canvas is copied onto the screen: the screen needs no samples.
  glContext->singleSampleScreen();
  glContext->setDrawingBuffer(canvas2d->getTextureId(), true, canvas2d->width(), canvas2d->height());
  glContext->hasFrameContent = content;
}

// Compares with the last call and records the new values in one step, so asking twice in a row
// gives false the second time. The screen size counts as well, since a resized screen needs the
// same pixels drawn again.
bool CanvasRenderingContext2D::takeChangeSinceShown(int32_t screenWidth, int32_t screenHeight) {
  const uint64_t version = renderTarget_->contentVersion();
  const bool changed = version != shownVersion_ || screenWidth != shownScreenWidth_ || screenHeight != shownScreenHeight_;
  shownVersion_ = version;
  shownScreenWidth_ = screenWidth;
  shownScreenHeight_ = screenHeight;
  return changed;
}

CanvasRenderingContext* CanvasRenderingContext2D::makeForCanvas(NativeContext* context, CanvasElement* canvas,
                                                                int32_t) {
  // The caller takes over the new object.
  return new CanvasRenderingContext2D(context, canvas);
}

}  // namespace vorel

// WebGLRenderingContext: life, GL context, size, and the state operations.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "platform/foundation/log.h"
#include "runtime/core/canvas_element.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/view_metrics.h"
#include "runtime/render/gl/drawing_buffer.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/image/image_cache.h"
#include "runtime/render/webgl/webgl_extensions.h"
#include "runtime/render/webgl/webgl_objects.h"
#include "runtime/render/webgl/webgl_rendering_context.h"
#include "runtime/render/webgl/webgl_script_classes.h"

namespace vorel {

namespace {

GLContext* mainGLContextOf(NativeContext* context) {
  return context ? context->glContext.get() : nullptr;
}

}  // namespace

// ---- WebGLContextBase --------------------------------------------------------

WebGLContextBase::WebGLContextBase(NativeContext* context, CanvasElement* canvas, int32_t attrs)
    : CanvasRenderingContext(context, canvas, kCanvasContextWebGL), attributes(attrs) {}

WebGLContextBase::~WebGLContextBase() {
  extensionRegistry.reset();
  arrayBuffer.reset();
  elementArrayBuffer.reset();
  attribBuffers.clear();
  framebuffer.reset();
  renderbuffer.reset();
  releaseCurrentProgram();
}

void WebGLContextBase::releaseCurrentProgram() {
  if (currentProgram && currentProgram->deleted) currentProgram->name = 0;
  currentProgram.reset();
}

void WebGLContextBase::makeCurrent() {
  makeCurrentToAsk();
  acted = true;
  if (screenSamplesOwed) takeOwedScreenSamples();
}

void WebGLContextBase::makeCurrentToAsk() {
  if (!glContext) attachGLContext(nullptr);
  if (glContext) glContext->makeCurrent();
}

bool WebGLContextBase::mayDrawOnScreen() const {
  // A canvas that is not the screen's draws into its own surface, also
  // when it first draws before the screen's canvas was shown (a 2D main
  // canvas takes the main GL context only when it is presented) or made.
  // While the page has no screen canvas at all, not even one in its
  // markup, the first canvas to draw is taken for it (an engine draws on
  // its canvas before adding it to the document).
  CanvasElement* canvas = getCanvas();
  if (!canvas || canvas->isMainCanvas) return true;
  return !nativeContext || (!nativeContext->mainCanvas.get() && !nativeContext->screenCanvasInMarkup);
}

bool WebGLContextBase::isDirect() const {
  return glContext && glContext == mainGLContextOf(nativeContext);
}

// ---- life ----------------------------------------------------------------------

WebGLRenderingContext::WebGLRenderingContext(NativeContext* context, CanvasElement* canvas, int32_t attrs)
    : WebGLContextBase(context, canvas, attrs), madeForPage_(canvas != nullptr) {
  if (canvas) {
    // Attaching fits the drawing buffer to the canvas's size (warning once
    // of a size past the device's); without a GL context yet the size
    // waits for it.
    if (canvas->isMainCanvas) attachGLContext(mainGLContextOf(nativeContext));
    if (!glContext) resize(canvas->width, canvas->height);
  } else {
    attachGLContext(mainGLContextOf(nativeContext));
  }
}

CanvasRenderingContext* WebGLRenderingContext::makeForCanvas(NativeContext* nativeContext, CanvasElement* canvas,
                                                             int32_t attributes) {
  // Each context may take a GL context of its own, and drivers crash after
  // some hundreds; the page keeps those it has.
  GLContext* main = mainGLContextOf(nativeContext);
  std::shared_ptr<GLContext::WebGLTally> tally = main ? main->rootWebGLTally() : nullptr;
  if (tally && tally->canvasContexts >= kMaxCanvasWebGLContexts) {
    logMessage(LOG_ERROR, "WebGL: the page has %d WebGL contexts alive, the most it may; getContext answers null",
               tally->canvasContexts);
    return nullptr;
  }
  auto* context = new WebGLRenderingContext(nativeContext, canvas, attributes);
  if (tally) {
    context->canvasTally_ = tally;
    ++tally->canvasContexts;
    // The engine sees only a small wrapper, so a page that makes canvases
    // and drops them would reach the bound long before its heap asks for a
    // collection: each context counts as a share of the native budget, and
    // the frame's end collects (and frees the dropped ones) well before
    // the bound.
    constexpr size_t kShare = ScriptEngine::kNativeCollectionBudget / (kMaxCanvasWebGLContexts / 2);
    if (nativeContext) nativeContext->noteNativeMemory(kShare);
  }
  return context;
}

WebGLRenderingContext::~WebGLRenderingContext() {
  if (canvasTally_) --canvasTally_->canvasContexts;
  // The drawing texture's name is deleted on the context it was made in.
  if (glContext) glContext->makeCurrent();
  drawingTexture.reset();
  if (glContext && (incompleteTexture_[0] || incompleteTexture_[1])) glDeleteTextures(2, incompleteTexture_);
  if (glContext) {
    GLContext* main = mainGLContextOf(nativeContext);
    if (glContext == main) {
      if (glContext->attachedContext == this) {
        glContext->attachedContext = nullptr;
        glContext->singleSampleScreen();
      }
      if (opaque()) glContext->opaqueScreen = false;
    } else {
      // Objects bound here go before the context they were bound in.
      arrayBuffer.reset();
      elementArrayBuffer.reset();
      framebuffer.reset();
      renderbuffer.reset();
      releaseCurrentProgram();
      if (main && main->attachedContext == this) main->attachedContext = nullptr;
      delete glContext;
    }
    glContext = nullptr;
    gl_ = GLCalls();
  }
}

void WebGLRenderingContext::createJSObject(JSContextRef ctx) {
  if (JSClassRef cls = webglScriptClasses().renderingContext) createWrapper(ctx, cls, this);
}

void WebGLRenderingContext::attachGLContext(GLContext* context) {
  GLContext* main = mainGLContextOf(nativeContext);
  bool tookScreen = false;
  // The screen's alpha as a canvas given up below left it (filled to 1).
  bool screenAlphaFilled = false;
  if (!context) {
    bool miniGame = nativeContext && nativeContext->mode == kRuntimeModeMiniGame;
    if (main && !miniGame && mayDrawOnScreen()) tookScreen = takeScreenFromIdleCanvas(main, &screenAlphaFilled);
    if (main && !miniGame && !main->attachedContext && mayDrawOnScreen()) {
      context = main;
    } else if (!main && !nativeContext) {
      // No view to draw for: the context stays without a GL context.
      logMessage(LOG_ERROR, "WebGL: no runtime context to draw for");
      return;
    } else {
      context = new GLContext(main ? main->viewMetrics() : nativeContext->viewMetrics, main, attributes);
    }
  }
  context->attachedContext = this;
  glContext = context;
  gl_ = context->calls();
  // Drawn straight onto the screen, the canvas is anti-aliased as it asks,
  // and not when it asks for none (an engine's probe may have asked before).
  // One that took the screen from a probe draws as it would have on a
  // surface of its own, which is not multisampled: the page sees the same
  // attributes and pixels.
  if (context == main) {
    if ((attributes & kGLAttributeAntialias) && !tookScreen) screenSamplesOwed = true;
    else main->singleSampleScreen();
  }

  glContext->makeCurrent();
  GLint dims[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
  maxViewportDims[0] = dims[0];
  maxViewportDims[1] = dims[1];
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  maxTextureSize = maxSize;
  GLint maxCubeSize = 0;
  glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &maxCubeSize);
  maxCubeMapTextureSize = maxCubeSize;
  defaultFramebuffer = glContext->getDefaultFramebuffer();
  unpackPremultiplyAlpha = false;
  // The size a canvas asked for before there were limits to fit it into.
  if (CanvasElement* canvas = getCanvas()) {
    const auto [fittedWidth, fittedHeight] = fitDrawingBuffer(canvas->width, canvas->height);
    canvasPerBufferX = fittedWidth > 0 && canvas->width > 0 ? float(canvas->width) / float(fittedWidth) : 1;
    canvasPerBufferY = fittedHeight > 0 && canvas->height > 0 ? float(canvas->height) / float(fittedHeight) : 1;
    // Only a canvas the device cannot draw at its size is worth a warning.
    if (fittedWidth != canvas->width || fittedHeight != canvas->height) {
      logMessage(LOG_WARNING, "CanvasResize(%d, %d) exceeds the limitted size(%d) of this device.", canvas->width,
                 canvas->height, drawingBufferLimit());
    }
    width = fittedWidth;
    height = fittedHeight;
  }
  // A canvas's context starts from GL's initial state as WebGL gives it,
  // though the GL context may have drawn before (the main one presents a
  // 2D canvas and the runtime's overlays; a new one is set up for 2D).
  if (getCanvas()) {
    gl_.restoreInitialState();
    depthTestOn = stencilTestOn = false;
    if (!framebuffer) gl_.bindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
    applyColorMask();
    if (opaque() && context == main) {
      // The screen's alpha is 1 from the start (the frame's clear keeps it).
      main->opaqueScreen = true;
      fillOpaqueAlpha();
    } else if (screenAlphaFilled) {
      fillAlpha(0);
    }
  }
  CanvasRenderingContext::viewport.width = scissorBox.width = glContext->viewMetrics().getPixelWidth();
  CanvasRenderingContext::viewport.height = scissorBox.height = glContext->viewMetrics().getPixelHeight();
  glContext->makeCurrent();
  if (getCanvas()) {
    // A canvas's context starts with viewport and scissor box covering its
    // drawing buffer, so it draws before the game ever sets a viewport.
    CanvasRenderingContext::viewport = scissorBox = ContextBox{0, 0, width, height};
    glContext->applyViewportScissor(true);
  }

  if (glContext != main) {
    WebGLTexture* texture = new WebGLTexture(nativeContext, gl_.genTexture(), true);
    drawingTexture = ObjectRef<WebGLTexture>::adopt(texture);
    gl_.bindTexture(GL_TEXTURE_2D, texture->name);
    gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl_.bindTexture(GL_TEXTURE_2D, 0);
    allocateDrawingTexture();
  }
}

// An engine probes WebGL on a scratch canvas before it makes its own, and
// the probe's first question took the screen. A canvas that holds the
// screen but is not the screen's canvas and has only been asked questions
// drew and made nothing there, so it gives the screen up to the canvas
// that now needs GL (which would otherwise draw on a surface of its own,
// copied onto the screen every frame). Used again, it takes a GL context
// of its own as any canvas off the screen does. False when there is no
// such canvas; *alphaFilled tells whether the screen's alpha was filled
// for the canvas given up.
bool WebGLRenderingContext::takeScreenFromIdleCanvas(GLContext* main, bool* alphaFilled) {
  CanvasRenderingContext* holder = main->attachedContext;
  if (!holder || holder == this || holder->getContextType() != kCanvasContextWebGL) return false;
  auto* idle = static_cast<WebGLRenderingContext*>(holder);
  const CanvasElement* canvas = idle->getCanvas();
  if (idle->acted || !canvas || canvas->isMainCanvas || idle->glContext != main) return false;
  idle->glContext = nullptr;
  idle->defaultFramebuffer = 0;
  idle->screenSamplesOwed = false;
  main->attachedContext = nullptr;
  *alphaFilled = idle->opaque();
  if (idle->opaque()) main->opaqueScreen = false;
  return true;
}

void WebGLRenderingContext::takeOwedScreenSamples() {
  screenSamplesOwed = false;
  if (!isDirect() || !glContext->multisampleScreen() || !opaque()) return;
  // Making the samples cleared the screen: an opaque canvas's alpha is 1
  // from the start, as when the screen was made for it.
  GLStateShadow* shadow = gl_.shadow();
  const bool scissor = shadow && shadow->isEnabled(GL_SCISSOR_TEST);
  const GLuint bound = shadow ? shadow->framebuffer : defaultFramebuffer;
  if (scissor) gl_.disable(GL_SCISSOR_TEST);
  if (bound != defaultFramebuffer) gl_.bindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
  fillOpaqueAlpha();
  if (bound != defaultFramebuffer) gl_.bindFramebuffer(GL_FRAMEBUFFER, bound);
  if (scissor) gl_.enable(GL_SCISSOR_TEST);
}

void WebGLRenderingContext::allocateDrawingTexture() {
  WebGLTexture* texture = drawingTexture.get();
  if (!texture) return;
  // The script's binding stays: the drawing texture is not one of its own.
  GLStateShadow* shadow = gl_.shadow();
  ObjectRef<WebGLTexture> previous(shadow ? shadow->getBoundTextureObject(shadow->activeTextureUnit, GL_TEXTURE_2D)
                                          : nullptr);
  bindTexture(GL_TEXTURE_2D, texture);
  if (width > maxTextureSize || height > maxTextureSize) {
    logMessage(LOG_WARNING, "The size of textrue(%d,%d) exceeds the limitted size(%d) of this device.",
               width, height, maxTextureSize);
  }
  gl_.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // The default framebuffer is bound on an own context unless a script
  // bound one of its own; the drawing texture belongs to the default one.
  gl_.bindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
  gl_.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->name, 0);
  // Depth and stencil the drawing texture's size: until they match it the
  // framebuffer is incomplete, and the alpha fill below would do nothing.
  glContext->resizeDepthStencilBuffers(width, height);
  gl_.bindRenderbuffer(GL_RENDERBUFFER, renderbuffer ? renderbuffer->name : 0);
  if (opaque()) {
    GLStateShadow* shadow = gl_.shadow();
    bool scissor = shadow && shadow->isEnabled(GL_SCISSOR_TEST);
    if (scissor) gl_.disable(GL_SCISSOR_TEST);
    fillOpaqueAlpha();
    if (scissor) gl_.enable(GL_SCISSOR_TEST);
  }
  if (framebuffer) gl_.bindFramebuffer(GL_FRAMEBUFFER, framebuffer->name);
  bindTexture(GL_TEXTURE_2D, previous.get());
}

// The drawing buffer for a canvas of w x h: the canvas's size where the
// device allows it, otherwise the largest size of the same aspect ratio
// within the largest viewport and texture, and within the pixels a frame
// can afford to clear and draw (a canvas asked to be 65536 x 65536 would
// otherwise need 16 GiB). Sides are at least 1.
std::pair<int32_t, int32_t> WebGLRenderingContext::fitDrawingBuffer(int32_t w, int32_t h) const {
  // Before a GL context is attached, the main one's limit (every context
  // shares its device).
  const GLContext* limits = glContext ? glContext : mainGLContextOf(nativeContext);
  int32_t limit = limits && limits->maxTextureSize > 0 ? limits->maxTextureSize : maxTextureSize;
  const double maxWidth = std::max(1, std::min(limit, maxViewportDims[0] > 0 ? maxViewportDims[0] : limit));
  const double maxHeight = std::max(1, std::min(limit, maxViewportDims[1] > 0 ? maxViewportDims[1] : limit));
  if (w <= 0 || h <= 0) return {std::clamp<int32_t>(w, 0, int32_t(maxWidth)), std::clamp<int32_t>(h, 0, int32_t(maxHeight))};
  double scale = std::min({1.0, maxWidth / w, maxHeight / h,
                           std::sqrt(double(kMaxDrawingBufferPixels) / (double(w) * double(h)))});
  if (scale >= 1) return {w, h};
  // A side at its limit stays exactly there (w x limit / w may round below).
  auto side = [scale](int32_t asked, double most) {
    return int32_t(std::clamp(std::floor(asked * scale + 1e-6), 1.0, most));
  };
  return {side(w, maxWidth), side(h, maxHeight)};
}

int32_t WebGLRenderingContext::drawingBufferLimit() const {
  int32_t limit = glContext && glContext->maxTextureSize > 0 ? glContext->maxTextureSize : maxTextureSize;
  return std::min({limit, maxViewportDims[0] > 0 ? maxViewportDims[0] : limit,
                   maxViewportDims[1] > 0 ? maxViewportDims[1] : limit});
}

void WebGLRenderingContext::resize(int32_t w, int32_t h) {
  if (!glContext) {
    // Fitted once the GL context's limits are known (attachGLContext).
    width = w;
    height = h;
    return;
  }
  const auto [fittedWidth, fittedHeight] = fitDrawingBuffer(w, h);
  if (fittedWidth != w || fittedHeight != h) {
    logMessage(LOG_WARNING, "CanvasResize(%d, %d) exceeds the limitted size(%d) of this device.", w, h,
               drawingBufferLimit());
  }
  canvasPerBufferX = fittedWidth > 0 && w > 0 ? float(w) / float(fittedWidth) : 1;
  canvasPerBufferY = fittedHeight > 0 && h > 0 ? float(h) / float(fittedHeight) : 1;
  if (fittedWidth == width && fittedHeight == height) return;
  width = fittedWidth;
  height = fittedHeight;
  if (getCanvas() && glContext->attachedContext == this) {
    // The initial viewport and scissor box are the drawing buffer's size,
    // also when the canvas took its size after the context was made.
    if (boxesFollowSize) CanvasRenderingContext::viewport = scissorBox = ContextBox{0, 0, width, height};
    // On the screen the boxes are mapped with the view's scale, which the
    // screen canvas's new size changed: the draws still to come in this
    // frame use the new mapping.
    glContext->applyViewportScissor(true);
  }
  if (!isDirect()) {
    glContext->makeCurrent();
    glContext->setViewportSize(width, height);
    allocateDrawingTexture();
    // The screen shows the texture at its new size.
    GLContext* main = mainGLContextOf(nativeContext);
    DrawingBuffer* shown = main && main->attachedContext == this ? main->getDrawingBuffer() : nullptr;
    if (shown && drawingTexture) shown->setTexture(drawingTexture->name, width, height);
  }
}

int32_t WebGLRenderingContext::getContextAttributes() const {
  bool multisampled = glContext && glContext == mainGLContextOf(nativeContext) && glContext->screenMultisample();
  return multisampled ? attributes : attributes & ~kGLAttributeAntialias;
}

// Without a GL context yet the size is the canvas's, fitted as it will be
// once one is attached (asking makes none: which canvas draws on the
// screen is settled by the first drawing).
int32_t WebGLRenderingContext::drawingBufferWidth() const {
  return glContext ? width : fitDrawingBuffer(width, height).first;
}

int32_t WebGLRenderingContext::drawingBufferHeight() const {
  return glContext ? height : fitDrawingBuffer(width, height).second;
}

void WebGLRenderingContext::setCanvasWidth(int32_t w) {
  if (CanvasElement* c = getCanvas()) c->setWidth(w);
  else resize(w, height);
}

void WebGLRenderingContext::setCanvasHeight(int32_t h) {
  if (CanvasElement* c = getCanvas()) c->setHeight(h);
  else resize(width, h);
}

void WebGLRenderingContext::drawToDrawingBuffer() {
  GLContext* main = mainGLContextOf(nativeContext);
  if (!main) return;
  if (!main->attachedContext && !glContext) {
    attachGLContext(main);
    return;
  }
  if (main->attachedContext == this) return;
  // Shown before its first GL call, the canvas gets its surface now.
  if (!glContext) makeCurrent();
  if (WebGLTexture* texture = drawingTexture.get()) {
    // Everything drawn on the own context must be finished before the main
    // context samples the texture.
    if (glContext) {
      glContext->makeCurrent();
      glFlush();
    }
    main->attachedContext = this;
    // The screen shows this canvas copied from its own surface: samples
    // there would smooth no edge of it.
    main->singleSampleScreen();
    main->setDrawingBuffer(texture->name, false, width, height);
  }
}

// ---- state ---------------------------------------------------------------------

void WebGLRenderingContext::activeTexture(uint32_t texture) {
  makeCurrent();
  gl_.activeTexture(texture);
}
void WebGLRenderingContext::blendColor(float r, float g, float b, float a) {
  makeCurrent();
  gl_.blendColor(r, g, b, a);
}
void WebGLRenderingContext::blendEquation(uint32_t mode) {
  makeCurrent();
  gl_.blendEquationSeparate(mode, mode);
}
void WebGLRenderingContext::blendEquationSeparate(uint32_t modeRGB, uint32_t modeAlpha) {
  makeCurrent();
  gl_.blendEquationSeparate(modeRGB, modeAlpha);
}
void WebGLRenderingContext::blendFunc(uint32_t src, uint32_t dst) {
  makeCurrent();
  gl_.blendFunc(src, dst);
}
void WebGLRenderingContext::blendFuncSeparate(uint32_t srcRGB, uint32_t dstRGB, uint32_t srcAlpha,
                                              uint32_t dstAlpha) {
  makeCurrent();
  gl_.blendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha);
}
void WebGLRenderingContext::clearColor(float r, float g, float b, float a) {
  makeCurrent();
  gl_.clearColor(r, g, b, a);
}
void WebGLRenderingContext::clearDepth(float depth) {
  makeCurrent();
  gl_.clearDepthf(depth);
}
void WebGLRenderingContext::clearStencil(int32_t s) {
  makeCurrent();
  gl_.clearStencil(s);
}
void WebGLRenderingContext::colorMask(bool r, bool g, bool b, bool a) {
  makeCurrent();
  writeMask[0] = r;
  writeMask[1] = g;
  writeMask[2] = b;
  writeMask[3] = a;
  applyColorMask();
}

void WebGLRenderingContext::applyColorMask() {
  GLStateShadow* shadow = gl_.shadow();
  bool drawingBuffer = !shadow || shadow->framebuffer == defaultFramebuffer;
  gl_.colorMask(writeMask[0], writeMask[1], writeMask[2], writeMask[3] && !(opaque() && drawingBuffer));
}

void WebGLRenderingContext::fillAlpha(float alpha) {
  GLStateShadow* shadow = gl_.shadow();
  if (!shadow) return;
  const GLfloat* colour = shadow->clearColor;
  GLfloat keep[4] = {colour[0], colour[1], colour[2], colour[3]};
  bool mask[4] = {shadow->colorMask[0], shadow->colorMask[1], shadow->colorMask[2], shadow->colorMask[3]};
  gl_.colorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  gl_.clearColor(0, 0, 0, alpha);
  gl_.clear(GL_COLOR_BUFFER_BIT);
  gl_.clearColor(keep[0], keep[1], keep[2], keep[3]);
  gl_.colorMask(mask[0], mask[1], mask[2], mask[3]);
}
void WebGLRenderingContext::cullFace(uint32_t mode) {
  makeCurrent();
  gl_.cullFace(mode);
}
void WebGLRenderingContext::frontFace(uint32_t mode) {
  makeCurrent();
  gl_.frontFace(mode);
}
void WebGLRenderingContext::depthFunc(uint32_t func) {
  makeCurrent();
  gl_.depthFunc(func);
}
void WebGLRenderingContext::depthMask(bool flag) {
  makeCurrent();
  gl_.depthMask(flag);
}
void WebGLRenderingContext::depthRange(float zNear, float zFar) {
  makeCurrent();
  gl_.depthRangef(zNear, zFar);
}
void WebGLRenderingContext::enable(uint32_t cap) {
  makeCurrent();
  if (cap == GL_DEPTH_TEST || cap == GL_STENCIL_TEST) {
    (cap == GL_DEPTH_TEST ? depthTestOn : stencilTestOn) = true;
    applyDepthStencilTests();
    return;
  }
  gl_.enable(cap);
}
void WebGLRenderingContext::disable(uint32_t cap) {
  makeCurrent();
  if (cap == GL_DEPTH_TEST || cap == GL_STENCIL_TEST) {
    (cap == GL_DEPTH_TEST ? depthTestOn : stencilTestOn) = false;
    applyDepthStencilTests();
    return;
  }
  gl_.disable(cap);
}

bool WebGLRenderingContext::hasDepthBuffer() const {
  return framebuffer || !getCanvas() || (attributes & kGLAttributeDepth);
}

bool WebGLRenderingContext::hasStencilBuffer() const {
  return framebuffer || !getCanvas() || (attributes & kGLAttributeStencil);
}

void WebGLRenderingContext::applyDepthStencilTests() {
  // The GL framebuffer behind the drawing buffer may have both (the
  // screen's always has), but a test of a buffer the page did not ask for
  // must pass as GL passes it without one.
  if (depthTestOn && hasDepthBuffer()) gl_.enable(GL_DEPTH_TEST);
  else gl_.disable(GL_DEPTH_TEST);
  if (stencilTestOn && hasStencilBuffer()) gl_.enable(GL_STENCIL_TEST);
  else gl_.disable(GL_STENCIL_TEST);
}
void WebGLRenderingContext::enableVertexAttribArray(uint32_t index) {
  makeCurrent();
  gl_.enableVertexAttribArray(index);
}
void WebGLRenderingContext::disableVertexAttribArray(uint32_t index) {
  makeCurrent();
  gl_.disableVertexAttribArray(index);
}
void WebGLRenderingContext::vertexAttribPointer(uint32_t index, int32_t size, uint32_t type,
                                                bool normalized, int32_t stride, int64_t offset) {
  makeCurrent();
  GLStateShadow* shadow = gl_.shadow();
  if (!shadow || shadow->arrayBuffer == 0) {
    synthesizeError(GL_INVALID_OPERATION, "vertexAttribPointer", "no buffer bound to ARRAY_BUFFER");
    return;
  }
  if (offset < 0) {
    synthesizeError(GL_INVALID_VALUE, "vertexAttribPointer", "negative offset");
    return;
  }
  gl_.vertexAttribPointer(index, size, type, normalized, stride,
                          reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
  // What GL took (a refused pointer leaves the attribute as it was).
  GLint reads = 0;
  glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &reads);
  if (reads == 0 || GLuint(reads) != shadow->arrayBuffer) return;
  if (attribBuffers.size() <= index) attribBuffers.resize(size_t(index) + 1);
  attribBuffers[index].reset(bufferNamed(GLuint(reads)));
}
void WebGLRenderingContext::lineWidth(float w) {
  makeCurrent();
  gl_.lineWidth(w);
}
void WebGLRenderingContext::polygonOffset(float factor, float units) {
  makeCurrent();
  gl_.polygonOffset(factor, units);
}
void WebGLRenderingContext::sampleCoverage(float value, bool invert) {
  makeCurrent();
  gl_.sampleCoverage(value, invert);
}
void WebGLRenderingContext::stencilFunc(uint32_t func, int32_t ref, uint32_t mask) {
  makeCurrent();
  gl_.stencilFunc(func, ref, mask);
}
void WebGLRenderingContext::stencilFuncSeparate(uint32_t face, uint32_t func, int32_t ref,
                                                uint32_t mask) {
  makeCurrent();
  gl_.stencilFuncSeparate(face, func, ref, mask);
}
void WebGLRenderingContext::stencilMask(uint32_t mask) {
  makeCurrent();
  gl_.stencilMask(mask);
}
void WebGLRenderingContext::stencilMaskSeparate(uint32_t face, uint32_t mask) {
  makeCurrent();
  gl_.stencilMaskSeparate(face, mask);
}
void WebGLRenderingContext::stencilOp(uint32_t fail, uint32_t zfail, uint32_t zpass) {
  makeCurrent();
  gl_.stencilOp(fail, zfail, zpass);
}
void WebGLRenderingContext::stencilOpSeparate(uint32_t face, uint32_t fail, uint32_t zfail,
                                              uint32_t zpass) {
  makeCurrent();
  gl_.stencilOpSeparate(face, fail, zfail, zpass);
}
uint32_t WebGLRenderingContext::checkFramebufferStatus(uint32_t target) {
  makeCurrent();
  uint32_t status = 0;
  if (target == GL_FRAMEBUFFER && owedFramebufferStatus(&status)) return status;
  makeOwedStorage();
  return glCheckFramebufferStatus(target);
}
uint32_t WebGLRenderingContext::getError() {
  makeCurrentToAsk();
  if (!pendingErrors.empty()) {
    uint32_t error = pendingErrors.front();
    pendingErrors.erase(pendingErrors.begin());
    return error;
  }
  return glGetError();
}
void WebGLRenderingContext::synthesizeError(uint32_t error, const char* operation, const char* message) {
  const char* errorName = error == GL_INVALID_ENUM        ? "GL_INVALID_ENUM"
                          : error == GL_INVALID_VALUE     ? "GL_INVALID_VALUE"
                          : error == GL_INVALID_OPERATION ? "GL_INVALID_OPERATION"
                                                          : "GL_OUT_OF_MEMORY";
  logMessage(LOG_ERROR, "WebGL.%s: Error(%s): %s", operation, errorName, message);
  if (std::find(pendingErrors.begin(), pendingErrors.end(), error) == pendingErrors.end()) {
    pendingErrors.push_back(error);
  }
}
bool WebGLRenderingContext::ownsObject(const WebGLObject* object, const char* operation) {
  if (mayUse(object)) return true;
  synthesizeError(GL_INVALID_OPERATION, operation, "object does not belong to this context");
  return false;
}

bool WebGLRenderingContext::isEnabled(uint32_t cap) {
  makeCurrent();
  if (cap == GL_DEPTH_TEST) return depthTestOn;
  if (cap == GL_STENCIL_TEST) return stencilTestOn;
  return glIsEnabled(cap) == GL_TRUE;
}
void WebGLRenderingContext::finish() {
  makeCurrent();
  glFlush();
}
void WebGLRenderingContext::flush() {
  makeCurrent();
  glFlush();
}
void WebGLRenderingContext::hint(uint32_t, uint32_t) { makeCurrent(); }

// ---- viewport and scissor ------------------------------------------------------

bool WebGLRenderingContext::drawsToScreen() const {
  GLStateShadow* shadow = gl_.shadow();
  return glContext && glContext->madeAsRoot() && shadow &&
         shadow->framebuffer == defaultFramebuffer;
}

ContextBox WebGLRenderingContext::mapToScreen(int32_t x, int32_t y, int32_t w, int32_t h) const {
  const ViewMetrics& view = glContext->viewMetrics();
  float sx = view.getViewportScaleX() * canvasPerBufferX;
  float sy = view.getViewportScaleY() * canvasPerBufferY;
  float ox = view.getViewportOffsetX(), oy = view.getViewportOffsetY();
  // A script may pass any int; scaled, it can leave the int range, and the
  // conversion back must not overflow. GL clamps sizes to its own limits.
  auto toInt = [](double v) {
    if (!(v == v)) return int32_t(0);
    return int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
  };
  ContextBox box;
  box.x = toInt(double(sx) * x + ox);
  box.y = toInt(double(sy) * y + oy);
  box.width = toInt(double(sx) * w);
  box.height = toInt(double(sy) * h);
  return box;
}

namespace {

ContextBox boxOf(const ShadowBox& box, const ContextBox& unset) {
  if (box.width < 0 || box.height < 0) return unset;
  return ContextBox{box.x, box.y, box.width, box.height};
}

ContextBox intersect(const ContextBox& a, const ContextBox& b) {
  int64_t left = std::max<int64_t>(a.x, b.x), bottom = std::max<int64_t>(a.y, b.y);
  int64_t right = std::min<int64_t>(int64_t(a.x) + a.width, int64_t(b.x) + b.width);
  int64_t top = std::min<int64_t>(int64_t(a.y) + a.height, int64_t(b.y) + b.height);
  if (right <= left || top <= bottom) return ContextBox{};
  return ContextBox{int32_t(left), int32_t(bottom), int32_t(right - left), int32_t(top - bottom)};
}

// The canvas's box on the screen framebuffer: from where its viewport
// starts (mapToScreen truncates) to its far edges rounded, so that a canvas
// stretched over the view reaches the view's edge although its scale is not
// exact in float.
ContextBox canvasBoxOnScreen(const ViewMetrics& view) {
  const double width = view.getCanvasWidth(), height = view.getCanvasHeight();
  double sx = view.getViewportScaleX(), sy = view.getViewportScaleY();
  double ox = view.getViewportOffsetX(), oy = view.getViewportOffsetY();
  auto side = [](double offset, double extent) {
    int64_t start = int64_t(offset);
    int64_t end = std::max(start + int64_t(extent), int64_t(std::llround(offset + extent)));
    return std::pair{start, end};
  };
  auto [left, right] = side(ox, sx * width);
  auto [bottom, top] = side(oy, sy * height);
  auto clampInt = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return ContextBox{clampInt(left), clampInt(bottom), clampInt(right - left), clampInt(top - bottom)};
}

}  // namespace

WebGLRenderingContext::CanvasBoxClip WebGLRenderingContext::clipToCanvasBox(bool clearing) {
  CanvasBoxClip clip;
  GLStateShadow* shadow = gl_.shadow();
  if (!shadow || !drawsToScreen()) return clip;
  const ViewMetrics& metrics = glContext->viewMetrics();
  const ContextBox view{0, 0, metrics.getPixelWidth(), metrics.getPixelHeight()};
  // Before the view has its geometry there is no box to keep to.
  if (view.width <= 0 || view.height <= 0 || metrics.getWindowWidth() <= 0) return clip;
  const ContextBox box = canvasBoxOnScreen(metrics);
  bool scissorOn = shadow->isEnabled(GL_SCISSOR_TEST);
  ContextBox reach = scissorOn ? boxOf(shadow->scissorBox, view) : view;
  if (!clearing) reach = intersect(reach, boxOf(shadow->viewport, view));
  if (intersect(reach, box) == reach) return clip;
  clip.active = true;
  clip.scissorWasOn = scissorOn;
  clip.scissor = boxOf(shadow->scissorBox, view);
  ContextBox inside = intersect(reach, box);
  if (!scissorOn) gl_.enable(GL_SCISSOR_TEST);
  gl_.scissor(inside.x, inside.y, inside.width, inside.height);
  return clip;
}

void WebGLRenderingContext::endCanvasBoxClip(const CanvasBoxClip& clip) {
  if (!clip.active) return;
  gl_.scissor(clip.scissor.x, clip.scissor.y, clip.scissor.width, clip.scissor.height);
  if (!clip.scissorWasOn) gl_.disable(GL_SCISSOR_TEST);
}

void WebGLRenderingContext::viewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  makeCurrent();
  boxesFollowSize = false;
  ContextBox box{x, y, w, h};
  CanvasRenderingContext::viewport = box;
  if (drawsToScreen()) {
    ContextBox mapped = mapToScreen(x, y, w, h);
    gl_.viewport(mapped.x, mapped.y, mapped.width, mapped.height);
    glContext->viewportScaled = true;
  } else {
    gl_.viewport(x, y, w, h);
    if (glContext) glContext->viewportScaled = false;
  }
}

void WebGLRenderingContext::scissor(int32_t x, int32_t y, int32_t w, int32_t h) {
  makeCurrent();
  boxesFollowSize = false;
  scissorBox = ContextBox{x, y, w, h};
  if (drawsToScreen()) {
    ContextBox mapped = mapToScreen(x, y, w, h);
    gl_.scissor(mapped.x, mapped.y, mapped.width, mapped.height);
    glContext->scissorScaled = true;
  } else {
    gl_.scissor(x, y, w, h);
    if (glContext) glContext->scissorScaled = false;
  }
}

void WebGLRenderingContext::markFrameContent() {
  boxesFollowSize = false;
  if (framebuffer || !glContext) return;
  if (isDirect()) {
    glContext->hasFrameContent = true;
    return;
  }
  // A context of its own whose drawing texture the screen shows (its canvas
  // became the main one after an earlier canvas took the main context, as
  // an engine's WebGL probe does): the frame has content all the same.
  GLContext* main = mainGLContextOf(nativeContext);
  if (main && main->attachedContext == this) main->hasFrameContent = true;
}

}  // namespace vorel

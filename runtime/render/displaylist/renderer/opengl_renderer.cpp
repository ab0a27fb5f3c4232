// OpenGLRenderer: life, GL state, sizes, render buffers, pixels, textures of
// bitmap data and the text canvas.

#include "runtime/render/displaylist/renderer/opengl_renderer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/core/native_context.h"
#include "runtime/render/canvas2d/canvas_rendering_context_2d.h"
#include "runtime/render/displaylist/display_list.h"
#include "runtime/render/displaylist/display_filter.h"
#include "runtime/render/displaylist/renderer/gl_render_buffer.h"
#include "runtime/render/displaylist/renderer/render_programs.h"
#include "runtime/render/image/image.h"
#include "runtime/render/image/image_system.h"
#include "runtime/render/webgl/webgl_objects.h"
#include "runtime/render/webgl/webgl_rendering_context.h"

namespace vorel {

namespace {

// Alpha, antialias and stencil.
constexpr int32_t kContextAttributes = 11;
// The vertices of 4096 quads are numbered 0 to 16383, which fits the 16-bit indices.
constexpr int32_t kQuadListQuads = 4096;

// Builds the index list for quads of four vertices in a row, two triangles sharing the diagonal
// from the first to the third vertex. Quad 1 gives 4, 5, 6 and 4, 6, 7.
std::vector<uint16_t> quadList() {
  std::vector<uint16_t> list(static_cast<size_t>(kQuadListQuads) * 6);
  for (int32_t q = 0; q < kQuadListQuads; ++q) {
    auto base = static_cast<uint16_t>(4 * q);
    uint16_t* at = list.data() + static_cast<size_t>(q) * 6;
    at[0] = base;
    at[1] = static_cast<uint16_t>(base + 1);
    at[2] = static_cast<uint16_t>(base + 2);
    at[3] = base;
    at[4] = static_cast<uint16_t>(base + 2);
    at[5] = static_cast<uint16_t>(base + 3);
  }
  return list;
}

}  // namespace

std::unique_ptr<DisplayListRenderer> makeOpenGLRenderer(DisplayList& displayList) {
  return std::make_unique<OpenGLRenderer>(displayList);
}

OpenGLRenderer::OpenGLRenderer(DisplayList& list) : Renderer(list) { init(); }

// Takes GL objects down while the context still exists and is current, which is why webgl_ goes
// last. The ids are zeroed before the render buffers they name are released.
OpenGLRenderer::~OpenGLRenderer() {
  if (webgl_) {
    webgl_->makeCurrent();
    if (vertexBuffer_) webgl_->deleteBuffer(vertexBuffer_.get());
    if (indexBuffer_) webgl_->deleteBuffer(indexBuffer_.get());
    vertexBuffer_.reset();
    indexBuffer_.reset();
    activeRenderBufferId_ = boundRenderBufferId_ = 0;
    releaseAllDisplayRenderBuffers(host);
    // Filters keep a pointer to their custom program, which goes with the
    // cache: a later renderer must make its own.
    host.filters.forEach([](uint32_t, void* p) { static_cast<DisplayFilter*>(p)->customProgram = nullptr; });
    // Points into the program cache, so it is cleared before the cache goes.
    currentProgram_ = nullptr;
    programs_.reset();
  }
  textCanvas_.reset();
  webgl_.reset();
}

// Creates the context, programs and buffers and sets the starting GL state. The constructor runs
// it, and begin and getContext run it again if there is no context.
void OpenGLRenderer::init() {
  Renderer::init();
  // The old cache goes first, while the context it was built on is still held.
  programs_.reset();
  context_ = displayList ? displayList->context() : nullptr;
  webgl_ = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(context_, nullptr, kContextAttributes));
  programs_ = std::make_unique<ProgramCache>(webgl_.get());
  WebGLRenderingContext* gl = webgl_.get();
  gl->makeCurrent();
  gl->disable(GL_DEPTH_TEST);
  gl->disable(GL_CULL_FACE);
  gl->enable(GL_BLEND);
  // Colours are premultiplied by their alpha, so the source is added whole and just the
  // destination is scaled. getTexture asks for the same premultiplied form when pixels are
  // unpacked.
  gl->blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl->colorMask(true, true, true, true);
  gl->activeTexture(GL_TEXTURE0);
  vertexBuffer_ = ObjectRef<WebGLBuffer>::adopt(gl->createBuffer());
  gl->bindBuffer(GL_ARRAY_BUFFER, vertexBuffer_.get());
  indexBuffer_ = ObjectRef<WebGLBuffer>::adopt(gl->createBuffer());
  // Both buffers stay bound: the uploads and the attribute pointers work on whatever is bound,
  // without naming a buffer.
  gl->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_.get());
  uploadQuadIndices();
  // A program recorded for an earlier context must not make useRenderProgram return early.
  currentProgram_ = nullptr;
  useRenderProgram(programs_->get(kProgramTexture));
  setUniforms(currentProgram_, nullptr, -1, -1);
  // Applies a resize that arrived while there was no context to carry it out.
  if (pendingResize_) {
    pendingResize_ = false;
    resize(pendingWidth_, pendingHeight_);
  }
}

// Fills the bound index buffer with the quad list, which is computed once and then kept. The flag
// lets execute skip the upload until a custom index list has replaced it.
void OpenGLRenderer::uploadQuadIndices() {
  static const std::vector<uint16_t> list = quadList();
  webgl_->bufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<int64_t>(list.size() * sizeof(uint16_t)), list.data(),
                     GL_STATIC_DRAW);
  quadIndicesBound_ = true;
}

// Returns the one canvas on which both text fields and graphics are painted, made on first use. As
// it is shared, painters must set size and transform themselves. With the middle baseline, a run's
// y is the centre line of its text.
CanvasRenderingContext2D* OpenGLRenderer::getContext() {
  if (!webgl_) init();
  if (!textCanvas_) {
    auto* canvas = new CanvasRenderingContext2D(context_, nullptr);
    textCanvas_ = ObjectRef<CanvasRenderingContext2D>::adopt(canvas);
    canvas->nativeSetFontPath("Arial");
    canvas->nativeSetTextAlign("left");
    canvas->nativeSetTextBaseline("middle");
  }
  return textCanvas_.get();
}

DisplayRenderBuffer* OpenGLRenderer::createRenderBuffer() {
  if (!webgl_) return nullptr;
  return new GLRenderBuffer(host, webgl_.get(), separateDepthStencil_);
}

GLRenderBuffer* OpenGLRenderer::renderBufferById(int32_t id) const {
  // Null for an unknown id and for a render buffer of another class, so callers need a single
  // test.
  return dynamic_cast<GLRenderBuffer*>(displayRenderBufferById(host, id));
}

void OpenGLRenderer::begin() {
  if (!webgl_) init();
  // Only the outermost begin resets the GL state; a nested one must not disturb the target and
  // clipping of the traversal around it. The test has to come before the base class's begin.
  if (!traversing()) {
    prepareFrameState();
    invalidateLoadedImages();
  }
  Renderer::begin();
}

// Goes through the bitmaps that getTexture could not serve because their image was still loading.
// Once an image is complete, the nodes that use it are invalidated, so that they are drawn again
// and getTexture can make the texture. Ids whose bitmap data or image is gone, or whose source is
// no longer an image, are dropped from the list.
void OpenGLRenderer::invalidateLoadedImages() {
  if (loadingImages_.empty()) return;
  DisplayList* list = host.list.get();
  ImageSystem* images = context_ ? context_->images.get() : nullptr;
  std::vector<int32_t> still;
  for (int32_t id : loadingImages_) {
    DisplayBitmapData* data = list ? list->bitmapDataById(id) : nullptr;
    if (!data || data->sourceKind != kDisplaySourceImage || !images) continue;
    Image* image = data->sourceId >= 0 ? images->get(static_cast<uint32_t>(data->sourceId)) : nullptr;
    if (!image) continue;
    if (!image->complete) {
      still.push_back(id);
      continue;
    }
    for (int32_t user : data->users) {
      if (DisplayObject* node = displayObjectById(host, user)) node->invalidate(true);
    }
  }
  loadingImages_ = std::move(still);
}

void OpenGLRenderer::end() {
  closeCommands();
  execute();
}

void OpenGLRenderer::prepareFrameState() {
  // Other code draws on the same GL context between frames (the drawing
  // buffer, canvases): a frame starts from the renderer's own state.
  WebGLRenderingContext* gl = webgl_.get();
  gl->makeCurrent();
  gl->disable(GL_DEPTH_TEST);
  gl->disable(GL_CULL_FACE);
  gl->disable(GL_SCISSOR_TEST);
  gl->disable(GL_STENCIL_TEST);
  gl->enable(GL_BLEND);
  gl->colorMask(true, true, true, true);
  gl->activeTexture(GL_TEXTURE0);
  gl->bindBuffer(GL_ARRAY_BUFFER, vertexBuffer_.get());
  gl->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_.get());
  // The recorded mode and GL's blend function are reset together so that they agree from the
  // start.
  currentBlendMode = 0;
  setBlendMode(0);
  // Forces the first useRenderProgram of the frame to set program and attribute pointers, which
  // other drawing may have changed.
  currentProgram_ = nullptr;
  // The target's records must match the scissor and stencil tests switched off above.
  screenTarget->stencilDepth = 0;
  screenTarget->stencilEnabled = false;
  screenTarget->scissorEnabled = false;
  screenTarget->clipActive = false;
  // Drawing resumes in the active render buffer; if that buffer no longer exists, the screen
  // becomes the target.
  if (GLRenderBuffer* active = renderBufferById(activeRenderBufferId_)) {
    bindRenderBuffer(active);
  } else {
    activeRenderBufferId_ = 0;
    bindRenderBuffer(nullptr);
  }
}

// Sets the blend function for premultiplied colours. 0 draws over, 1 adds, 2 erases the
// destination by the source's alpha, and 3 keeps the destination in proportion to it: under a
// source alpha of 0.25, mode 2 leaves 0.75 of what was there and mode 3 leaves 0.25. Another
// number leaves the blending unchanged.
void OpenGLRenderer::setBlendMode(int32_t mode) {
  switch (mode) {
    case 0:
      webgl_->blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case 1:
      webgl_->blendFunc(GL_ONE, GL_ONE);
      break;
    case 2:
      webgl_->blendFunc(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case 3:
      webgl_->blendFunc(GL_ZERO, GL_SRC_ALPHA);
      break;
    default:
      break;
  }
}

void OpenGLRenderer::setViewport(float width, float height) {
  if (!webgl_) {
    logMessage(LOG_ERROR, "OpenGLRenderer::setViewport: gl context is null");
    return;
  }
  viewportWidth_ = width;
  viewportHeight_ = height;
  if (currentProgram_) {
    for (RenderProgramUniform& u : currentProgram_->uniforms) {
      if (u.name == "projectionVector") {
        webgl_->uniform2f(u.location, width * 0.5f, height * -0.5f);
        // Recorded as the last value sent, so the next setUniforms does not repeat it.
        u.last[0] = width * 0.5f;
        u.last[1] = height * -0.5f;
        u.hasLast = true;
      }
    }
  }
  webgl_->viewport(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
}

// Makes the screen the bound target at its new size. Without a context the size is kept, and init
// calls this again once there is one.
void OpenGLRenderer::resize(float width, float height) {
  Renderer::resize(width, height);
  if (!webgl_) {
    logMessage(LOG_ERROR, "OpenGLRenderer::resize: gl context is null");
    pendingWidth_ = width;
    pendingHeight_ = height;
    pendingResize_ = true;
    return;
  }
  boundRenderBufferId_ = 0;
  webgl_->bindFramebuffer(GL_FRAMEBUFFER, nullptr);
  setViewport(width, height);
  logMessage(LOG_INFO, "resize: %f, %f", static_cast<double>(width), static_cast<double>(height));
}

// Binds a render buffer, or the screen for null or a buffer without a framebuffer, and sets the
// viewport to match. boundRenderBufferId_ follows the GL binding, while activeRenderBufferId_ is
// the target that id 0 stands for in bindTarget.
void OpenGLRenderer::bindRenderBuffer(GLRenderBuffer* buffer) {
  if (!webgl_) {
    logMessage(LOG_ERROR, "OpenGLRenderer::activeBuffer: gl context is null");
    return;
  }
  if (buffer && buffer->framebuffer()) {
    boundRenderBufferId_ = static_cast<int32_t>(buffer->id());
    webgl_->bindFramebuffer(GL_FRAMEBUFFER, buffer->framebuffer());
    setViewport(static_cast<float>(buffer->width), static_cast<float>(buffer->height));
  } else {
    boundRenderBufferId_ = 0;
    webgl_->bindFramebuffer(GL_FRAMEBUFFER, nullptr);
    setViewport(screenTarget->width, screenTarget->height);
  }
}

void OpenGLRenderer::activeBuffer(int32_t renderBufferId, int32_t width, int32_t height) {
  if (!webgl_) {
    logMessage(LOG_ERROR, "OpenGLRenderer::activeBuffer: gl context is null");
    return;
  }
  GLRenderBuffer* buffer = nullptr;
  if (renderBufferId >= 1) {
    buffer = renderBufferById(renderBufferId);
    // An id that names no render buffer selects the screen.
    if (buffer) buffer->resize(width, height);
  }
  activeRenderBufferId_ = buffer ? renderBufferId : 0;
  bindRenderBuffer(buffer);
}

void OpenGLRenderer::getPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out, size_t size) {
  if (!webgl_) {
    logMessage(LOG_ERROR, "OpenGLRenderer::getPixels: gl context is null");
    return;
  }
  if (!out || width < 0 || height < 0) {
    logMessage(LOG_ERROR, "nrGetPixels: no destination or a negative size (%d x %d)", width, height);
    return;
  }
  // RGBA rows are whole words, so the rows need no padding.
  const uint64_t needed = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  if (needed > size) {
    logMessage(LOG_ERROR, "nrGetPixels: %d x %d pixels need %llu bytes; the array holds %zu", width, height,
               static_cast<unsigned long long>(needed), size);
    return;
  }
  webgl_->readPixelsRaw(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out, size, 1);
}

// Returns true only if the setting changed. Bitmap data without a texture gives false, and no
// texture is made for it.
bool OpenGLRenderer::updateTextureSmoothing(DisplayBitmapData* data, bool smooth) {
  WebGLTexture* texture = data ? textureOfResource(data->texture.get()) : nullptr;
  if (!texture || texture->smoothing == smooth) return false;
  texture->setSmoothing(smooth);
  return true;
}

// Returns the texture of a bitmap data, making it on first request and keeping it on the data, so
// later calls find it at once. Null means there is nothing to draw, now or yet.
WebGLTexture* OpenGLRenderer::getTexture(int32_t bitmapDataId) {
  DisplayList* list = host.list.get();
  if (bitmapDataId == -1 || !list || !webgl_) return nullptr;
  DisplayBitmapData* data = list->bitmapDataById(bitmapDataId);
  if (!data) return nullptr;
  if (WebGLTexture* existing = textureOfResource(data->texture.get())) return existing;
  WebGLRenderingContext* gl = webgl_.get();
  // The new texture is left bound, since the upload that follows goes to the bound texture. It
  // carries its creation reference, which is released after a resource has taken its own.
  auto makeTexture = [gl]() {
    WebGLTexture* texture = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, texture);
    gl->pixelStorei(kUnpackPremultiplyAlphaWebGL, 1);
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // ES 2.0 requires clamping, and filters without mipmaps, to sample textures whose sides are
    // not powers of two.
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
  };
  switch (data->sourceKind) {
    case kDisplaySourceRenderBuffer: {
      GLRenderBuffer* buffer = renderBufferById(data->sourceId);
      if (!buffer || !buffer->texture()) return nullptr;
      // The bitmap shares the render buffer's own texture. Nothing was created here, so there is
      // no creation reference to release.
      data->texture = std::make_shared<DisplayGLTexture>(buffer->texture());
      return buffer->texture();
    }
    case kDisplaySourceImage: {
      ImageSystem* images = context_ ? context_->images.get() : nullptr;
      Image* image = images && data->sourceId >= 0 ? images->get(static_cast<uint32_t>(data->sourceId)) : nullptr;
      // An image still loading has no pixels: no texture yet, so the one
      // made once it loaded is not a black one kept for good.
      if (!image) return nullptr;
      if (!image->complete) {
        // Listed once however often it is asked for; begin checks the list and invalidates the
        // users when the image is complete.
        if (std::find(loadingImages_.begin(), loadingImages_.end(), bitmapDataId) == loadingImages_.end()) {
          loadingImages_.push_back(bitmapDataId);
        }
        return nullptr;
      }
      WebGLTexture* texture = makeTexture();
      gl->texImage2D(GL_TEXTURE_2D, 0, image->getInternalFormat(), image->getFormat(), image->getType(), image);
      data->texture = std::make_shared<DisplayGLTexture>(texture);
      texture->release();  // the resource holds it now
      return texture;
    }
    case kDisplaySourceCompressed: {
      const DisplayCompressedTexture* compressed = data->getCompressedData();
      if (data->sourceId == -1 || !compressed) return nullptr;
      WebGLTexture* texture = makeTexture();
      gl->compressedTexImage2D(GL_TEXTURE_2D, compressed->level, static_cast<uint32_t>(compressed->internalFormat),
                               compressed->width, compressed->height, 0, compressed->bytes.size(),
                               compressed->bytes.data());
      // Stored before the alpha mask is looked up, so masks that name each
      // other end instead of recursing.
      data->texture = std::make_shared<DisplayGLTexture>(texture);
      texture->release();
      if (data->linkedBitmapDataId != -1 && data->linkedBitmapDataId != bitmapDataId) {
        // This may create and bind another texture, so it has to follow the upload above. If A and
        // B name each other, A is stored, B is made and finds A already there, and both get their
        // mask.
        if (WebGLTexture* mask = getTexture(data->linkedBitmapDataId); mask && mask != texture) {
          texture->setSource(mask);
        }
      }
      // The pixels are in GL now and later calls return the stored texture, so the compressed
      // bytes are not needed again.
      data->freeCompressedData();
      return texture;
    }
    default:
      logMessage(LOG_WARNING, "%s getTexture id=%d type =%ld error ", "getTexture", bitmapDataId,
                 static_cast<long>(data->sourceKind));
      return nullptr;
  }
}

}  // namespace vorel

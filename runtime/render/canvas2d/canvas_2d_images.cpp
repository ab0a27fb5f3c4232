// The 2D context's image side: drawing images and canvases, putting and
// reading pixels, encoding, and copying the canvas into textures.

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/core/canvas_element.h"
#include "runtime/core/resource_files.h"
#include "runtime/render/canvas2d/canvas_render_target.h"
#include "runtime/render/canvas2d/canvas_rendering_context_2d.h"
#include "runtime/render/canvas2d/image_command.h"
#include "runtime/render/gl/drawing_buffer.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/image/image.h"
#include "runtime/render/image/image_encode.h"
#include "runtime/render/vector/vector_renderer.h"
#include "runtime/render/webgl/webgl_objects.h"

namespace vorel {

namespace {

// "Truncated to an integer is 0", without converting values that do not
// fit an int.
bool truncatesToZero(float value) {
  return std::fabs(value) < 1.0f;
}

// Casting a float that an int cannot hold is undefined, so both ends are pinned before the cast.
// 2147483520 is the largest float below 2^31 (floats there are 128 apart), so the next one up no
// longer fits. NaN becomes 0, and other values lose their fraction: 3.9 gives 3 and -3.9 gives -3.
int32_t clampToInt(float value) {
  if (!(value == value)) return 0;
  if (value >= 2147483520.0f) return 2147483647;
  if (value <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int32_t>(value);
}

// Writes four vertices of x, y, u, v. The corners must come in the order destinationQuad leaves
// them: bottom left, top left, bottom right, top right. The uv list follows the same order, so
// changing one without the other twists or flips the picture.
void fillVertices(ImageCommand& command, const float corners[8], float uL, float vT, float uR, float vB) {
  const float uv[8] = {uL, vB, uL, vT, uR, vB, uR, vT};
  for (int i = 0; i < 4; ++i) {
    command.vertices[i * 4] = corners[i * 2];
    command.vertices[i * 4 + 1] = corners[i * 2 + 1];
    command.vertices[i * 4 + 2] = uv[i * 2];
    command.vertices[i * 4 + 3] = uv[i * 2 + 1];
  }
}

// Both rectangles of a draw, read from 2, 4 or 8 numbers against a source
// of width x height; false for another count.
struct DrawRects {
  // The source side is in pixels of the source; the destination side is in the script's
  // coordinates, before the transform.
  float sx = 0, sy = 0, sw = 0, sh = 0, dx = 0, dy = 0, dw = 0, dh = 0;
};

bool readDrawRects(const float* n, int count, float width, float height, DrawRects* r) {
  // A draw with a number that is not finite does nothing.
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(n[i])) return false;
  }
  // For a 64 x 32 source, the two numbers 10, 20 give the source 0, 0, 64, 32 and the destination
  // 10, 20, 64, 32. Four numbers also set the destination size, and eight give the source
  // rectangle first.
  switch (count) {
    case 2:
      *r = {0, 0, width, height, n[0], n[1], width, height};
      return true;
    case 4:
      *r = {0, 0, width, height, n[0], n[1], n[2], n[3]};
      return true;
    case 8:
      *r = {n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]};
      return true;
    default:
      return false;
  }
}

// A side of negative size starts at its far end instead.
void normaliseSide(float* start, float* size) {
  // A start of 10 with a size of -4 becomes a start of 6 with a size of 4.
  if (*size < 0) {
    *start += *size;
    *size = -*size;
  }
}

// clipSourceToSource compares left with right edges and divides by sw and sh, so it needs them
// positive. The callers have already turned away sides shorter than one, which rules out zero.
void normaliseSource(DrawRects* r) {
  normaliseSide(&r->sx, &r->sw);
  normaliseSide(&r->sy, &r->sh);
}

// A source rectangle running past the source's edges draws only the part
// that exists, into the part of the destination the same ratio maps it to.
// False when nothing of the source is left.
bool clipSourceToSource(DrawRects* r, float width, float height) {
  // Both rectangles are drawn as normalised (a negative size mirrors nothing).
  normaliseSide(&r->dx, &r->dw);
  normaliseSide(&r->dy, &r->dh);
  // The edges are worked out in double, so that adding a large start and a small size does not
  // lose pixels to float rounding.
  const double left = std::max<double>(r->sx, 0), top = std::max<double>(r->sy, 0);
  const double right = std::min<double>(double(r->sx) + r->sw, width);
  const double bottom = std::min<double>(double(r->sy) + r->sh, height);
  // Source rectangles that merely touch an edge have nothing left either.
  if (!(right > left) || !(bottom > top)) return false;
  // Destination units per source pixel, taken from the uncut sizes. With sx -10, sw 40, a source
  // 20 wide, dx 100 and dw 80, kx is 2 and the kept source runs from 0 to 20, so dx becomes 120
  // and dw 40.
  const double kx = double(r->dw) / r->sw, ky = double(r->dh) / r->sh;
  // The destination must be moved before sx and sy are overwritten below, as the shift is measured
  // from the uncut source start.
  r->dx = float(r->dx + (left - r->sx) * kx);
  r->dy = float(r->dy + (top - r->sy) * ky);
  r->dw = float((right - left) * kx);
  r->dh = float((bottom - top) * ky);
  r->sx = float(left);
  r->sy = float(top);
  r->sw = float(right - left);
  r->sh = float(bottom - top);
  return true;
}

// Canvas pixels are stored premultiplied; scripts read and write them
// straight.
void unpremultiply(uint8_t* pixels, size_t count) {
  for (size_t i = 0; i < count; ++i, pixels += 4) {
    // Alpha 255 needs no change, and alpha 0 has no colour to bring back and would divide by zero.
    unsigned a = pixels[3];
    if (a == 0 || a == 255) continue;
    // Adding half of alpha rounds to nearest: colour 64 at alpha 128 gives (16320 + 64) / 128 =
    // 128. The cap at 255 matters for a colour stored larger than its alpha, which would otherwise
    // wrap in the byte.
    for (int c = 0; c < 3; ++c) pixels[c] = static_cast<uint8_t>(std::min(255u, (pixels[c] * 255u + a / 2) / a));
  }
}

// Adding 127 before dividing by 255 rounds to nearest: colour 128 at alpha 128 gives 16511 / 255 =
// 64, which unpremultiply turns back into 128. At alpha 0 the colour becomes 0 and cannot be read
// back.
void premultiplyInto(const uint8_t* source, uint8_t* target, size_t count) {
  for (size_t i = 0; i < count; ++i, source += 4, target += 4) {
    unsigned a = source[3];
    for (int c = 0; c < 3; ++c) target[c] = static_cast<uint8_t>((source[c] * a + 127) / 255);
    target[3] = static_cast<uint8_t>(a);
  }
}

// The quality 0..1 of a script's JPEG request on the encoder's 1..100
// scale; outside that range (or NaN) the usual default.
double jpegQualityOfScript(double quality) {
  // Written as a negated range test because NaN fails both comparisons and so lands here too.
  if (!(quality >= 0.0 && quality <= 1.0)) return 92;
  // 0.8 becomes 80, while 0 rounds to 0 and is raised to 1, the bottom of the scale.
  return std::clamp(std::round(quality * 100.0), 1.0, 100.0);
}

}  // namespace

// Queues the image in the vector renderer's current frame; the pixels are drawn when renderPending
// ends that frame. The checks run before beginFrame, so a draw that shows nothing neither opens a
// frame nor makes the snapshot stale.
void CanvasRenderingContext2D::nativeDrawImage(Image* image, const float* numbers, int count) {
  if (!image) {
    logMessage(LOG_ERROR, "nativeDrawImage: image is null");
    return;
  }
  float width = static_cast<float>(image->width);
  float height = static_cast<float>(image->height);
  DrawRects r;
  if (!readDrawRects(numbers, count, width, height, &r)) return;
  if (count == 2 && (image->width == 0 || image->height == 0)) return;
  if (count == 4 && (truncatesToZero(r.dw) || truncatesToZero(r.dh) || image->width == 0 || image->height == 0)) {
    return;
  }
  // The texture coordinates below divide by the width and height, so neither may be zero.
  if (image->width <= 0 || image->height <= 0) return;
  // A side is tested by its truncated length: 0.9 draws nothing, while -1 still draws, since its
  // sign is turned round just below.
  if (truncatesToZero(r.sw) || truncatesToZero(r.sh) || truncatesToZero(r.dw) || truncatesToZero(r.dh)) return;
  normaliseSource(&r);
  if (!clipSourceToSource(&r, width, height)) return;
  float corners[8];
  // The corners come back already transformed into canvas pixels, so the command carries no
  // matrix. False means that their bounding box misses the canvas.
  if (!destinationQuad(r.dx, r.dy, r.dw, r.dh, corners)) return;
  if (!beginFrame()) return;
  auto command = std::make_unique<ImageCommand>();
  command->image.reset(image);
  // Smoothing is read when the draw is recorded, so a later change does not touch draws already
  // queued.
  command->nearest = !imageSmoothing_;
  // Source pixels become fractions of the image: sx 16 in an image 64 wide gives 0.25. After the
  // clipping these stay between 0 and 1, apart from rounding.
  fillVertices(*command, corners, r.sx / width, r.sy / height, (r.sx + r.sw) / width, (r.sy + r.sh) / height);
  vectorRenderer_->addImageCommand(std::move(command));
}

// Works like nativeDrawImage, but samples a texture obtained from the source's context. For a 2D
// source, that texture is a snapshot, which also lets a canvas be drawn onto itself without
// reading the texture it is writing.
void CanvasRenderingContext2D::nativeDrawCanvas(CanvasElement* source, const float* numbers, int count) {
  if (!source) return;
  float width = static_cast<float>(source->width);
  float height = static_cast<float>(source->height);
  DrawRects r;
  if (!readDrawRects(numbers, count, width, height, &r)) return;
  if (truncatesToZero(r.sw) || truncatesToZero(r.sh) || truncatesToZero(r.dw) || truncatesToZero(r.dh)) return;
  if (source->width <= 0 || source->height <= 0) return;
  normaliseSource(&r);
  if (!clipSourceToSource(&r, width, height)) return;
  float corners[8];
  if (!destinationQuad(r.dx, r.dy, r.dw, r.dh, corners)) return;
  CanvasRenderingContext* sourceContext = source->renderingContext();
  if (!sourceContext) {
    // A canvas that never had a context is transparent black. Composited
    // over (source-over, source-atop, destination-over, destination-out,
    // lighter, xor) it changes nothing; the operations that keep only
    // where the source is opaque empty the area it covers.
    static constexpr bool kKeepsDestination[12] = {true, true, false, false, true, true,
                                                   false, true, false, true, false, true};
    const int32_t op = compositeOperation;
    if (op >= 1 && op <= 11 && kKeepsDestination[op]) return;
    // The untransformed rectangle goes in here, not the corners, because clearRect does its own
    // transform test. Its numbers are cut towards zero, so 10.7 becomes 10.
    clearRect(clampToInt(r.dx), clampToInt(r.dy), clampToInt(r.dw), clampToInt(r.dh));
    return;
  }
  // The 2D getTexture returns the pointer with a reference already counted for the caller.
  // Adopting takes over that count; counting again would keep the texture alive for good.
  ObjectRef<WebGLTexture> texture = ObjectRef<WebGLTexture>::adopt(sourceContext->getTexture());
  if (!texture) return;
  // The source may have been this context: its copy ended the frame.
  makeCurrent();
  // The frame is opened after the source's texture is fetched. Were it opened earlier and the
  // source this same canvas, the fetch would end it, and the command would be added outside a
  // frame.
  if (!beginFrame()) return;
  auto command = std::make_unique<ImageCommand>();
  // Opening the frame marked this canvas's snapshot stale, and a later getTexture may replace it.
  // The reference held here keeps the sampled texture alive until the command is done.
  command->source = texture;
  command->nearest = !imageSmoothing_;
  fillVertices(*command, corners, r.sx / width, r.sy / height, (r.sx + r.sw) / width, (r.sy + r.sh) / height);
  vectorRenderer_->addImageCommand(std::move(command));
}

// Takes straight RGBA rows of width pixels each, top row first. dx and dy place the whole data
// block; the dirty rectangle picks the part of it to copy, in the data's own coordinates.
void CanvasRenderingContext2D::nativePutImageData(const uint8_t* bytes, size_t length, int32_t width,
                                                  int32_t height, int32_t dx, int32_t dy, int32_t dirtyX,
                                                  int32_t dirtyY, int32_t dirtyW, int32_t dirtyH) {
  if (width <= 0 || height <= 0 || !bytes) return;
  // The product is taken in 64 bits, where even the two largest ints times 4 still fit; in 32 bits
  // a large size could wrap to a small one and pass the length check.
  uint64_t need = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  if (length < need) return;
  // A limit of 0 means there is no GL context. The size check is then skipped, and the context
  // test further down ends the call.
  int32_t limit = getMaxTextureSize();
  if (limit > 0 && (width > limit || height > limit)) {
    logMessage(LOG_WARNING, "putImageData: %d x %d exceeds the texture limit %d", width, height, limit);
    return;
  }
  // The dirty rectangle, made positive and cut to the data (in 64 bits: a
  // script may pass any int).
  int64_t x0 = dirtyX, y0 = dirtyY, x1 = x0 + dirtyW, y1 = y0 + dirtyH;
  // A dirtyX of 10 with a dirtyW of -4 spans 10 to 6, which is swapped to 6 to 10.
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, width);
  y1 = std::min<int64_t>(y1, height);
  if (x1 <= x0 || y1 <= y0) return;
  // The part that lands on the canvas, in canvas pixels.
  int64_t left = std::max<int64_t>(static_cast<int64_t>(dx) + x0, 0);
  // With dy -5 and y0 0, top becomes 0, and top - dy = 5 is then the first data row used.
  int64_t top = std::max<int64_t>(static_cast<int64_t>(dy) + y0, 0);
  int64_t right = std::min<int64_t>(static_cast<int64_t>(dx) + x1, renderTarget_->width());
  int64_t bottom = std::min<int64_t>(static_cast<int64_t>(dy) + y1, renderTarget_->height());
  if (right <= left || bottom <= top) return;
  if (!renderTarget_->getGLContext()) return;
  // The pixels replace what is there as they are: no transform, alpha,
  // composite or clip. What was drawn before goes first; the rows are
  // written straight into the canvas's texture (top row first, as the
  // canvas keeps them).
  makeCurrent();
  // Binding the target also makes its storage if it is dirty, so that the upload below has a
  // texture of the right size to write into.
  renderPending(true);
  // These pixels bypass beginFrame, which otherwise marks the snapshot stale, so it has to be done
  // here.
  snapshotValid_ = false;
  const int32_t columns = static_cast<int32_t>(right - left);
  const int32_t rows = static_cast<int32_t>(bottom - top);
  std::vector<uint8_t> pixels(static_cast<size_t>(columns) * rows * 4);
  for (int32_t row = 0; row < rows; ++row) {
    // Turns a canvas position back into a data position by taking off dx and dy. With dx -5 and
    // left 0, each row is read from its sixth pixel on.
    const size_t from = (static_cast<size_t>(top - dy + row) * width + static_cast<size_t>(left - dx)) * 4;
    premultiplyInto(bytes + from, pixels.data() + static_cast<size_t>(row) * columns * 4, columns);
  }
  gl_.activeTexture(GL_TEXTURE0);
  gl_.bindTexture(GL_TEXTURE_2D, renderTarget_->texture());
  // Four-byte pixels make every row a multiple of 4 bytes, so the tightly packed rows match this
  // alignment without padding.
  gl_.pixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl_.texSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(left), static_cast<GLint>(top), columns, rows, GL_RGBA,
                    GL_UNSIGNED_BYTE, pixels.data());
  gl_.bindTexture(GL_TEXTURE_2D, 0);
  // Raises the version that takeChangeSinceShown compares, so that the next present shows the new
  // pixels.
  renderTarget_->noteContentChanged();
}

// Fills output with w x h straight RGBA pixels. No row is flipped, because the canvas keeps its
// top row first and readPixels starts at row 0. A buffer that is too short is left untouched.
void CanvasRenderingContext2D::nativeGetImageData(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* output,
                                                  size_t length) {
  if (w <= 0 || h <= 0 || !output) return;
  uint64_t need = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4;
  if (length < need) return;
  if (!renderTarget_->getGLContext()) return;
  makeCurrent();
  // Forced, because readPixels reads whatever is attached to the framebuffer. Another canvas may
  // have attached its texture since, and this binds ours again even when nothing is waiting to be
  // drawn.
  renderPending(true);
  gl_.flush();
  // Pixels outside the canvas read as transparent.
  std::fill(output, output + need, 0);
  int32_t x0 = std::max(x, 0);
  int32_t y0 = std::max(y, 0);
  // The sum is taken in 64 bits, as x + w can pass the largest int.
  int32_t x1 = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(x) + w, renderTarget_->width()));
  int32_t y1 = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(y) + h, renderTarget_->height()));
  // A region wholly off the canvas keeps the zeros written above.
  if (x1 <= x0 || y1 <= y0) return;
  gl_.pixelStorei(GL_PACK_ALIGNMENT, 4);
  if (x0 == x && y0 == y && x1 - x0 == w && y1 - y0 == h) {
    gl_.readPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, output);
  } else {
    // OpenGL ES 2.0 cannot leave gaps between the rows it reads, so a partly covered region is
    // read tightly packed and then copied row by row into place.
    std::vector<uint8_t> inside(static_cast<size_t>(x1 - x0) * (y1 - y0) * 4);
    gl_.readPixels(x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, inside.data());
    size_t rowBytes = static_cast<size_t>(x1 - x0) * 4;
    for (int32_t row = 0; row < y1 - y0; ++row) {
      // With x -2, x0 is 0, so each row starts two pixels in, leaving the two before it
      // transparent.
      uint8_t* target = output + (static_cast<size_t>(row + y0 - y) * w + (x0 - x)) * 4;
      std::copy(inside.data() + row * rowBytes, inside.data() + (row + 1) * rowBytes, target);
    }
  }
  // Runs over the whole output; the zeros outside the canvas have alpha 0 and are skipped.
  unpremultiply(output, need / 4);
}

std::string CanvasRenderingContext2D::toDataURL() {
  int32_t w = renderTarget_->width();
  int32_t h = renderTarget_->height();
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  // Without a GL context this returns early, and the vector's own zeros are encoded as a
  // transparent picture.
  nativeGetImageData(0, 0, w, h, pixels.data(), pixels.size());
  return pixelsToDataURL(pixels.data(), w, h, false, w, h);
}

// Reads the region, has it written at destWidth x destHeight to a new temp file, and returns the
// path that scripts use. An empty string means that nothing usable was saved.
std::string CanvasRenderingContext2D::toTempFilePathSync(int32_t x, int32_t y, int32_t w, int32_t h,
                                                         int32_t destWidth, int32_t destHeight, bool isJpeg,
                                                         double quality) {
  // Without a GL context the limit would be 0; raised to 1, it refuses all but a 1 x 1 region. The
  // checks come before the pixel buffer is allocated, so its size stays bounded.
  int32_t limit = std::max(getMaxTextureSize(), 1);
  if (w <= 0 || h <= 0 || w > limit || h > limit) {
    logMessage(LOG_ERROR, "toTempFilePathSync: region %d x %d cannot be saved", w, h);
    return "";
  }
  if (!savedImageSizeFits(destWidth, destHeight, limit)) {
    logMessage(LOG_ERROR, "toTempFilePathSync: a picture of %d x %d cannot be saved", destWidth, destHeight);
    return "";
  }
  std::string nativePath;
  std::string scriptPath;
  newTempFilePath(nativeContext, &nativePath, &scriptPath, isJpeg ? ".jpg" : ".png");
  if (nativePath.empty() || nativePath[0] != '/') {
    // Without the game file system's folders the name would land in
    // whatever the working folder is.
    logMessage(LOG_ERROR, "toTempFilePathSync: the game file system has no tmp folder");
    return "";
  }
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  nativeGetImageData(x, y, w, h, pixels.data(), pixels.size());
  // The 0..1 quality is converted for JPEG only; otherwise the number is passed on as it came.
  if (!saveImageFile(nativePath, pixels.data(), w, h, false, destWidth, destHeight, 4,
                     isJpeg ? jpegQualityOfScript(quality) : quality, isJpeg)) {
    return "";
  }
  return scriptPath;
}

// Gives the texture new storage of the canvas's size and draws the canvas into it as one textured
// quad. The shared framebuffer is left with the target texture attached, so the canvas has to be
// bound again before anything else is drawn into it; renderPending does that.
void CanvasRenderingContext2D::copyToTexture(uint32_t texture, uint32_t target, int32_t level,
                                             uint32_t internalFormat) {
  GLContext* gl = renderTarget_->getGLContext();
  if (!gl) return;
  makeCurrent();
  // Pending drawing has to reach the canvas's own texture while that is still the one attached.
  renderPending(true);
  int32_t w = renderTarget_->width();
  int32_t h = renderTarget_->height();
  gl_.activeTexture(GL_TEXTURE0);
  gl_.bindTexture(GLStateShadow::normalizeTextureTarget(target), texture);
  gl_.texImage2D(target, level, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // Takes the canvas's texture off the framebuffer before it is sampled below. Sampling a texture
  // that is also being drawn into is undefined.
  gl_.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, level);
  gl_.viewport(0, 0, w, h);
  // A clear obeys the colour mask, so all four channels are opened first.
  gl_.colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl_.clearColor(0, 0, 0, 0);
  gl_.clear(GL_COLOR_BUFFER_BIT);
  gl_.bindTexture(GL_TEXTURE_2D, renderTarget_->texture());
  gl_.disable(GL_CULL_FACE);
  gl_.disable(GL_DEPTH_TEST);
  gl_.disable(GL_SCISSOR_TEST);
  gl_.disable(GL_STENCIL_TEST);
  // With blending off, the premultiplied pixels are copied unchanged.
  gl_.disable(GL_BLEND);
  DrawingBufferProgram* program = gl->getDrawingBufferProgram();
  if (program && program->program) {
    // Each vertex is x, y, u, v. The bottom of the target (y -1) samples v 0, so row 0 stays row 0
    // and the copy is not flipped.
    static const float kQuad[16] = {-1, 1, 0, 1, -1, -1, 0, 0, 1, 1, 1, 1, 1, -1, 1, 0};
    static const uint16_t kIndices[6] = {2, 1, 0, 1, 2, 3};
    gl_.useProgram(program->program);
    // With no buffers bound, the pointers below are read as addresses in memory; with one bound
    // they would be taken as offsets into it.
    gl_.bindBuffer(GL_ARRAY_BUFFER, 0);
    gl_.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    GLuint position = static_cast<GLuint>(program->positionLocation);
    GLuint coord = static_cast<GLuint>(program->coordLocation);
    gl_.enableVertexAttribArray(position);
    gl_.enableVertexAttribArray(coord);
    gl_.vertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), kQuad);
    gl_.vertexAttribPointer(coord, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), kQuad + 2);
    gl_.drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kIndices);
    gl_.disableVertexAttribArray(position);
    gl_.disableVertexAttribArray(coord);
    gl_.useProgram(0);
  }
  gl_.bindTexture(GL_TEXTURE_2D, 0);
}

// Copies straight from the framebuffer into part of an existing texture. The level must already
// have storage with room for the whole canvas at the given offset, otherwise GL rejects the copy.
void CanvasRenderingContext2D::copySubToTexture(uint32_t texture, uint32_t target, int32_t level, int32_t xOffset,
                                                int32_t yOffset) {
  if (!renderTarget_->getGLContext()) return;
  makeCurrent();
  // Forced so that the canvas is the attached picture, since copyTexSubImage2D reads from the
  // framebuffer.
  renderPending(true);
  GLenum binding = GLStateShadow::normalizeTextureTarget(target);
  gl_.bindTexture(binding, texture);
  gl_.copyTexSubImage2D(target, level, xOffset, yOffset, 0, 0, renderTarget_->width(), renderTarget_->height());
  gl_.flush();
  gl_.bindTexture(binding, 0);
}

// Returns a copy of the canvas, so that drawing on it later does not change what the caller holds.
// Calls with no drawing in between share one copy. The caller gets a reference of its own and must
// release it; null means there is no GL context.
WebGLTexture* CanvasRenderingContext2D::getTexture() {
  if (!renderTarget_->getGLContext()) return nullptr;
  if (!snapshotValid_) {
    makeCurrent();
    GLuint name = gl_.genTexture();
    // Drops only this context's reference to the old snapshot; commands that still use it keep
    // theirs.
    snapshot_ = ObjectRef<WebGLTexture>::adopt(new WebGLTexture(nativeContext, name, false));
    gl_.activeTexture(GL_TEXTURE0);
    gl_.bindTexture(GL_TEXTURE_2D, name);
    // OpenGL ES 2.0 samples a texture whose sides are not powers of two only with clamped edges
    // and a filter without mipmaps.
    gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl_.bindTexture(GL_TEXTURE_2D, 0);
    copyToTexture(name, GL_TEXTURE_2D, 0, GL_RGBA);
    // Set after the copy, which ends any open frame; the next beginFrame clears it again.
    snapshotValid_ = true;
  }
  // One count for the caller, on top of the one that snapshot_ holds.
  snapshot_->retain();
  return snapshot_.get();
}

// Hands over the canvas's own texture instead of copying pixels. A texture passed in first becomes
// the canvas's; binding then remakes its storage and draws the pending frame into it.
WebGLTexture* CanvasRenderingContext2D::copyToTextureObject(WebGLTexture* texture) {
  if (!renderTarget_->getGLContext()) return texture;
  makeCurrent();
  if (texture) renderTarget_->adoptTexture(texture->getName());
  renderPending(true);
  // From here the target no longer knows the name and so cannot delete it; its next prepare makes
  // a new texture.
  uint32_t name = renderTarget_->giveUpTexture();
  if (texture) return texture;
  return new WebGLTexture(nativeContext, name, false);
}

}  // namespace vorel

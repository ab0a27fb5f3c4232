// Fuzz target of the GL command batch decoder. The runtime is set up once: a
// native context whose main GL context draws into a small renderbuffer, a
// WebGL context on it and a 2D context. Each input gets a fresh GLBatch with
// a few batch objects and both contexts registered, and is decoded three
// ways: as it stands (which usually meets "no context selected"), after a
// select of the WebGL context and after a select of the 2D context, so the
// fuzzer spends its time inside the commands. Every buffer is an exact heap
// block, so a read past the word count is caught by the sanitizer.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/core/native_context.h"
#include "runtime/core/view_metrics.h"
#include "runtime/render/batch/gl_batch.h"
#include "runtime/render/batch/gl_batch_format.h"
#include "runtime/render/canvas2d/canvas_rendering_context_2d.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/image/image_cache.h"
#include "runtime/render/image/image_system.h"
#include "runtime/render/webgl/webgl_rendering_context.h"
#include "tests/support/gl_runtime.h"

namespace {

using namespace vorel;

constexpr int kSize = 32;
// Sizes a decoded command can ask for are capped here, so that one input
// cannot spend the fuzzer's time (or memory) on a huge canvas.
constexpr uint32_t kMaxCanvasSide = 256;

struct Runtime {
  Runtime() {
    setSystemLogEnabled(false);
    webgl = new WebGLRenderingContext(gl.context, nullptr, 7);
    canvas2d = new CanvasRenderingContext2D(gl.context, nullptr);
    canvas2d->resize(kSize, kSize);
  }

  test::GLRuntime gl{RuntimeParts{}, kSize};  // nothing assembled: the decoder alone
  WebGLRenderingContext* webgl = nullptr;
  CanvasRenderingContext2D* canvas2d = nullptr;
};

Runtime& runtime() {
  // Lives for the process: the fuzzer never tears it down.
  static Runtime* r = new Runtime();
  return *r;
}

// A rectangle coordinate kept well inside the int range: the WebGL
// context maps the rectangles of a context drawing to the screen through
// floats, and coordinates near the ends of the int range overflow there
// (a fault of that mapping, reported; not the decoder's).
uint32_t screenCoordinate(uint32_t word) {
  return uint32_t(int32_t(word) % (1 << 24));
}

// Canvas sizes and draw counts are the contexts' own to check; keep the ones
// in the input small so runs stay fast.
void tameSizes(std::vector<uint32_t>& words) {
  size_t index = 0;
  while (index < words.size()) {
    BatchCommandSpan span;
    if (measureBatchCommand(words.data(), uint32_t(words.size()), uint32_t(index), &span) != kMeasureOk) return;
    uint32_t* a = words.data() + index + 1;
    switch (span.id) {
      case kCmdSetCanvasWidth:
      case kCmdSetCanvasHeight:
      case kCmd2DSetCanvasWidth:
      case kCmd2DSetCanvasHeight:
        a[0] %= kMaxCanvasSide;
        break;
      case kCmdDrawArrays:
        a[2] %= 1024;
        break;
      case kCmdDrawElements:
        a[1] %= 1024;
        break;
      case kCmdRenderbufferStorage:
        a[2] %= kMaxCanvasSide;
        a[3] %= kMaxCanvasSide;
        break;
      case kCmdCopyTexImage2D:
        a[3] = screenCoordinate(a[3]);
        a[4] = screenCoordinate(a[4]);
        a[5] %= kMaxCanvasSide;
        a[6] %= kMaxCanvasSide;
        break;
      case kCmdCopyTexSubImage2D:
      case kCmdViewport:
      case kCmdScissor:
        // Rectangles in the last four words (x, y, width, height).
        for (uint32_t k = span.length - 5; k < span.length - 1; ++k) a[k] = screenCoordinate(a[k]);
        break;
      default:
        break;
    }
    index += span.length;
  }
}

void decode(GLBatch& batch, const std::vector<uint32_t>& prefix, const uint32_t* input, size_t count) {
  std::vector<uint32_t> words(prefix);
  words.insert(words.end(), input, input + count);
  tameSizes(words);
  if (words.empty()) return;
  // An exact block: nothing after the last word belongs to the buffer.
  std::unique_ptr<uint32_t[]> exact(new uint32_t[words.size()]);
  std::memcpy(exact.get(), words.data(), words.size() * sizeof(uint32_t));
  batch.flushCommands(exact.get(), uint32_t(words.size()));
}

}  // namespace

// Text commands reach fontconfig, whose own caches now and then drop a
// small block for good; that is the library's, not the decoder's. So does
// the software GL driver (with its shader compiler) when its shader cache
// is empty, as on a fresh machine (tests/lsan.supp names the same).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:_dri.so\nleak:libgallium\nleak:libLLVM\n";
}

// The GL context and the two drawing contexts are made before the first
// input: with an empty shader cache, on a busy machine, compiling their
// shaders took a good part of the time one input may take.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  runtime();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  Runtime& r = runtime();
  const size_t count = size / 4;
  std::vector<uint32_t> input(count);
  if (count) std::memcpy(input.data(), bytes, count * 4);

  ObjectRef<GLBatch> batch = ObjectRef<GLBatch>::adopt(new GLBatch());
  std::vector<ObjectRef<BatchObject>> objects;
  for (BatchObject* object : batch->createBatchObjects(8)) objects.push_back(ObjectRef<BatchObject>::adopt(object));
  const uint32_t webglId = uint32_t(batch->getContextBatchId(r.webgl));
  const uint32_t canvasId = uint32_t(batch->getContextBatchId(r.canvas2d));

  decode(*batch, {}, input.data(), count);
  decode(*batch, {kCmdSelect, webglId}, input.data(), count);
  decode(*batch, {kCmdSelect, canvasId}, input.data(), count);

  // The contexts stay for the next input; put back what commands may have
  // changed about them and unbind what this input's objects made.
  r.webgl->bindFramebuffer(GL_FRAMEBUFFER, nullptr);
  r.webgl->useProgram(nullptr);
  r.webgl->setCanvasWidth(kSize);
  r.webgl->setCanvasHeight(kSize);
  r.canvas2d->resize(kSize, kSize);
  objects.clear();
  // The contexts' entries go with a later registration; drop this batch's
  // now by registering the contexts with a throw-away batch.
  {
    ObjectRef<GLBatch> spare = ObjectRef<GLBatch>::adopt(new GLBatch());
    spare->getContextBatchId(r.webgl);
    spare->getContextBatchId(r.canvas2d);
  }
  if (batch->refCount() != 1) __builtin_trap();  // an entry kept the batch alive
  return 0;
}

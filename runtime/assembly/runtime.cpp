/*
 * Collects what a native context needs into one RuntimeParts: shared tables for the systems,
 * canvas makers, scripts and run steps, and separate files, sessions and options for each call.
 */
#include "runtime/assembly/runtime.h"

#include "runtime/core/layer_systems.h"
#include "runtime/core/rendering_context.h"
#include "runtime/core/util/options.h"
#include "runtime/files/game_files.h"
#include "runtime/storage/local_storage.h"
#include "runtime/render/canvas2d/canvas_rendering_context_2d.h"
#include "runtime/render/image/image_encode.h"
#include "runtime/render/webgl/webgl_rendering_context.h"
#include "runtime/assembly/layer_parts.h"

namespace vorel {

RuntimeParts assembleRuntime(const RuntimeAssembly& assembly) {
  // Static because parts keeps its address after this function returns.
  static const CanvasContextKinds canvasKinds = [] {
    CanvasContextKinds kinds;
    kinds.make2D = CanvasRenderingContext2D::makeForCanvas;
    kinds.makeWebGL = WebGLRenderingContext::makeForCanvas;
    kinds.encoder = [](const uint8_t* pixels, int32_t width, int32_t height) {
      return pixelsToDataURL(pixels, width, height, false, 0, 0);
    };
    return kinds;
  }();
  RuntimeParts parts;
  parts.render = &renderLayerSystems();
  parts.io = &ioLayerSystems();
  parts.canvasKinds = &canvasKinds;
  parts.scripts = assembly.scriptClasses ? &scriptFamilies() : nullptr;
  // The steps in this table call renderLayerSystems and ioLayerSystems themselves, so putting
  // another system into parts.render or parts.io does not change what they call.
  parts.runParts = runParts();
  parts.files = std::make_shared<GameFiles>();
  parts.sessions = std::make_shared<SessionStores>();
  parts.options = std::make_shared<RuntimeOptions>();
  return parts;
}

}  // namespace vorel

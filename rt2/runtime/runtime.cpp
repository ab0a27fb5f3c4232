/*
 * Gathers the tables and objects a native context is made from into one value: tables that are
 * built once and shared, next to files, sessions and options made anew on each call.
 */
#include "rt2/runtime/runtime.h"

#include "rt2/core/layer_systems.h"
#include "rt2/core/rendering_context.h"
#include "rt2/core/util/options.h"
#include "rt2/io/game_files.h"
#include "rt2/io/local_storage.h"
#include "rt2/render/canvas2d/canvas_rendering_context_2d.h"
#include "rt2/render/image/image_encode.h"
#include "rt2/render/webgl/webgl_rendering_context.h"
#include "rt2/runtime/layer_parts.h"

namespace vorel {

RuntimeParts assembleRuntime(const RuntimeAssembly& assembly) {
  // Built by the lambda on the first call only; being static, it stays valid for the pointer
  // handed out in parts.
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
  // Null without script classes, so readers must check it.
  parts.scripts = assembly.scriptClasses ? &scriptFamilies() : nullptr;
  parts.files = std::make_shared<GameFiles>();
  parts.sessions = std::make_shared<SessionStores>();
  parts.options = std::make_shared<RuntimeOptions>();
  return parts;
}

}  // namespace vorel

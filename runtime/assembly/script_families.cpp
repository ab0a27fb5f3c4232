// The bindings' vorel_native functions and script class families, in the
// order the engine installs them: the functions in the order of their
// table, then the classes (the document parser's first, and only where a
// page is parsed).

#include "runtime/bindings/display_list_classes.h"
#include "runtime/bindings/dom_classes.h"
#include "runtime/bindings/gl_batch_binding.h"
#include "runtime/bindings/image_binding.h"
#include "runtime/bindings/media_classes.h"
#include "runtime/bindings/script_families.h"
#include "runtime/bindings/webgl_classes.h"
#include "runtime/bindings/webgl_context_binding.h"
#include "runtime/core/script_installers.h"
#include "runtime/assembly/runtime.h"

namespace vorel {

const ScriptInstallers& scriptFamilies() {
  static const auto* families = new ScriptInstallers{
      {
          installNativeFunctionTable,  // runtime/bindings/native_functions.txt
      },
      {
          {"DomParser", registerDomParserClass, /*pageOnly=*/true},
          // Node, Text and the HTML element classes.
          {"Node", registerDomClasses},
          {"Image", installImageClass},
          {"CanvasRenderingContext2D", installCanvas2DClass},
          {"TextInput", installTextInputClass},
          {"fs", installFsObject},
          {"WebSocket", installWebSocketClass},
          // NativeAudio, NativeVideo.
          {"NativeAudio", installMediaClasses},
          {"indexedDB", installIndexedDBClass},
          // WebGLObject, its object classes and the extensions.
          {"WebGLObject", installWebGLObjectClasses},
          {"WebGLRenderingContext", installWebGLContextClass},
          // BatchObject, GLBatch.
          {"BatchObject", installGLBatchClasses},
          // "NrNode", "NativeBitmapData", "NativeFilter", "NativeRenderBuffer".
          {"NrNode", installDisplayListClasses},
      },
  };
  return *families;
}

}  // namespace vorel

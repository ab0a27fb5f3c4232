// The bindings' vorel_native functions and script class families, in the
// order the engine installs them: the functions in the order of their
// table, then the classes (the document parser's first, and only where a
// page is parsed).

#include "rt2/bindings/display_list_classes.h"
#include "rt2/bindings/dom_classes.h"
#include "rt2/bindings/gl_batch_binding.h"
#include "rt2/bindings/image_binding.h"
#include "rt2/bindings/media_classes.h"
#include "rt2/bindings/script_families.h"
#include "rt2/bindings/webgl_classes.h"
#include "rt2/bindings/webgl_context_binding.h"
#include "rt2/core/script_installers.h"
#include "rt2/runtime/runtime.h"

namespace vorel {

const ScriptInstallers& scriptFamilies() {
  static const auto* families = new ScriptInstallers{
      {
          installNativeFunctionTable,  // rt2/bindings/native_functions.txt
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

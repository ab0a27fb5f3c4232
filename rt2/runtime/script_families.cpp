// The bindings' vorel_native function groups and script class families, in
// the order the engine installs them: the functions by the position of
// their first function in the vorel_native table, then the classes (the
// document parser's first, and only where a page is parsed).

#include "rt2/bindings/display_list_classes.h"
#include "rt2/bindings/display_list_functions.h"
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
          installIdentityFunctions,     // 0 getUserAgent ... alert
          installEnableConsole,         // 7
          installLoadArchive,           // 8
          installDeviceFunctions,       // 9 setKeepScreenOn ... vibrate
          installBtoaAtob,              // 20
          installScriptFunctions,       // 21 require, requireSource
          installGc,                    // 23
          installUncaughtPromise,       // 24
          installGeometryFunctions,     // 25 getWindowInnerWidth ... nrSetCanvasScaleFactor
          installOptionFunctions,       // 40 getOption, setFrameRate
          installRequestFunctions,      // 42 loadResource ... readResource
          installTimerFunctions,        // 47 addTimer, removeTimer, performanceNow
          installLog,                   // 50
          installSendInfoToPlugin,      // 51
          installStorageFunctions,      // 52 localStorage..., sessionStorage...
          installCapability,            // 61
          installSendFpsLog,            // 62
          installDisplayListFunctions,  // 63 (kDisplayListFunctionsFirstIndex)
          installImageFontFunctions,    // 81 toDataUrl ... getTextHeight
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

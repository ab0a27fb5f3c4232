#pragma once
// The script classes that WebGL's native objects make their wrappers with.
// The binding code creates the classes once per process and records them
// here; until it has, objects handed out get no wrapper (script null).

#include <JavaScriptCore/JavaScript.h>

namespace vorel {

struct WebGLScriptClasses {
  JSClassRef buffer = nullptr;
  JSClassRef framebuffer = nullptr;
  JSClassRef program = nullptr;
  JSClassRef renderbuffer = nullptr;
  JSClassRef shader = nullptr;
  JSClassRef texture = nullptr;
  JSClassRef uniformLocation = nullptr;
  JSClassRef renderingContext = nullptr;
  JSClassRef standardDerivatives = nullptr;
  JSClassRef textureFloat = nullptr;
  JSClassRef compressedETC1 = nullptr;
  JSClassRef compressedPVRTC = nullptr;
};

WebGLScriptClasses& webglScriptClasses();

}  // namespace vorel

#pragma once
// The engine class of the script class CanvasRenderingContext2D. The
// bindings make it when the script engine installs its classes; the 2D
// context wraps itself with it when native code hands it out.

#include <JavaScriptCore/JavaScript.h>

namespace vorel {

// Null until the bindings have made the class.
JSClassRef canvas2DScriptClass();
void setCanvas2DScriptClass(JSClassRef cls);

}  // namespace vorel

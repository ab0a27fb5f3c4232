#pragma once
// The script class CanvasRenderingContext2D (its installer is in
// script_families.h).

#include <JavaScriptCore/JavaScript.h>

namespace vorel {

// The engine class, made on first use with the class's method list.
JSClassRef canvas2DClass();

}  // namespace vorel

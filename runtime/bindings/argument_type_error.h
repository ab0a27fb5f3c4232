#pragma once
// The TypeError a method throws, as the browser does, when an argument is
// not of the kind it takes (a number where a WebGLTexture is wanted).

#include <JavaScriptCore/JavaScript.h>

#include <string>

#include "runtime/core/script_value.h"

namespace vorel {

// Puts into *exception the TypeError for argument `position` (from 1) of
// `method` of script class `className` that is not a `wanted`; returns
// undefined, the method's answer.
JSValueRef throwArgumentTypeError(JSContextRef ctx, JSValueRef* exception, const char* method, const char* className,
                                  int position, const char* wanted);

}  // namespace vorel

#pragma once
// The TypeError a method throws, as the browser does, when an argument is
// not of the kind it takes (a number where a WebGLTexture is wanted).

#include <JavaScriptCore/JavaScript.h>

#include <string>

namespace vorel {

// The page's TypeError of that message (a plain Error named TypeError if the
// page replaced the constructor with something that makes none).
JSValueRef makeTypeError(JSContextRef ctx, const std::string& message);

// Puts into *exception the TypeError for argument `position` (from 1) of
// `method` of script class `className` that is not a `wanted`; returns
// undefined, the method's answer.
JSValueRef throwArgumentTypeError(JSContextRef ctx, JSValueRef* exception, const char* method, const char* className,
                                  int position, const char* wanted);

}  // namespace vorel

#pragma once
// The script class WebGLRenderingContext: its 140 methods, each converting
// its arguments, running one operation of the native WebGL context and
// converting the result (the build makes most of them from
// webgl_methods.txt). Scripts cannot construct it; a context gets its
// wrapper when native code first hands it out.

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>

namespace vorel {

struct ScriptInstallSite;

JSClassRef webglContextClass();
// The number of methods of the class (its function table).
size_t webglContextMethodCount();
void installWebGLContextClass(const ScriptInstallSite& site);

}  // namespace vorel

#pragma once
// The script classes of WebGL's objects and extensions: WebGLObject with
// WebGLBuffer, WebGLFramebuffer, WebGLProgram, WebGLRenderbuffer,
// WebGLShader and WebGLTexture; WebGLExtension with OES_standard_derivatives,
// OES_texture_float, WebGLCompressedTextureETC1 and
// WebGLCompressedTexturePVRTC. None can be constructed by scripts; native
// objects get their wrappers when first handed out.

#include <JavaScriptCore/JavaScript.h>

namespace vorel {

struct ScriptInstallSite;

JSClassRef webglObjectClass();
JSClassRef webglBufferClass();
JSClassRef webglFramebufferClass();
JSClassRef webglProgramClass();
JSClassRef webglRenderbufferClass();
JSClassRef webglShaderClass();
JSClassRef webglTextureClass();
JSClassRef webglExtensionClass();

// Makes every class once and records them where the native objects find
// them when they make their wrappers.
void makeWebGLObjectClasses();
void installWebGLObjectClasses(const ScriptInstallSite& site);

}  // namespace vorel

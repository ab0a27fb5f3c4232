#pragma once
// The script classes of WebGL's objects and extensions: WebGLObject with
// WebGLBuffer, WebGLFramebuffer, WebGLProgram, WebGLRenderbuffer,
// WebGLShader and WebGLTexture; WebGLUniformLocation; WebGLExtension with OES_standard_derivatives,
// OES_texture_float, WebGLCompressedTextureETC1 and
// WebGLCompressedTexturePVRTC. None can be constructed by scripts; native
// objects get their wrappers when first handed out.

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>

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
JSClassRef webglUniformLocationClass();
// The GL location a WebGLUniformLocation holds; -1 (a call that sets
// nothing) for null and anything else.
int32_t uniformLocationNumber(JSContextRef ctx, JSValueRef value);

// Makes every class once and records them where the native objects find
// them when they make their wrappers.
void makeWebGLObjectClasses();
void installWebGLObjectClasses(const ScriptInstallSite& site);

}  // namespace vorel

/*
 * Makes the script classes for WebGL objects and extensions and gives each a constructor on
 * vorel_native. The class functions keep their result in a function-local static, so wrapping an
 * object and later recognising it use the same class. makeWebGLObjectClasses copies the classes
 * into the shared record behind webglScriptClasses(). installWebGLObjectClasses fills that record
 * first and then reads it; creating the WebGLRenderingContext class fills it too, so either may
 * run first.
 */
#include "runtime/bindings/webgl_classes.h"

#include "runtime/core/core_object.h"
#include "runtime/core/script_installers.h"
#include "runtime/core/script_value.h"
#include "runtime/render/webgl/webgl_extensions.h"
#include "runtime/render/webgl/webgl_objects.h"
#include "runtime/render/webgl/webgl_script_classes.h"

namespace vorel {

namespace {

// A receiver that yields no WebGLExtension gives undefined; an extension whose name is null gives
// null.
JSValueRef getExtensionName(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t,
                            const JSValueRef[], JSValueRef*) {
  auto* extension = boundObjectAs<WebGLExtension>(ctx, self, webglExtensionClass());
  if (!extension) return JSValueMakeUndefined(ctx);
  const char* name = extension->getExtensionName();
  return name ? makeJSString(ctx, name) : JSValueMakeNull(ctx);
}

// Makes a new class on every call, so the caller must keep the result. The child has no functions
// of its own and inherits the parent's.
JSClassRef childOf(JSClassRef parent, const char* name) {
  return createScriptClass(name, parent, nullptr, nullptr);
}

}  // namespace

JSClassRef webglObjectClass() {
  static JSClassRef cls = createScriptClass("WebGLObject", nullptr, nullptr, nullptr);
  return cls;
}
JSClassRef webglBufferClass() {
  static JSClassRef cls = childOf(webglObjectClass(), "WebGLBuffer");
  return cls;
}
JSClassRef webglFramebufferClass() {
  static JSClassRef cls = childOf(webglObjectClass(), "WebGLFramebuffer");
  return cls;
}
JSClassRef webglProgramClass() {
  static JSClassRef cls = childOf(webglObjectClass(), "WebGLProgram");
  return cls;
}
JSClassRef webglRenderbufferClass() {
  static JSClassRef cls = childOf(webglObjectClass(), "WebGLRenderbuffer");
  return cls;
}
JSClassRef webglShaderClass() {
  static JSClassRef cls = childOf(webglObjectClass(), "WebGLShader");
  return cls;
}
JSClassRef webglTextureClass() {
  static JSClassRef cls = childOf(webglObjectClass(), "WebGLTexture");
  return cls;
}
// Not a WebGLObject, as in the browser.
JSClassRef webglUniformLocationClass() {
  static JSClassRef cls = createScriptClass("WebGLUniformLocation", nullptr, nullptr, nullptr);
  return cls;
}
// The fallback has to be negative, because 0 is a valid GL location.
int32_t uniformLocationNumber(JSContextRef ctx, JSValueRef value) {
  auto* location = boundObjectAs<WebGLUniformLocation>(ctx, value, webglUniformLocationClass());
  return location ? location->location : -1;
}
JSClassRef webglExtensionClass() {
  // The entry with a null name ends the table for JavaScriptCore. OES_texture_float and the other
  // extension classes inherit getExtensionName from here.
  static const JSStaticFunction functions[] = {
      {"getExtensionName", getExtensionName, kJSPropertyAttributeDontDelete},
      {nullptr, nullptr, 0},
  };
  static JSClassRef cls = createScriptClass("WebGLExtension", nullptr, nullptr, functions);
  return cls;
}

void makeWebGLObjectClasses() {
  WebGLScriptClasses& classes = webglScriptClasses();
  // The texture field doubles as the "done" mark, which is why it is assigned last: once it is
  // set, the fields above it are set as well. Assign any new class before it.
  if (classes.texture) return;
  classes.buffer = webglBufferClass();
  classes.framebuffer = webglFramebufferClass();
  classes.program = webglProgramClass();
  classes.renderbuffer = webglRenderbufferClass();
  classes.shader = webglShaderClass();
  // These four extension classes have no static of their own. Without the early return, a second
  // run would replace them with different classes, and wrappers made earlier would keep the old
  // ones.
  classes.standardDerivatives = childOf(webglExtensionClass(), "OES_standard_derivatives");
  classes.textureFloat = childOf(webglExtensionClass(), "OES_texture_float");
  classes.compressedETC1 = childOf(webglExtensionClass(), "WebGLCompressedTextureETC1");
  classes.compressedPVRTC = childOf(webglExtensionClass(), "WebGLCompressedTexturePVRTC");
  classes.uniformLocation = webglUniformLocationClass();
  classes.texture = webglTextureClass();
}

void installWebGLObjectClasses(const ScriptInstallSite& site) {
  makeWebGLObjectClasses();
  const WebGLScriptClasses& c = webglScriptClasses();
  struct Entry {
    JSClassRef cls;
    const char* name;
  };
  // The two base classes come from their functions because makeWebGLObjectClasses does not record
  // them.
  const Entry entries[] = {
      {webglObjectClass(), "WebGLObject"},
      {c.buffer, "WebGLBuffer"},
      {c.framebuffer, "WebGLFramebuffer"},
      {c.program, "WebGLProgram"},
      {c.renderbuffer, "WebGLRenderbuffer"},
      {c.shader, "WebGLShader"},
      {c.texture, "WebGLTexture"},
      {c.uniformLocation, "WebGLUniformLocation"},
      {webglExtensionClass(), "WebGLExtension"},
      {c.compressedETC1, "WebGLCompressedTextureETC1"},
      {c.compressedPVRTC, "WebGLCompressedTexturePVRTC"},
      {c.textureFloat, "OES_texture_float"},
      {c.standardDerivatives, "OES_standard_derivatives"},
  };
  for (const Entry& e : entries) {
    ClassConstructor constructor(site.ctx, site.vorelNative, e.cls, e.name, rejectConstructor);
  }
}

}  // namespace vorel

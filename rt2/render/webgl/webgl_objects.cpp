/*
 * Ties the lifetime of GL objects to counted C++ objects that scripts can hold through wrappers.
 * Each destructor deletes the GL name its object still carries, and each createJSObject looks up
 * its class in one shared table and wraps the object. Programs also record one shader per stage,
 * and textures record their last upload and where their content came from. Constructing a texture
 * first gives the state shadow its retain, release and name callbacks.
 */
#include "rt2/render/webgl/webgl_objects.h"

#include <GLES2/gl2.h>

#include <mutex>

#include "rt2/render/gl/gl_state_shadow.h"
#include "rt2/render/image/image_cache.h"
#include "rt2/render/webgl/webgl_script_classes.h"

namespace vorel {

WebGLScriptClasses& webglScriptClasses() {
  static WebGLScriptClasses classes;
  return classes;
}

namespace {

// The state shadow holds counted references to the texture objects it
// records as bound; it learns how from the class that owns them.
void installTextureOpsOnce() {
  static std::once_flag once;
  // Runs on the first texture constructed, so the callbacks are in place before a texture object
  // exists that could be recorded as bound.
  std::call_once(once, [] {
    TextureObjectOps ops;
    ops.retain = [](WebGLTexture* t) { t->retain(); };
    ops.release = [](WebGLTexture* t) { t->release(); };
    ops.name = [](const WebGLTexture* t) -> GLuint { return t->name; };
    GLStateShadow::setTextureObjectOps(ops);
  });
}

// Without the binding's class there is no wrapper to make (script null).
void wrapWith(JSContextRef ctx, JSClassRef cls, CoreObject* object) {
  if (cls) CoreObject::createWrapper(ctx, cls, object);
}

}  // namespace

// A name of 0 means there is no GL object left to delete; the other destructors here test the
// same.
WebGLBuffer::~WebGLBuffer() {
  if (name != 0) gl::deleteBuffer(name);
}
void WebGLBuffer::createJSObject(JSContextRef ctx) {
  wrapWith(ctx, webglScriptClasses().buffer, this);
}

WebGLFramebuffer::~WebGLFramebuffer() {
  if (name != 0) gl::deleteFramebuffer(name);
}
void WebGLFramebuffer::createJSObject(JSContextRef ctx) {
  wrapWith(ctx, webglScriptClasses().framebuffer, this);
}

WebGLRenderbuffer::~WebGLRenderbuffer() {
  if (name != 0) gl::deleteRenderbuffer(name);
}
void WebGLRenderbuffer::createJSObject(JSContextRef ctx) {
  wrapWith(ctx, webglScriptClasses().renderbuffer, this);
}

WebGLShader::~WebGLShader() {
  if (name != 0) gl::deleteShader(name);
}
void WebGLShader::createJSObject(JSContextRef ctx) {
  wrapWith(ctx, webglScriptClasses().shader, this);
}

WebGLProgram::~WebGLProgram() {
  if (name != 0) gl::deleteProgram(name);
}
void WebGLProgram::createJSObject(JSContextRef ctx) {
  wrapWith(ctx, webglScriptClasses().program, this);
}

// Only records the shader and makes no GL call. An occupied slot is refused, even by the shader
// already in it: a second vertex shader returns false and the first stays.
bool WebGLProgram::attachShader(WebGLShader* shader) {
  if (!shader || shader->name == 0) return false;
  WebGLShader** slot = nullptr;
  if (shader->shaderType == GL_FRAGMENT_SHADER) slot = &fragmentShader;
  else if (shader->shaderType == GL_VERTEX_SHADER) slot = &vertexShader;
  if (!slot || *slot) return false;
  *slot = shader;
  return true;
}

bool WebGLProgram::detachShader(WebGLShader* shader) {
  if (!shader || shader->name == 0) return false;
  WebGLShader** slot = nullptr;
  if (shader->shaderType == GL_FRAGMENT_SHADER) slot = &fragmentShader;
  else if (shader->shaderType == GL_VERTEX_SHADER) slot = &vertexShader;
  // Compares identity, not just type, so detaching another shader of the same type leaves the
  // attached one in place.
  if (!slot || *slot != shader) return false;
  *slot = nullptr;
  return true;
}

WebGLTexture::WebGLTexture(NativeContext* context, uint32_t name, bool registerWithManager)
    : WebGLObject(context, name) {
  installTextureOpsOnce();
  if (registerWithManager) {
    if (ImageCache* cache = ImageCache::current()) cache->registerTexture(this);
  }
}

WebGLTexture::~WebGLTexture() {
  if (name != 0) gl::deleteTexture(name);
  // Also when the name is already 0: deleteTexture unregistered it, and a
  // texture that was never registered is simply not found.
  if (ImageCache* cache = ImageCache::current()) cache->unregisterTexture(this);
  // Gives back the reference held on the source texture.
  setSource(nullptr);
}

void WebGLTexture::createJSObject(JSContextRef ctx) {
  wrapWith(ctx, webglScriptClasses().texture, this);
}

void WebGLTexture::setUploadRecord(uint32_t target, int32_t level, uint32_t internalFormat,
                                   int32_t width, int32_t height, uint32_t type,
                                   bool premultiplyAlpha, bool flipY) {
  uploadTarget = target;
  uploadLevel = level;
  uploadInternalFormat = internalFormat;
  textureWidth = width;
  textureHeight = height;
  uploadType = type;
  uploadPremultiplyAlpha = premultiplyAlpha;
  uploadFlipY = flipY;
  // A new upload starts the bookkeeping afresh, so no flag from the earlier content carries over.
  lastUsedFrame = 0;
  inUseList = false;
  released = false;
  placeholder = false;
}

void WebGLTexture::setSourcePath(const std::string& path) {
  sourcePath = path;
  hasSourcePath = !path.empty();
}

// Holds one counted reference on the source; null clears it.
void WebGLTexture::setSource(WebGLTexture* texture) {
  if (texture == source) return;
  if (texture) texture->retain();
  WebGLTexture* old = source;
  source = texture;
  // Released last, when the field already points to the new source, since this may destroy the old
  // texture and, through its destructor, the sources behind it.
  if (old) old->release();
}

}  // namespace vorel

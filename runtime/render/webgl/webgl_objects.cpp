/*
 * Keeps native records of GL objects in step with the GL names they own, and deletes those names
 * when the records die. Buffers also mirror index data in pages, so that maxIndex can tell how far
 * an indexed draw reaches; storeData and storeSubData feed that mirror and drop the cached answer.
 * Buffers share a tally through which they are found by name and their bytes are summed, so both
 * entries must be undone before a buffer goes. Framebuffers remember the context that made them,
 * programs hold their attached shaders, and textures carry the state needed to restore an upload
 * and to judge whether they can be sampled.
 */
#include "runtime/render/webgl/webgl_objects.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "runtime/core/native_context.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/image/image_cache.h"
#include "runtime/render/webgl/webgl_script_classes.h"

namespace vorel {

// One set for the whole process, made at the first call and returned by reference, so classes
// stored in it are seen by later createJSObject calls.
WebGLScriptClasses& webglScriptClasses() {
  static WebGLScriptClasses classes;
  return classes;
}

namespace {

// Without the binding's class there is no wrapper to make (script null).
void wrapWith(JSContextRef ctx, JSClassRef cls, CoreObject* object) {
  if (cls) CoreObject::createWrapper(ctx, cls, object);
}

}  // namespace

// Only growth is reported, but a shrink lowers the mark: going 0, 100, 40, 100 reports 100,
// nothing, then 60.
void WebGLObject::holdStorage(uint64_t bytes) {
  if (bytes > storageBytes_) {
    if (nativeContext) nativeContext->reportNativeMemory(size_t(bytes - storageBytes_));
  }
  storageBytes_ = bytes;
}

namespace {
// 0 marks a type that is no index type; maxIndex tests for it before dividing by the width.
int indexSize(uint32_t type) {
  switch (type) {
    case GL_UNSIGNED_BYTE: return 1;
    case GL_UNSIGNED_SHORT: return 2;
    case GL_UNSIGNED_INT: return 4;
    default: return 0;
  }
}
}  // namespace

WebGLBuffer::WebGLBuffer(NativeContext* context, uint32_t name, std::shared_ptr<GLContext::WebGLTally> names)
    : WebGLObject(context, name), names_(std::move(names)) {
  // The map holds a plain pointer, not a reference, so forgetName has to remove it before the
  // buffer is gone.
  if (name != 0 && names_) names_->buffersByName[name] = this;
}

void WebGLBuffer::forgetName() {
  if (names_) {
    auto it = names_->buffersByName.find(name);
    // The entry may by now belong to a newer buffer registered under the same name; that one must
    // stay.
    if (it != names_->buffersByName.end() && it->second == this) names_->buffersByName.erase(it);
  }
  name = 0;
}

WebGLBuffer::~WebGLBuffer() {
  if (name != 0) {
    // Collected with any context current: GL unbinds the name there.
    GLContext* current = GLContext::current();
    (current ? current->calls() : GLCalls()).deleteBuffer(name);
  }
  // Must follow the GL deletion, since it sets the name to 0.
  forgetName();
  // Takes back counted_, the amount added earlier, as byteSize may have changed since then.
  if (tally_) tally_->bufferBytes -= counted_;
}

// Adds a snapshot of byteSize, so it has to be called again after storeData for the tally to
// follow the new size. A null tally only withdraws the old count.
void WebGLBuffer::countStoreIn(const std::shared_ptr<GLContext::WebGLTally>& tally) {
  if (tally_) tally_->bufferBytes -= counted_;
  tally_ = tally;
  counted_ = tally_ ? byteSize : 0;
  if (tally_) tally_->bufferBytes += counted_;
}

int64_t WebGLBuffer::countedIn(const GLContext::WebGLTally* tally) const {
  return tally && tally_.get() == tally ? counted_ : 0;
}

// Replaces the whole store. Index pages are rounded up, so 65537 bytes take 2 pages of 65536; they
// start as null pointers, which stand for zeros. Data for other targets is recorded by size alone.
void WebGLBuffer::storeData(uint32_t target, int64_t size, const void* bytes) {
  byteSize = size;
  lastQuery_ = MaxIndexQuery();
  indexPages_.clear();
  indexPages_.shrink_to_fit();
  keepsIndices_ = target == GL_ELEMENT_ARRAY_BUFFER;
  if (!keepsIndices_ || size <= 0) return;
  // GL leaves new storage undefined; count it as zeros.
  indexPages_.resize((size_t(size) + kIndexPageBytes - 1) / kIndexPageBytes);
  if (bytes) writeIndices(0, static_cast<const uint8_t*>(bytes), uint64_t(size));
}

// Copies in pieces cut at page ends: 10 bytes at offset 65530 put 6 in page 0 and 4 in page 1. The
// range must already be checked against the store, as indexPages_ is indexed without a test.
void WebGLBuffer::writeIndices(int64_t offset, const uint8_t* bytes, uint64_t size) {
  while (size > 0) {
    const size_t page = size_t(offset) / kIndexPageBytes, at = size_t(offset) % kIndexPageBytes;
    const size_t n = size_t(std::min<uint64_t>(size, kIndexPageBytes - at));
    std::unique_ptr<uint8_t[]>& kept = indexPages_[page];
    if (!kept && std::any_of(bytes, bytes + n, [](uint8_t b) { return b != 0; })) {
      kept = std::make_unique<uint8_t[]>(kIndexPageBytes);  // zeroed
    }
    // Zeros are copied too once the page exists, or old indices would survive under them.
    if (kept) std::memcpy(kept.get() + at, bytes, n);
    offset += int64_t(n);
    bytes += n;
    size -= n;
  }
}

bool WebGLBuffer::storeSubData(int64_t offset, uint64_t size, const void* bytes) {
  // Comparing with the room left avoids the overflow offset + size could have; the tests before it
  // keep that room from being negative.
  if (offset < 0 || offset > byteSize || size > uint64_t(byteSize - offset)) return false;
  lastQuery_ = MaxIndexQuery();
  if (bytes && keepsIndices_) writeIndices(offset, static_cast<const uint8_t*>(bytes), size);
  return true;
}

// Scans the mirrored indices page by page. A buffer not filled as an index buffer counts as 0
// bytes long, and an empty range inside the store gives 0.
int64_t WebGLBuffer::maxIndex(uint32_t type, int64_t offset, int64_t count) {
  const int width = indexSize(type);
  const int64_t kept = keepsIndices_ ? byteSize : 0;
  if (width == 0 || offset < 0 || count < 0 || offset > kept || offset % width != 0 ||
      uint64_t(count) * uint64_t(width) > uint64_t(kept - offset)) {
    return -1;
  }
  // The initial query cannot match, because its count of -1 was refused above.
  if (lastQuery_.type == type && lastQuery_.offset == offset && lastQuery_.count == count) return lastQuery_.result;
  // Pages are whole multiples of every index size: no index spans two.
  int64_t largest = 0;
  int64_t at = offset;
  const int64_t end = offset + count * width;
  while (at < end) {
    const size_t page = size_t(at) / kIndexPageBytes, from = size_t(at) % kIndexPageBytes;
    // at - from is the page's start, so the limit is the range's end within this page. Three
    // 2-byte indices from offset 65534 end at 65540: the first pass reads 65534 to 65536 of page
    // 0, the second 0 to 4 of page 1.
    const size_t to = size_t(std::min<int64_t>(end - (at - int64_t(from)), int64_t(kIndexPageBytes)));
    // A page not kept holds only zeros, which cannot raise a maximum that starts at 0.
    if (const uint8_t* bytes = indexPages_[page].get()) {
      for (size_t i = from; i < to; i += size_t(width)) {
        uint32_t value = 0;
        std::memcpy(&value, bytes + i, size_t(width));  // little-endian, as GL reads them here
        if (int64_t(value) > largest) largest = value;
      }
    }
    at += int64_t(to - from);
  }
  lastQuery_ = MaxIndexQuery{type, offset, count, largest};
  return largest;
}

void WebGLBuffer::createJSObject(JSContextRef ctx) {
  wrapWith(ctx, webglScriptClasses().buffer, this);
}

WebGLFramebuffer::WebGLFramebuffer(NativeContext* context, uint32_t name, GLContext* madeIn)
    : WebGLObject(context, name) {
  // Keeps a weak link to the platform owner, so the framebuffer does not prolong the context's
  // life. Without a context the link stays empty and deleteName deletes nothing in GL.
  if (GLContext* owner = madeIn ? madeIn->platformOwner() : nullptr) madeIn_ = owner->weakLink();
}

// Collected whenever the garbage collector decides, with any context
// current: the name is deleted where it lives.
WebGLFramebuffer::~WebGLFramebuffer() { deleteName(); }

bool WebGLFramebuffer::madeIn(GLContext* context) const {
  GLContext* owner = context ? context->platformOwner() : nullptr;
  // An expired link locks to null, which cannot equal the non-null owner.
  return owner && madeIn_.lock().get() == owner;
}

void WebGLFramebuffer::deleteName() {
  const uint32_t made = name;
  // Cleared before any return, so a second call, such as the destructor's after an explicit
  // delete, does nothing.
  name = 0;
  if (made == 0) return;
  std::shared_ptr<GLContext> owner = madeIn_.lock();
  if (!owner) return;
  GLContext* previous = GLContext::current();
  owner->makeCurrent();
  owner->calls().deleteFramebuffer(made);
  // With no context current before, the owner stays current.
  if (previous) previous->makeCurrent();
}
void WebGLFramebuffer::createJSObject(JSContextRef ctx) {
  wrapWith(ctx, webglScriptClasses().framebuffer, this);
}

WebGLRenderbuffer::~WebGLRenderbuffer() {
  if (name != 0) glDeleteRenderbuffers(1, &name);
}
void WebGLRenderbuffer::createJSObject(JSContextRef ctx) {
  wrapWith(ctx, webglScriptClasses().renderbuffer, this);
}

void WebGLUniformLocation::createJSObject(JSContextRef ctx) {
  wrapWith(ctx, webglScriptClasses().uniformLocation, this);
}

WebGLShader::~WebGLShader() {
  // A deleted one goes with the last program that holds it.
  if (name != 0 && !deleted) glDeleteShader(name);
}
void WebGLShader::createJSObject(JSContextRef ctx) {
  wrapWith(ctx, webglScriptClasses().shader, this);
}

// The body runs before the shader references are dropped, so GL is told to delete the program
// before its shaders can go.
WebGLProgram::~WebGLProgram() {
  if (name != 0) glDeleteProgram(name);
}
void WebGLProgram::createJSObject(JSContextRef ctx) {
  wrapWith(ctx, webglScriptClasses().program, this);
}

ObjectRef<WebGLShader>* WebGLProgram::slotFor(const WebGLShader* shader) {
  if (shader->shaderType == GL_FRAGMENT_SHADER) return &fragmentShader;
  if (shader->shaderType == GL_VERTEX_SHADER) return &vertexShader;
  return nullptr;
}

bool WebGLProgram::attachShader(WebGLShader* shader) {
  if (!shader || shader->name == 0 || shader->deleted) return false;
  ObjectRef<WebGLShader>* slot = slotFor(shader);
  // A taken slot refuses even the shader it already holds.
  if (!slot || slot->get()) return false;
  slot->reset(shader);
  return true;
}

bool WebGLProgram::detachShader(WebGLShader* shader) {
  // Unlike attachShader, a shader marked deleted is accepted, since it stays attached until
  // detached here.
  if (!shader || shader->name == 0) return false;
  ObjectRef<WebGLShader>* slot = slotFor(shader);
  if (!slot || slot->get() != shader) return false;
  slot->reset();
  return true;
}

WebGLTexture::WebGLTexture(NativeContext* context, uint32_t name, bool registerWithManager)
    : WebGLObject(context, name) {
  if (registerWithManager) {
    if (ImageCache* cache = imageCacheOf(nativeContext)) cache->registerTexture(this);
  }
}

// The state shadow holds counted references to the texture objects it
// records as bound; it learns how from the class that owns them.
const TextureObjectOps WebGLTexture::kShadowOps{
    [](WebGLTexture* t) { t->retain(); },
    [](WebGLTexture* t) { t->release(); },
    [](const WebGLTexture* t) -> GLuint { return t->name; },
};

WebGLTexture::~WebGLTexture() {
  if (name != 0) glDeleteTextures(1, &name);
  // Also when the name is already 0: deleteTexture unregistered it, and a
  // texture that was never registered is simply not found.
  if (ImageCache* cache = imageCacheOf(nativeContext)) cache->unregisterTexture(this);
  setSource(nullptr);
}

void WebGLTexture::createJSObject(JSContextRef ctx) {
  wrapWith(ctx, webglScriptClasses().texture, this);
}

// Describes a fresh upload, so the release and placeholder marks of the previous one are reset.
// The source path and source texture are left as they were.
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
  lastUsedFrame = 0;
  inUseList = false;
  released = false;
  placeholder = false;
}

void WebGLTexture::setSourcePath(const std::string& path) {
  sourcePath = path;
  // An empty path also clears the flag.
  hasSourcePath = !path.empty();
}

void WebGLTexture::setSource(WebGLTexture* texture) {
  if (texture == source) return;
  // The new source is retained and stored before the old one is released: that release may destroy
  // the old texture, which could hold the last other reference to the new one.
  if (texture) texture->retain();
  WebGLTexture* old = source;
  source = texture;
  if (old) old->release();
}

bool WebGLTexture::level0NotPowerOfTwo() const {
  // A power of two has a single bit set: 256 & 255 is 0, while 6 & 5 is 4.
  auto powerOfTwo = [](int32_t side) { return side > 0 && (side & (side - 1)) == 0; };
  // A size still at 0 means level 0 is not defined yet, and answers false.
  return level0Width > 0 && level0Height > 0 && (!powerOfTwo(level0Width) || !powerOfTwo(level0Height));
}

bool WebGLTexture::samplesIncomplete() const {
  if (!level0NotPowerOfTwo()) return false;
  // The two filters named are those that read level 0 alone. A 300 by 200 texture with the default
  // filter and wraps is therefore incomplete until the filter is one of them and both wraps clamp.
  const bool mipmaps = minFilter != GL_NEAREST && minFilter != GL_LINEAR;
  return mipmaps || wrapS != GL_CLAMP_TO_EDGE || wrapT != GL_CLAMP_TO_EDGE;
}

}  // namespace vorel

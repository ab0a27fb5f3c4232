// WebGLRenderingContext: buffers, framebuffers and renderbuffers.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <climits>
#include <map>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/webgl/webgl_objects.h"
#include "runtime/render/webgl/webgl_rendering_context.h"

namespace vorel {

// Looks a GL name up in the tally of the share root, so a buffer created in one context of a share
// group is found from another. Null for 0, without a GL context, or for a name the map does not
// hold, so callers test the result.
WebGLBuffer* WebGLContextBase::bufferNamed(uint32_t name) const {
  if (name == 0 || !glContext) return nullptr;
  const auto& names = glContext->shareRoot()->webglTally->buffersByName;
  auto it = names.find(name);
  return it == names.end() ? nullptr : it->second;
}

// The answer comes from the state shadow, not from the arrayBuffer and elementArrayBuffer
// references, and goes back from GL name to object through bufferNamed. Null for another target or
// when nothing is bound. bufferData and bufferSubData then skip their bookkeeping and leave the
// error to GL.
WebGLBuffer* WebGLContextBase::boundBuffer(uint32_t target) const {
  GLStateShadow* shadow = gl_.shadow();
  if (!shadow) return nullptr;
  if (target == GL_ARRAY_BUFFER) return bufferNamed(shadow->arrayBuffer);
  if (target == GL_ELEMENT_ARRAY_BUFFER) return bufferNamed(shadow->elementArrayBuffer);
  return nullptr;
}

WebGLBuffer* WebGLRenderingContext::createBuffer() {
  makeCurrent();
  uint32_t name = gl_.genBuffer();
  // The new object is given the share root's tally, which bufferData later uses to count its bytes
  // against the page's limit; without a GL context it gets none.
  return madeHere(new WebGLBuffer(nativeContext, name, glContext ? glContext->rootWebGLTally() : nullptr));
}

void WebGLRenderingContext::bindBuffer(uint32_t target, WebGLBuffer* buffer) {
  makeCurrent();
  if (!ownsObject(buffer, "bindBuffer")) return;
  // A null buffer unbinds the target.
  uint32_t name = buffer ? buffer->name : 0;
  if (target == GL_ARRAY_BUFFER) {
    arrayBuffer.reset(buffer);
  } else if (target == GL_ELEMENT_ARRAY_BUFFER) {
    elementArrayBuffer.reset(buffer);
  } else {
    // A target other than these two goes straight to GL, which raises its own error. Neither the
    // references nor the shadow change, so both still describe what is really bound.
    glBindBuffer(target, name);
    return;
  }
  gl_.bindBuffer(target, name);
}

// A number is a size in bytes for an uninitialised store and a typed array is the contents; both
// end in the overload below, where the checks are. A value of another kind does nothing and raises
// no error.
void WebGLRenderingContext::bufferData(uint32_t target, const ScriptValue& data, uint32_t usage) {
  switch (data.kind()) {
    case kScriptNumber: {
      // The number as an int32, the way script integers convert: cut toward
      // zero, saturated, the low 32 bits taken.
      double d = data.numberValue();
      // The clamp comes before the cast because converting a double outside the int64 range is
      // undefined in C++. NaN gives 0. 4294967297.5 becomes 4294967297, whose low 32 bits are 1.
      // 1e300 saturates to INT64_MAX, whose low 32 bits read as -1, which the overload refuses as
      // out of range.
      int64_t whole = !(d == d) ? 0 : d >= 9.2e18 ? INT64_MAX : d <= -9.2e18 ? INT64_MIN : int64_t(d);
      bufferData(target, int64_t(int32_t(uint32_t(uint64_t(whole)))), nullptr, usage);
      return;
    }
    default:
      if (isTypedArrayKind(data.kind())) {
        bufferData(target, int64_t(data.byteLength()), data.arrayData(), usage);
      }
      return;
  }
}

// Both refusals return before GL or the bookkeeping is touched, so a refused call leaves the
// buffer with its old store and its old count.
void WebGLRenderingContext::bufferData(uint32_t target, int64_t byteSize, const void* bytes,
                                       uint32_t usage) {
  makeCurrent();
  if (byteSize < 0 || byteSize > INT32_MAX) {
    synthesizeError(GL_INVALID_VALUE, "bufferData", "size out of range");
    return;
  }
  WebGLBuffer* buffer = boundBuffer(target);
  std::shared_ptr<GLContext::WebGLTally> tally = glContext ? glContext->rootWebGLTally() : nullptr;
  // The new store replaces the old one, so the bytes this buffer already counts are taken off
  // first. With 100 MB in the tally, 40 MB of it this buffer's, a new store of 50 MB is judged as
  // 110 MB, not 150 MB.
  if (buffer && tally &&
      tally->bufferBytes - buffer->countedIn(tally.get()) + byteSize > kMaxWebGLBufferBytes) {
    synthesizeError(GL_OUT_OF_MEMORY, "bufferData", "the page's buffers would pass their limit");
    return;
  }
  gl_.bufferData(target, GLsizeiptr(byteSize), bytes, usage);
  if (buffer) {
    buffer->storeData(target, byteSize, bytes);
    buffer->countStoreIn(tally);
  }
}

void WebGLRenderingContext::bufferSubData(uint32_t target, int64_t offset, uint64_t byteSize,
                                          const void* bytes) {
  makeCurrent();
  // Only the sign of the offset and the width of the size are settled here; whether the range fits
  // the store is for storeSubData to say.
  if (offset < 0 || byteSize > uint64_t(INT32_MAX)) {
    synthesizeError(GL_INVALID_VALUE, "bufferSubData", "offset or size out of range");
    return;
  }
  WebGLBuffer* buffer = boundBuffer(target);
  // The object's own record is updated before GL and also acts as the range check: when it
  // refuses, GL is never called. With no buffer bound the call goes on, and GL reports the error.
  if (buffer && !buffer->storeSubData(offset, byteSize, bytes)) {
    synthesizeError(GL_INVALID_VALUE, "bufferSubData", "offset or size out of range");
    return;
  }
  // The bytes read are exactly the script array's own.
  glBufferSubData(target, GLintptr(offset), GLsizeiptr(byteSize), bytes);
}

void WebGLRenderingContext::deleteBuffer(WebGLBuffer* buffer) {
  makeCurrent();
  if (!ownsObject(buffer, "deleteBuffer")) return;
  if (!buffer) return;
  // GL needs the name, so it is deleted there before forgetName runs. The context's references to
  // the object are dropped last.
  gl_.deleteBuffer(buffer->name);
  buffer->forgetName();
  if (arrayBuffer.get() == buffer) arrayBuffer.reset();
  if (elementArrayBuffer.get() == buffer) elementArrayBuffer.reset();
  // GL takes it from this context's attributes too.
  for (ObjectRef<WebGLBuffer>& held : attribBuffers) {
    if (held.get() == buffer) held.reset();
  }
}

WebGLFramebuffer* WebGLRenderingContext::createFramebuffer() {
  makeCurrent();
  const uint32_t name = gl_.genFramebuffer();
  // A name given again: the record of a framebuffer deleted without this
  // context (its last reference went) is stale.
  attachments_.erase(name);
  // The framebuffer remembers the GL context it was made in. Framebuffer names are not shared
  // between contexts, and bindFramebuffer and deleteFramebuffer test this with madeIn before they
  // use the number.
  return madeHere(new WebGLFramebuffer(nativeContext, name, glContext));
}

WebGLRenderbuffer* WebGLRenderingContext::createRenderbuffer() {
  makeCurrent();
  return madeHere(new WebGLRenderbuffer(nativeContext, gl_.genRenderbuffer()));
}

void WebGLRenderingContext::bindFramebuffer(uint32_t target, WebGLFramebuffer* fb) {
  makeCurrent();
  if (!ownsObject(fb, "bindFramebuffer")) return;
  if (target != GL_FRAMEBUFFER) return;
  if (fb && !fb->madeIn(glContext)) {
    // Its number names nothing here, or another framebuffer of this context.
    synthesizeError(GL_INVALID_OPERATION, "bindFramebuffer", "framebuffer of another context");
    return;
  }
  // Null means the canvas's own framebuffer, whose name is in defaultFramebuffer and need not be
  // 0.
  uint32_t name = fb ? fb->name : defaultFramebuffer;
  framebuffer.reset(fb);
  gl_.bindFramebuffer(GL_FRAMEBUFFER, name);
  // The colour mask and the depth and stencil tests are applied again only after the bind, so that
  // they are worked out for the framebuffer now bound.
  if (opaque()) applyColorMask();
  if (depthTestOn || stencilTestOn) applyDepthStencilTests();
  // Leaving or returning to the screen framebuffer changes the form in
  // which the viewport applies.
  if (glContext) glContext->applyViewportScissor(false);
}

void WebGLRenderingContext::bindRenderbuffer(uint32_t target, WebGLRenderbuffer* rb) {
  makeCurrent();
  if (!ownsObject(rb, "bindRenderbuffer")) return;
  if (target != GL_RENDERBUFFER) return;
  // Kept because renderbufferStorage works on this object to decide whether the storage can wait;
  // the GL name alone would not tell it.
  renderbuffer.reset(rb);
  gl_.bindRenderbuffer(GL_RENDERBUFFER, rb ? rb->name : 0);
}

void WebGLRenderingContext::framebufferRenderbuffer(uint32_t target, uint32_t attachment,
                                                    uint32_t, WebGLRenderbuffer* rb) {
  makeCurrent();
  if (!ownsObject(rb, "framebufferRenderbuffer")) return;
  // Null detaches what the attachment point had.
  framebufferRenderbufferName(target, attachment, rb ? rb->name : 0);
  // The record follows the GL call. The two must change together, since the record is what finds
  // the owed storage of the bound framebuffer later.
  noteAttachment(attachment, rb, nullptr);
}

// Keeps, per framebuffer name, which object sits at which attachment point. An old entry for the
// point is removed first, so a point has one entry at most, and passing null for both objects just
// detaches. Framebuffer 0 has no record.
void WebGLRenderingContext::noteAttachment(uint32_t attachment, WebGLRenderbuffer* rb, WebGLTexture* texture) {
  GLStateShadow* shadow = gl_.shadow();
  if (!shadow || shadow->framebuffer == 0) return;
  std::vector<FramebufferAttachment>& list = attachments_[shadow->framebuffer];
  std::erase_if(list, [attachment](const FramebufferAttachment& a) { return a.attachment == attachment; });
  if (rb || texture) {
    list.push_back({attachment, ObjectRef<WebGLRenderbuffer>(rb), ObjectRef<WebGLTexture>(texture)});
  }
  // The lookup above creates a list even for a detach. Removing an empty one keeps
  // attachments_.empty() a quick test in makeOwedStorage.
  if (list.empty()) attachments_.erase(shadow->framebuffer);
}

// Turns a type and GL name back into the script's object, searching only the bound framebuffer's
// record. A type other than GL_RENDERBUFFER is looked for among the textures. Name 0 finds
// nothing, so a deleted renderbuffer, whose name is set to 0, cannot match.
WebGLObject* WebGLRenderingContext::attachedObject(uint32_t type, uint32_t name) const {
  GLStateShadow* shadow = gl_.shadow();
  auto found = shadow && name != 0 ? attachments_.find(shadow->framebuffer) : attachments_.end();
  if (found == attachments_.end()) return nullptr;
  for (const FramebufferAttachment& a : found->second) {
    WebGLObject* object = type == GL_RENDERBUFFER ? static_cast<WebGLObject*>(a.renderbuffer.get())
                                                  : static_cast<WebGLObject*>(a.texture.get());
    if (object && object->name == name) return object;
  }
  return nullptr;
}

// Gives the bound framebuffer's attachments the storage that was put off. An entry holds a
// renderbuffer or a texture, and the overloads ignore the null one as well as objects that owe
// nothing, so calling this again is cheap.
void WebGLRenderingContext::makeOwedStorage() {
  if (attachments_.empty()) return;
  GLStateShadow* shadow = gl_.shadow();
  if (!shadow || shadow->framebuffer == 0) return;
  auto found = attachments_.find(shadow->framebuffer);
  if (found == attachments_.end()) return;
  for (FramebufferAttachment& a : found->second) {
    makeOwedStorage(a.renderbuffer.get());
    makeOwedStorage(a.texture.get());
  }
}

// Answers a completeness query without making the real storage, when each attachment still owes
// its own and all have one size. False means the question cannot be settled this way, and *status
// is then left unwritten.
bool WebGLRenderingContext::owedFramebufferStatus(uint32_t* status) {
  GLStateShadow* shadow = gl_.shadow();
  if (!shadow || shadow->framebuffer == 0) return false;
  auto found = attachments_.find(shadow->framebuffer);
  if (found == attachments_.end() || found->second.empty()) return false;
  // What decides the answer: each attachment's point, kind and format.
  std::vector<uint32_t> key;
  int32_t width = 0, height = 0;
  for (const FramebufferAttachment& a : found->second) {
    uint32_t format = 0;
    int32_t w = 0, h = 0;
    if (const WebGLRenderbuffer* rb = a.renderbuffer.get()) {
      // One attachment that already has storage in GL ends the shortcut: its size and format are
      // not among the pending values compared here.
      if (!rb->storagePending) return false;
      format = rb->pendingFormat;
      w = rb->pendingWidth;
      h = rb->pendingHeight;
    } else if (const WebGLTexture* texture = a.texture.get()) {
      if (!texture->storageOwed) return false;
      // Only level 0 of a 2D texture is owed.
      GLint level = -1, face = -1;
      // The record keeps no level or cube face, so GL is asked. Both start at -1 because a failed
      // query writes nothing, and the test below then fails. Face 0 means the texture is not a
      // cube map.
      glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, a.attachment, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL,
                                            &level);
      glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, a.attachment,
                                            GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE, &face);
      if (level != 0 || face != 0) return false;
      format = texture->owed.internalFormat;
      w = texture->owed.width;
      h = texture->owed.height;
    } else {
      return false;
    }
    // One size for all: then the answer is the one for the formats alone.
    if (!key.empty() && (w != width || h != height)) return false;
    width = w;
    height = h;
    // Size is left out of the key: two attachments of 512x512 share their answer with two of
    // 256x256 in the same formats, while 512x512 beside 256x256 has already returned false. The
    // same attachments recorded in another order make another key, which only costs one more
    // question to GL.
    key.insert(key.end(), {a.attachment, a.renderbuffer ? 1u : 0u, format});
  }
  if (auto known = owedStatuses_.find(key); known != owedStatuses_.end()) {
    *status = known->second;
    return true;
  }
  // Asked once of GL, on a framebuffer of 1x1 stand-ins in the same formats.
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  // Bound directly, behind the state shadow, so shadow->framebuffer still names the script's
  // framebuffer when it is put back below.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  // One stand-in per object: an object at two points (depth and stencil)
  // is one object there too.
  std::map<const WebGLObject*, GLuint> renderbuffers, textures;
  for (const FramebufferAttachment& a : found->second) {
    if (const WebGLRenderbuffer* rb = a.renderbuffer.get()) {
      GLuint& name = renderbuffers[rb];
      if (name == 0) {
        glGenRenderbuffers(1, &name);
        glBindRenderbuffer(GL_RENDERBUFFER, name);
        gl_.renderbufferStorage(GL_RENDERBUFFER, rb->pendingFormat, 1, 1);
      }
      gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, a.attachment, GL_RENDERBUFFER, name);
    } else {
      const WebGLTexture* texture = a.texture.get();
      GLuint& name = textures[texture];
      if (name == 0) {
        const WebGLTexture::OwedLevel0& owed = texture->owed;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        gl_.texImage2D(GL_TEXTURE_2D, 0, GLint(owed.internalFormat), 1, 1, 0, owed.format, owed.type, nullptr);
      }
      gl_.framebufferTexture2D(GL_FRAMEBUFFER, a.attachment, GL_TEXTURE_2D, name, 0);
    }
  }
  *status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, shadow->framebuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, shadow->renderbuffer);
  glBindTexture(GL_TEXTURE_2D, shadow->getBoundTexture(shadow->activeTextureUnit, GL_TEXTURE_2D));
  glDeleteFramebuffers(1, &framebuffer);
  for (const auto& [object, name] : renderbuffers) glDeleteRenderbuffers(1, &name);
  for (const auto& [object, name] : textures) glDeleteTextures(1, &name);
  owedStatuses_.emplace(std::move(key), *status);
  return true;
}

void WebGLRenderingContext::makeOwedStorage(WebGLTexture* texture) {
  if (!texture || !texture->storageOwed || texture->name == 0) return;
  // The flag is cleared first, so the storage is made once however many attachment points or
  // framebuffers lead here.
  texture->storageOwed = false;
  const WebGLTexture::OwedLevel0& owed = texture->owed;
  // Bound on the active unit behind the state shadow, and back.
  GLStateShadow* shadow = gl_.shadow();
  const uint32_t bound = shadow ? shadow->getBoundTexture(shadow->activeTextureUnit, GL_TEXTURE_2D) : 0;
  if (bound != texture->name) glBindTexture(GL_TEXTURE_2D, texture->name);
  gl_.texImage2D(GL_TEXTURE_2D, 0, GLint(owed.internalFormat), owed.width, owed.height, 0, owed.format,
                 owed.type, nullptr);
  if (bound != texture->name) glBindTexture(GL_TEXTURE_2D, bound);
}

void WebGLRenderingContext::makeOwedStorage(WebGLRenderbuffer* rb) {
  if (!rb || !rb->storagePending || rb->name == 0) return;
  rb->storagePending = false;
  // From here on a new size goes to GL at once: renderbufferStorage puts off only a first storage.
  rb->storageMade = true;
  // Unlike the texture overload, this binds through gl_, so the previous name has to be read from
  // the shadow before the first bind.
  GLStateShadow* shadow = gl_.shadow();
  const uint32_t bound = shadow ? shadow->renderbuffer : 0;
  if (bound != rb->name) gl_.bindRenderbuffer(GL_RENDERBUFFER, rb->name);
  gl_.renderbufferStorage(GL_RENDERBUFFER, rb->pendingFormat, rb->pendingWidth, rb->pendingHeight);
  if (bound != rb->name) gl_.bindRenderbuffer(GL_RENDERBUFFER, bound);
}

// Changes GL only and keeps no record; the caller adds that with noteAttachment. With framebuffer
// 0 bound it does nothing and raises no error.
void WebGLRenderingContext::framebufferRenderbufferName(uint32_t target, uint32_t attachment,
                                                        uint32_t name) {
  makeCurrent();
  GLStateShadow* shadow = gl_.shadow();
  if (!shadow || shadow->framebuffer == 0) return;
  gl_.framebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, name);
}

void WebGLRenderingContext::framebufferTexture2D(uint32_t target, uint32_t attachment,
                                                 uint32_t textureTarget, WebGLTexture* texture,
                                                 int32_t level) {
  makeCurrent();
  if (!ownsObject(texture, "framebufferTexture2D")) return;
  GLStateShadow* shadow = gl_.shadow();
  // A deleted texture has name 0, which GL would take as a request to detach, so it is ignored
  // here rather than passed on.
  if (!shadow || shadow->framebuffer == 0 || (texture && texture->name == 0)) return;
  // Null detaches what the attachment point had.
  gl_.framebufferTexture2D(target, attachment, textureTarget, texture ? texture->name : 0, level);
  noteAttachment(attachment, nullptr, texture);
}

void WebGLRenderingContext::renderbufferStorage(uint32_t target, uint32_t internalFormat,
                                                int32_t w, int32_t h) {
  makeCurrent();
  if (target != GL_RENDERBUFFER) return;
  uint32_t format = internalFormat;
  switch (internalFormat) {
    case GL_RGBA4:
    case GL_RGB5_A1:
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24_OES:
    case GL_STENCIL_INDEX8:
    case GL_RGB565:
      break;
    case kDepthStencil:
      // The combined format is accepted only where the context has packed depth and stencil, and
      // is passed on as the sized 24/8 format. Elsewhere it falls through to the invalid enum
      // error.
      if (glContext && glContext->packedDepthStencil) {
        format = kDepth24Stencil8OES;
        break;
      }
      [[fallthrough]];
    default:
      synthesizeError(GL_INVALID_ENUM, "renderbufferStorage", "invalid internalformat");
      return;
  }
  // A first storage of some size waits until GL works on a framebuffer the
  // renderbuffer is attached to; sizes GL would refuse go to GL for its error.
  WebGLRenderbuffer* rb = renderbuffer.get();
  // Counted at four bytes a pixel, the most a format here takes.
  if (rb) rb->holdStorage(w > 0 && h > 0 ? uint64_t(w) * uint64_t(h) * 4 : 0);
  // Asked of GL once and kept; 0 means not asked yet.
  if (maxRenderbufferSize_ == 0) glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbufferSize_);
  constexpr int64_t kDeferredPixels = 128 * 128;
  // The bound is 16,384 pixels: 256x64 waits, 100x100 is made at once. The product is taken in 64
  // bits so that large sizes cannot overflow. A second call while the first still waits just
  // replaces the pending size and format.
  if (rb && rb->name != 0 && !rb->storageMade && w > 0 && h > 0 && w <= maxRenderbufferSize_ &&
      h <= maxRenderbufferSize_ && int64_t(w) * h >= kDeferredPixels) {
    rb->storagePending = true;
    rb->pendingFormat = format;
    rb->pendingWidth = w;
    rb->pendingHeight = h;
    return;
  }
  // A wait left from an earlier call must end here. If 512x512 was pending and the script now asks
  // for 64x64, a flag left set would later make the 512x512 storage over this one.
  if (rb) {
    rb->storagePending = false;
    rb->storageMade = true;
  }
  gl_.renderbufferStorage(GL_RENDERBUFFER, format, w, h);
}

void WebGLRenderingContext::deleteFramebuffer(WebGLFramebuffer* fb) {
  makeCurrent();
  if (!ownsObject(fb, "deleteFramebuffer")) return;
  if (!fb) return;
  if (!fb->madeIn(glContext)) {
    synthesizeError(GL_INVALID_OPERATION, "deleteFramebuffer", "framebuffer of another context");
    return;
  }
  // The record is keyed by the name, so it goes while the name is still known.
  attachments_.erase(fb->name);
  fb->deleteName();
  // Goes through bindFramebuffer so that the canvas's framebuffer is bound again, with the colour
  // mask, tests and viewport that belong to it.
  if (framebuffer.get() == fb) bindFramebuffer(GL_FRAMEBUFFER, nullptr);
}

void WebGLRenderingContext::deleteRenderbuffer(WebGLRenderbuffer* rb) {
  makeCurrent();
  if (!ownsObject(rb, "deleteRenderbuffer")) return;
  if (!rb) return;
  // GL detaches it from the bound framebuffer only: another framebuffer
  // keeps drawing into it, so it gets the storage owed.
  GLStateShadow* shadow = gl_.shadow();
  const uint32_t bound = shadow ? shadow->framebuffer : 0;
  for (auto& [fbo, list] : attachments_) {
    // The bound framebuffer is about to lose the renderbuffer, so it gives no reason to make the
    // storage.
    if (fbo == bound) continue;
    for (FramebufferAttachment& a : list) {
      if (a.renderbuffer.get() == rb) makeOwedStorage(rb);
    }
  }
  // If no other framebuffer held it, the storage is dropped without ever having been made. This
  // must follow the loop, which acts only while the flag is set.
  rb->storagePending = false;
  if (bound != 0) {
    if (auto found = attachments_.find(bound); found != attachments_.end()) {
      // Mirrors in the record what GL does to the bound framebuffer, at each point where the
      // renderbuffer was attached, such as depth and stencil both.
      std::erase_if(found->second, [rb](const FramebufferAttachment& a) { return a.renderbuffer.get() == rb; });
      if (found->second.empty()) attachments_.erase(found);
    }
  }
  gl_.deleteRenderbuffer(rb->name);
  // Cleared only now, since both the owed storage and the GL delete above need the name.
  // Afterwards 0 marks the object as deleted for the other methods.
  rb->name = 0;
  if (renderbuffer.get() == rb) renderbuffer.reset();
}

}  // namespace vorel

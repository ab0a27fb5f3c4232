#pragma once
// The native records behind the script classes WebGLBuffer,
// WebGLFramebuffer, WebGLProgram, WebGLRenderbuffer, WebGLShader and
// WebGLTexture. Each owns one GL name and deletes it when its last
// reference goes: on whatever GL context is current, as all contexts of the
// runtime share one share group, except framebuffers, whose names each
// platform context has of its own. A WebGLTexture also carries the record of
// its last upload, with which the texture manager releases its storage
// under memory pressure and restores it later. Main thread only.

#include <cstdint>
#include <memory>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/core_object.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"

namespace vorel {

class NativeContext;

// What marks the objects a WebGL context made as its own: another context
// refuses them, as the browser does, though all contexts share GL names.
// Held by the context and by each object it made, so it outlives both and
// no later context is mistaken for a gone one.
struct WebGLObjectOwner {};

class WebGLObject : public CoreObject {
 public:
  WebGLObject(NativeContext* context, uint32_t name) : nativeContext(context), name(name) {}

  uint32_t getName() const { return name; }
  void setName(uint32_t value) { name = value; }

  // Records the bytes of GL storage the object now keeps (texels of a
  // texture's level 0, a renderbuffer's storage). The collector cannot see
  // them: what the storage grew by is reported to the object's context's
  // script engine, so that dropped objects (render targets, bitmap data,
  // textures) prompt the collection that lets them go.
  void holdStorage(uint64_t bytes);

  NativeContext* nativeContext;
  uint32_t name;  // 0 once deleted
  // The context that made the object; none for the runtime's own objects
  // (a 2D canvas's texture), which every context takes.
  std::shared_ptr<const WebGLObjectOwner> owner;

 private:
  uint64_t storageBytes_ = 0;
};

class WebGLBuffer : public WebGLObject {
 public:
  // Known by its name in `names` (the tally of its GL share tree; see
  // WebGLContextBase::bufferNamed) while the name lives.
  WebGLBuffer(NativeContext* context, uint32_t name, std::shared_ptr<GLContext::WebGLTally> names);
  // Deletes the name through the state shadow, which forgets its bindings.
  ~WebGLBuffer() override;
  void createJSObject(JSContextRef ctx) override;

  // The name is deleted: the buffer is no longer found by it.
  void forgetName();

  // What draws may read, kept as the data is given: the store's size, and
  // for an index buffer its indices (GL cannot be asked which vertices an
  // index range reaches), in pages: a page never written with anything
  // but zeros is not kept, so storage made without data costs nothing here.
  void storeData(uint32_t target, int64_t size, const void* bytes);
  // False when the range lies outside the store.
  bool storeSubData(int64_t offset, uint64_t size, const void* bytes);
  // The largest index of `count` indices of `type` from the byte offset (a
  // multiple of the index size); -1 for a range outside the store, an
  // offset between indices or a type that is no index type.
  int64_t maxIndex(uint32_t type, int64_t offset, int64_t count);
  int64_t byteSize = 0;

  // Counts the store's bytes in `tally` (the page's buffers in all), in
  // place of what it counted before.
  void countStoreIn(const std::shared_ptr<GLContext::WebGLTally>& tally);
  // The bytes the store counts in `tally`: 0 when counted elsewhere.
  int64_t countedIn(const GLContext::WebGLTally* tally) const;

 private:
  static constexpr size_t kIndexPageBytes = size_t{64} << 10;
  void writeIndices(int64_t offset, const uint8_t* bytes, uint64_t size);

  std::vector<std::unique_ptr<uint8_t[]>> indexPages_;
  bool keepsIndices_ = false;
  std::shared_ptr<GLContext::WebGLTally> tally_;
  std::shared_ptr<GLContext::WebGLTally> names_;  // where the name is known
  int64_t counted_ = 0;
  // The last range asked of maxIndex and its answer; any new data drops it.
  struct MaxIndexQuery {
    uint32_t type = 0;
    int64_t offset = -1, count = -1, result = -1;
  } lastQuery_;
};

class WebGLFramebuffer : public WebGLObject {
 public:
  // `madeIn`: the GL context current when the name was made (null: none).
  WebGLFramebuffer(NativeContext* context, uint32_t name, GLContext* madeIn);
  ~WebGLFramebuffer() override;
  void createJSObject(JSContextRef ctx) override;

  // Whether the name lives in the platform context `context` draws on.
  bool madeIn(GLContext* context) const;
  // Deletes the name in the platform context it was made in, made current
  // for it through GLContext::makeCurrent, then the context current before
  // is current again. Once that context is destroyed its names went with
  // it, and nothing is deleted: the same number may name another context's
  // framebuffer. Sets the name to 0.
  void deleteName();

 private:
  std::weak_ptr<GLContext> madeIn_;  // a platform owner
};

class WebGLRenderbuffer : public WebGLObject {
 public:
  using WebGLObject::WebGLObject;
  ~WebGLRenderbuffer() override;
  void createJSObject(JSContextRef ctx) override;

  // Storage asked for but not yet given to GL (the context makes it when a
  // draw, clear, read or check first needs it: engines set up render
  // targets, with depth and stencil, that they may never draw into, and
  // the software driver fills each one at once). storageMade: GL has it.
  bool storagePending = false;
  bool storageMade = false;
  uint32_t pendingFormat = 0;
  int32_t pendingWidth = 0;
  int32_t pendingHeight = 0;
};

class WebGLShader : public WebGLObject {
 public:
  WebGLShader(NativeContext* context, uint32_t name, uint32_t type)
      : WebGLObject(context, name), shaderType(type) {}
  ~WebGLShader() override;
  void createJSObject(JSContextRef ctx) override;

  uint32_t shaderType;  // GL_VERTEX_SHADER or GL_FRAGMENT_SHADER
  // The text shaderSource gave; the driver sees it only once compileShader
  // has checked it.
  std::string source;
  // The text the driver compiled last (empty when the check refused it):
  // what a program it is attached to links.
  std::string compiledSource;
  // Why the check refused the last compiled text ("ERROR: ..." lines), or
  // empty: the shader's info log while set.
  std::string refusal;
  // deleteShader was called while a program held the shader attached: GL
  // keeps it (and its name) until it is detached, and so does WebGL.
  bool deleted = false;
};

class WebGLProgram : public WebGLObject {
 public:
  using WebGLObject::WebGLObject;
  ~WebGLProgram() override;
  void createJSObject(JSContextRef ctx) override;

  // Stores the shader in the empty slot of its type. False for a null or
  // deleted shader, a taken slot or another type.
  bool attachShader(WebGLShader* shader);
  // Clears the slot of its type when it holds exactly this shader.
  bool detachShader(WebGLShader* shader);

  // What attachShader stored, held while attached: a page may drop its
  // shaders once attached, and getAttachedShaders still answers them.
  ObjectRef<WebGLShader> vertexShader;
  ObjectRef<WebGLShader> fragmentShader;
  // What bindAttribLocation asked, by name, which the next link applies; a
  // page that binds past kMaxKeptBindings names links without the cache.
  static constexpr size_t kMaxKeptBindings = 64;
  std::map<std::string, uint32_t> attribBindings;
  bool attribBindingsOverflowed = false;
  // The locations of the attributes the linked program reads; asked of GL
  // at the first draw after a link.
  bool attribLocationsKnown = false;
  std::vector<int32_t> attribLocations;
  // Attributes the vertex shader uses that the driver dropped at the last
  // link (they only feed varyings the fragment shader does not read), each
  // with a location no active attribute has: what getAttribLocation
  // answers for them, as the browser counts them active.
  std::vector<std::pair<std::string, int32_t>> droppedAttributes;
  // The sampler uniforms of the linked program (each element of an array
  // its own) and the texture unit each reads: asked of GL at the first
  // draw after a link, then kept in step with uniform1i and uniform1iv.
  // A draw marks the textures bound to these units as drawn.
  struct Sampler {
    int32_t location = -1;
    uint32_t unit = 0;
    bool cube = false;
    uint32_t array = 0;    // which uniform of the program
    uint32_t element = 0;  // which element of it
  };
  bool samplersKnown = false;
  std::vector<Sampler> samplers;
  // Why the last link failed before the driver saw a shader ("ERROR: ..."
  // lines naming the refused shader and the limit), or empty: the
  // program's info log while set.
  std::string refusal;
  // deleteProgram was called while the program was in use: GL keeps it
  // (and its name) until another program replaces it, and so does WebGL.
  bool deleted = false;

 private:
  // The slot of the shader's type, or null for no shader type.
  ObjectRef<WebGLShader>* slotFor(const WebGLShader* shader);
};

// What getUniformLocation answers: the script's WebGLUniformLocation, an
// object a page may keep properties on, holding the GL location the
// uniform calls of either road use.
class WebGLUniformLocation : public CoreObject {
 public:
  explicit WebGLUniformLocation(int32_t location) : location(location) {}
  void createJSObject(JSContextRef ctx) override;

  const int32_t location;
};

class WebGLTexture : public WebGLObject {
 public:
  // A texture made by a WebGL context (createTexture, its drawing texture,
  // the batch) passes `registerWithManager` so the texture manager can
  // release and restore it; one wrapped around a name made elsewhere does
  // not.
  WebGLTexture(NativeContext* context, uint32_t name, bool registerWithManager);
  // Deletes the name (when not 0) and leaves the texture manager, then
  // releases `source`.
  ~WebGLTexture() override;
  void createJSObject(JSContextRef ctx) override;

  // How a state shadow holds a texture it records as bound: counted.
  static const TextureObjectOps kShadowOps;

  // The whole upload record; clears lastUsedFrame, inUseList, released and
  // placeholder.
  void setUploadRecord(uint32_t target, int32_t level, uint32_t internalFormat, int32_t width,
                       int32_t height, uint32_t type, bool premultiplyAlpha, bool flipY);
  void setLastUsedFrame(uint32_t frame) { lastUsedFrame = frame; }
  void setInUseList(bool value) { inUseList = value; }
  void setReleased(bool value) { released = value; }
  void setPlaceholder(bool value) { placeholder = value; }
  void setSmoothing(bool value) { smoothing = value; }
  // Sets hasSourcePath when the path is not empty.
  void setSourcePath(const std::string& path);
  // Takes a reference on the new source after releasing the old one.
  void setSource(WebGLTexture* texture);
  WebGLTexture* getSource() const { return source; }

  uint32_t uploadTarget = 0;
  uint32_t uploadInternalFormat = 0;
  int32_t uploadLevel = 0;
  uint32_t uploadType = 0;
  bool uploadFlipY = false;
  bool uploadPremultiplyAlpha = false;
  int32_t textureWidth = -1;
  int32_t textureHeight = -1;
  // Level 0 of a 2D texture as the script last defined it: its size when
  // it holds RGBA8 texels, else 0 (generateMipmap then goes to GL).
  int32_t rgbaLevel0Width = 0;
  int32_t rgbaLevel0Height = 0;
  // Level 0 as the script last defined it, in any format (a cube map's
  // from its faces), and the sampling the script set: WebGL 1 samples a
  // texture whose sides are not both powers of two only without
  // mipmaps and repeat (see samplesIncomplete).
  int32_t level0Width = 0;
  int32_t level0Height = 0;
  uint32_t minFilter = 0x2702;  // GL_NEAREST_MIPMAP_LINEAR
  uint32_t wrapS = 0x2901;      // GL_REPEAT
  uint32_t wrapT = 0x2901;
  // Level 0 has a side that is not a power of two.
  bool level0NotPowerOfTwo() const;
  // WebGL 1 samples the texture as incomplete (black): level 0 is not a
  // power of two on both sides while the filter uses mipmaps or a wrap
  // repeats.
  bool samplesIncomplete() const;
  // Level 0 of a 2D texture a page sized without data (a render target)
  // and GL not yet given: GL zero-fills storage as it makes it, which a
  // software driver pays in full, so storage waits until a draw samples
  // the texture, a framebuffer it is attached to is used, or its texels
  // are changed (WebGLRenderingContext::makeOwedStorage).
  struct OwedLevel0 {
    uint32_t internalFormat = 0;
    uint32_t format = 0;
    uint32_t type = 0;
    int32_t width = 0;
    int32_t height = 0;
  };
  bool storageOwed = false;
  OwedLevel0 owed;
  uint32_t lastUsedFrame = 0;
  bool inUseList = false;
  bool released = false;
  bool placeholder = false;
  bool hasSourcePath = false;
  std::string sourcePath;
  bool smoothing = true;

 private:
  WebGLTexture* source = nullptr;  // counted
};

}  // namespace vorel

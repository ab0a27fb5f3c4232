#pragma once
// The texture manager of the WebGL textures made from images. It uploads an
// image into the bound texture and keeps what is needed to upload it again;
// when the device reports low memory it replaces textures that have not
// been drawn since their upload by 1 x 1 placeholders, and reloads
// placeholders from their files once they are drawn again. The context
// creates it at start and deletes it at stop; the player passes the
// low-memory state every frame. Main thread only.

#include <chrono>
#include <cstdint>
#include <list>
#include <vector>

#include "runtime/render/gl/gl_calls.h"

namespace vorel {

class GLContext;
class Image;
class NativeContext;
class WebGLTexture;

class ImageCache {
 public:
  // The time one restore pass may take; what is left waits for the next
  // frame.
  static constexpr int64_t kRestoreBudgetMicros = 15000;

  // The context makes exactly one per run; its WebGL textures join it.
  explicit ImageCache(NativeContext* context = nullptr);
  ~ImageCache();
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  void registerTexture(WebGLTexture* texture);
  // From the list of textures and from the restore list.
  void unregisterTexture(WebGLTexture* texture);
  // The texture bound to GL_TEXTURE_2D through the WebGL context (or null).
  void setCurrent(WebGLTexture* texture);
  WebGLTexture* getCurrent() const { return currentTexture_; }

  // texImage2D with an image into the current texture: decodes the image
  // into the internal format's components and `type`, records the upload so
  // that it can be restored, and uploads. Uploads at the decoded size.
  void upload(GLContext* context, uint32_t target, int32_t level, uint32_t internalFormat,
              uint32_t type, Image* image, bool premultiply, bool flipY);
  // A draw samples the texture: it counts as drawn, a release still
  // pending is called off, and a texture already given back (a 1 x 1
  // placeholder) is reloaded from its file at once, so that this draw
  // already shows it (through `gl`, the calls of the current context). A
  // reload that fails leaves the placeholder and waits in the restore list
  // for the next frame's pass, not for the next draw.
  void markDrawn(GLCalls gl, WebGLTexture* texture);
  // Called every frame. Runs the release and restore passes when the state
  // turns on, and in later frames goes on with what the restore list holds
  // (placeholders drawn again, releases the budget left over), through
  // `gl`, the calls of the current context (none: nothing is uploaded).
  void setLowMemory(bool state, GLCalls gl);
  bool isLowMemory() const { return lowMemory_; }

  // The guarded glTexImage2D of both upload roads: warns (and goes on) over
  // the context's maximum texture size, and unpacks at alignment 1 unless
  // the recorded alignment already divides the rows of `pixels`.
  static void uploadTexImage(GLContext* context, uint32_t target, int32_t level,
                             uint32_t internalFormat, int32_t width, int32_t height,
                             int32_t border, uint32_t format, uint32_t type, const void* pixels);

  // Tests and diagnostics.
  const std::vector<WebGLTexture*>& textures() const { return textures_; }
  const std::list<WebGLTexture*>& restoreList() const { return restoreList_; }
  uint32_t useStamp() const { return useStamp_; }
  // Replaces the clock of the restore budget (microseconds); empty: steady.
  void setClockForTesting(int64_t (*nowMicros)());

 private:
  void releasePass();
  void restorePass(GLCalls gl);
  void enqueueRestore(WebGLTexture* texture);
  void uploadPlaceholder(GLCalls gl, WebGLTexture* texture, uint32_t internalFormat, uint32_t type);
  // Decodes the texture's file into it again (bound to GL_TEXTURE_2D on
  // the active unit; the caller rebinds). False when it is still a
  // placeholder.
  bool reload(GLCalls gl, WebGLTexture* texture);
  int64_t now() const;

  NativeContext* context_;
  WebGLTexture* currentTexture_ = nullptr;
  std::vector<WebGLTexture*> textures_;      // not owned
  std::list<WebGLTexture*> restoreList_;     // oldest first, not owned
  uint32_t useStamp_ = 1;
  bool lowMemory_ = false;
  int64_t (*clock_)() = nullptr;
};

// The manager of the context's textures, or null (no context, or none made
// or already deleted).
ImageCache* imageCacheOf(const NativeContext* context);

}  // namespace vorel

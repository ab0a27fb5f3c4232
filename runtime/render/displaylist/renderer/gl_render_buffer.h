#pragma once
// GL objects of the display list: a render buffer's texture, framebuffer and
// depth/stencil storage on the renderer's WebGL context, and the texture
// record the renderer hangs on bitmap data, graphics and text fields.

#include <cstdint>

#include "runtime/core/core_object.h"
#include "runtime/render/displaylist/display_object.h"
#include "runtime/render/displaylist/display_render_buffer.h"
#include "runtime/render/webgl/webgl_objects.h"

namespace vorel {

class WebGLRenderingContext;

// A counted hold on a WebGL texture, as a display-list resource.
class DisplayGLTexture : public RenderResource {
 public:
  // Takes one more reference on the texture.
  explicit DisplayGLTexture(WebGLTexture* texture) : texture(texture) {}
  ObjectRef<WebGLTexture> texture;
};

// The WebGL texture a resource holds, or null.
WebGLTexture* textureOfResource(const RenderResource* resource);

class GLRenderBuffer : public DisplayRenderBuffer {
 public:
  // In the host's render-buffer table. Keeps the context alive for as long
  // as it has GL objects on it. separateDepthStencil: the stencil alone even
  // where packed storage exists (tests of that road).
  GLRenderBuffer(DisplayListHost& host, WebGLRenderingContext* webgl, bool separateDepthStencil = false);
  // Deletes the texture, framebuffer and depth/stencil storage.
  ~GLRenderBuffer() override;

  // Sides of 0 or less become 3; sides above the context's texture limit
  // are clamped. The first call makes the texture and the framebuffer
  // (left bound); a later size change re-allocates the texture and drops
  // the depth/stencil storage.
  void resize(int32_t width, int32_t height);
  // Stencil storage for stencil clipping: one packed depth-stencil
  // renderbuffer attached to the depth and the stencil point separately
  // (strict ES 2.0 has no combined attachment point) when the context has
  // the extension, else a stencil renderbuffer alone.
  void ensureDepthStencil();

  WebGLTexture* texture() const { return texture_.get(); }
  WebGLFramebuffer* framebuffer() const { return framebuffer_.get(); }
  bool hasDepthStencil() const { return depth_ || stencil_; }
  bool usesPackedDepthStencil() const { return packed_; }

 private:
  void dropDepthStencil();

  ObjectRef<WebGLRenderingContext> webgl_;
  ObjectRef<WebGLTexture> texture_;
  ObjectRef<WebGLFramebuffer> framebuffer_;
  ObjectRef<WebGLRenderbuffer> depth_;
  ObjectRef<WebGLRenderbuffer> stencil_;
  bool packed_ = false;
  bool separateDepthStencil_ = false;
};

}  // namespace vorel

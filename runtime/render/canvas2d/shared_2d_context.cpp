/*
 * Sets up, finds and tears down the GL context that 2D canvases draw with. A lookup prefers the
 * native context's own shared context and otherwise goes to the root of the GL share tree, which
 * makes one on first use and keeps it in detachedCanvas2d. Set-up, teardown and clearText() make
 * the GL context current first, because textures can only be made or deleted in the current
 * context.
 */
#include "runtime/render/canvas2d/shared_2d_context.h"

#include <GLES2/gl2.h>

#include "platform/foundation/log.h"
#include "runtime/core/native_context.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"

namespace vorel {

// Members initialise in declaration order, which matters here: fonts_ may point into ownFonts_,
// and vectorPrograms_ takes the address of the widths inside fonts_. With a null GL context the
// object still has fonts, and texture_ stays 0.
Shared2dContext::Shared2dContext(GLContext* glContext, FontStore* fonts)
    : glContext_(glContext),
      ownFonts_(fonts ? nullptr : std::make_unique<FontStore>()),
      fonts_(fonts ? fonts : ownFonts_.get()),
      vectorPrograms_(&fonts_->widths) {
  if (!glContext_) return;
  glContext_->makeCurrent();
  GLCalls gl = glContext_->calls();
  texture_ = gl.genTexture();
  gl.activeTexture(GL_TEXTURE0);
  gl.bindTexture(GL_TEXTURE_2D, texture_);
  gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The null pointer allocates the 4 x 4 storage without uploading pixels.
  gl.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl.bindTexture(GL_TEXTURE_2D, 0);
  gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  glContext_->setViewportSize(4, 4);
  glContext_->resizeDepthStencilBuffers(4, 4);
}

Shared2dContext::~Shared2dContext() {
  if (glContext_) {
    glContext_->makeCurrent();
    // The atlas and the programs go while their GL context still exists and is current; deleting
    // glContext_ comes last.
    vectorPrograms_.textAtlas().release();
    vectorPrograms_.clear();
    if (texture_) glContext_->calls().deleteTexture(texture_);
    delete glContext_;
    glContext_ = nullptr;
  }
}

void Shared2dContext::clearText() {
  if (glContext_) glContext_->makeCurrent();
  const bool drewText = vectorPrograms_.textAtlas().release();
  fonts_->clear(drewText);
}

namespace {

// The 2D system draws on its parent's platform context (the view's), so the
// blit of a canvas to the screen runs after its drawing in one command
// stream instead of waiting for it at a context switch. Without a parent it
// is a root for `view`.
GLContext* make2dGLContext(const ViewMetrics& view, GLContext* parent) {
  return new GLContext(view, parent, kGLAttributeAlpha | kGLAttributeStencil, GLContextPlatform::kParents);
}

}  // namespace

Shared2dContext* createShared2dContextFor(NativeContext* context) {
  return new Shared2dContext(make2dGLContext(context->viewMetrics, context->glContext.get()), &fontsOf(*context));
}

Shared2dContext* sharedContextFor(NativeContext* context) {
  if (context) {
    if (Shared2dContext* own = context->getShared2dContext()) return own;
  }
  GLContext* tree = context && context->glContext ? context->glContext.get() : GLContext::current();
  GLContext* root = tree ? tree->shareRoot() : nullptr;
  if (!root) {
    logMessage(LOG_ERROR, "Canvas 2D: no GL context to draw with");
    return nullptr;
  }
  if (!root->detachedCanvas2d) {
    // adopt() takes over the reference that `new` created, so the root's reference is the only
    // one.
    root->detachedCanvas2d =
        ObjectRef<CoreObject>::adopt(new Shared2dContext(make2dGLContext(root->viewMetrics(), root), nullptr));
  }
  return static_cast<Shared2dContext*>(root->detachedCanvas2d.get());
}

}  // namespace vorel

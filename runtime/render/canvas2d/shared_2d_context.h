#pragma once
// The one GL context every Canvas 2D context of a run draws with, and which
// canvas drew with it last. Its default framebuffer always has a colour
// attachment (a 4 x 4 texture of its own) so that it is never incomplete
// between canvases. Main thread only.

#include <cstdint>
#include <memory>

#include "runtime/core/core_object.h"
#include "runtime/render/text/font_store.h"
#include "runtime/render/vector/vector_gl_programs.h"

namespace vorel {

class CanvasRenderTarget;
class GLContext;
class NativeContext;

class Shared2dContext : public CoreObject {
 public:
  // Takes ownership of the GL context, makes it current and attaches the
  // 4 x 4 texture. Its canvases draw with `fonts` (the run's, which must
  // outlive it); null: fonts of its own.
  Shared2dContext(GLContext* glContext, FontStore* fonts);
  // Makes the GL context current, deletes the texture and the GL context.
  ~Shared2dContext() override;

  GLContext* getGLContext() const { return glContext_; }
  CanvasRenderTarget* currentTarget() const { return currentTarget_; }
  void setCurrentTarget(CanvasRenderTarget* target) { currentTarget_ = target; }
  uint32_t placeholderTexture() const { return texture_; }
  // The vector renderer's programs, compiled once for every canvas.
  VectorGLProgramCache* vectorPrograms() { return &vectorPrograms_; }
  // The fonts its canvases draw with; the text atlas (vectorPrograms())
  // keeps rasters of these fonts only and measures with their kept widths.
  FontStore& fonts() { return *fonts_; }
  // Empties what text drawing keeps (the run stops): makes the GL context
  // current, deletes the text atlas's textures and clears the fonts; the
  // loaded font files go too only when the atlas had drawn text (fonts
  // loaded before any text was drawn stay registered).
  void clearText();

 private:
  GLContext* glContext_;
  std::unique_ptr<FontStore> ownFonts_;
  FontStore* fonts_;
  VectorGLProgramCache vectorPrograms_;
  CanvasRenderTarget* currentTarget_ = nullptr;
  uint32_t texture_ = 0;
};

// A new shared 2D context whose GL context is a child of the native
// context's main GL context (alpha and stencil) drawing on the main
// context's platform context; one reference for the caller. The native
// context makes it on first use.
Shared2dContext* createShared2dContextFor(NativeContext* context);

// The shared 2D context a canvas of this native context draws with: the
// native context's own. Without one (no native context, as in tools and
// tests, or a runtime that does not make one) that of the share tree of
// the context's GL context (else of the current one), made on first use as
// a child of the tree's root, which keeps it until it goes itself. Null
// when there is no GL context at all.
Shared2dContext* sharedContextFor(NativeContext* context);

}  // namespace vorel

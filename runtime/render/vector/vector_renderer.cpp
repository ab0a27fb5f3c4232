/*
 * Builds a 2D renderer by handing a GL back end to a context that the renderer then owns, and
 * moves queued text and image commands on to that context.
 */
#include "runtime/render/vector/vector_renderer.h"

#include "runtime/render/canvas2d/image_command.h"
#include "runtime/render/text/text_command.h"
#include "runtime/render/vector/vector_gl_backend.h"

namespace vorel {

std::unique_ptr<VectorRenderer> VectorRenderer::create(GLCalls gl, int32_t flipBase, uint32_t framebuffer,
                                                       uint32_t stencilRenderbuffer,
                                                       VectorGLProgramCache* programCache) {
  // The flags are fixed here, so renderers sharing a program cache can differ only in flip base
  // when they ask for programs.
  auto backend = std::make_unique<VectorGLBackend>(
      gl, kVectorFlagAntialias | kVectorFlagStencilStrokes | kVectorFlagDebug, flipBase, framebuffer,
      stencilRenderbuffer, programCache);
  return createWithBackend(std::move(backend));
}

std::unique_ptr<VectorRenderer> VectorRenderer::createWithBackend(std::unique_ptr<VectorBackend> backend) {
  std::unique_ptr<VectorContext> context = VectorContext::create(std::move(backend));
  // The back end was moved into the call above, so the caller cannot reuse it after a null result.
  if (!context) return nullptr;
  // The constructor is private, which std::make_unique could not call.
  return std::unique_ptr<VectorRenderer>(new VectorRenderer(std::move(context)));
}

VectorRenderer::~VectorRenderer() = default;

void VectorRenderer::setFlushPreparer(std::function<void()> prepare) {
  // With a back end of another type the cast gives null and the callback is dropped.
  if (auto* gl = dynamic_cast<VectorGLBackend*>(context_->backend())) gl->setFlushPreparer(std::move(prepare));
}

void VectorRenderer::addTextCommand(std::unique_ptr<TextCommand> command) {
  context_->addTextCommand(std::move(command));
}

void VectorRenderer::addImageCommand(std::unique_ptr<ImageCommand> command) {
  context_->addImageCommand(std::move(command));
}

}  // namespace vorel

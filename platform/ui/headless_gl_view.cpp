// The headless back end: no window at all. The frame stays in the main GL
// context's framebuffer object of the view's size; presenting keeps a copy
// that can be read back or written as a PNG file. Frames are paced by the
// run loop's timer at 60 per second; with no swap to wait for, presenting
// also bounds the frames the GL driver may still be drawing (FrameFences).

#include <memory>

#include "platform/gl/frame_fences.h"
#include "platform/ui/gl_view.h"

namespace vorel {

namespace {

class HeadlessGLView final : public GLView {
 public:
  explicit HeadlessGLView(const GLViewOptions& options) : GLView(options) {
    keepFrames_ = true;
    reportScreen(static_cast<float>(width_), static_cast<float>(height_));
  }
  bool isHeadless() const override { return true; }
  void pollEvents() override {}
  double refreshInterval() const override { return 1.0 / 60.0; }
  bool presentWaitsForRefresh() const override { return false; }

 protected:
  bool showFrame(const RgbaImage&) override {
    if (!fences_) fences_ = std::make_unique<FrameFences>();
    fences_->frameSubmitted();
    return true;
  }
  bool needsFramePixels() const override { return false; }

 private:
  std::unique_ptr<FrameFences> fences_;
};

}  // namespace

std::unique_ptr<GLView> GLView::createHeadless(const GLViewOptions& options) {
  return std::make_unique<HeadlessGLView>(options);
}

}  // namespace vorel

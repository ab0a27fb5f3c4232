#include "runtime/host/frame_files.h"

#include "platform/ui/gl_view.h"

namespace vorel {

bool writePresentedFrame(GLView* view, const std::string& path, std::string* error) {
  RgbaImage image;
  if (!view->presentedFrame(&image)) {
    // Nothing was presented yet: the view is still cleared.
    image.width = view->pixelWidth();
    image.height = view->pixelHeight();
    image.pixels.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
  }
  return writePng(path, image, error);
}

}  // namespace vorel

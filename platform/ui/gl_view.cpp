/*
 * Keeps the state that both back ends share: the size, the queue of events, the text-input switch
 * and the copy of the last frame read back. Events wait in the order they came until nextEvent
 * takes them, while typed text skips the queue and goes straight to the handler. A present is
 * counted, reads the renderbuffer back only when its pixels are wanted, and then ends in the back
 * end's showFrame. GL sees a new size only when the storage is allocated again.
 */
#include "platform/ui/gl_view.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <stb_image_write.h>

#include <cstring>
#include <utility>

#include "platform/device/device.h"
#include "platform/foundation/log.h"

namespace vorel {

uint32_t RgbaImage::pixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  // Four bytes a pixel, rows without padding: in an image 4 wide, (2, 1) starts at byte (1 * 4 +
  // 2) * 4 = 24.
  size_t i = (static_cast<size_t>(y) * width + x) * 4;
  // The fields are public, so pixels may hold less than width and height promise.
  if (i + 3 >= pixels.size()) return 0;
  return (uint32_t(pixels[i]) << 24) | (uint32_t(pixels[i + 1]) << 16) | (uint32_t(pixels[i + 2]) << 8) |
         pixels[i + 3];
}

// A size or scale of zero or less becomes 1, and without a device in the options the view makes
// its own, so device_ can be used unchecked.
GLView::GLView(const GLViewOptions& options)
    : width_(options.width > 0 ? options.width : 1),
      height_(options.height > 0 ? options.height : 1),
      scale_(options.scale > 0 ? options.scale : 1.0f),
      transparent_(options.transparent),
      device_(options.device ? options.device : std::make_shared<device::Device>()) {}

GLView::~GLView() = default;

void GLView::reportScreen(float width, float height) {
  // Starts from the device's present screen info so that fields not set here keep their values.
  device::ScreenInfo info = device_->screen();
  info.width = width;
  info.height = height;
  info.scale = scale_;
  device_->setScreen(info);
  reportOrientation();
}

void GLView::reportOrientation() {
  // A square view counts as portrait.
  device_->setOrientation(width_ > height_ ? device::InterfaceOrientation::LandscapeRight
                                           : device::InterfaceOrientation::Portrait);
}

// The fraction is cut off, not rounded: 375 points at scale 1.5 give 562 pixels.
int32_t GLView::pixelWidth() const { return static_cast<int32_t>(static_cast<float>(width_) * scale_); }
int32_t GLView::pixelHeight() const { return static_cast<int32_t>(static_cast<float>(height_) * scale_); }

void GLView::setSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) {
    logMessage(LOG_WARNING, "GL view: ignoring size %dx%d", width, height);
    return;
  }
  // An unchanged size queues no Resized event.
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  // The device is turned before the event is queued, so whoever takes Resized already finds the
  // new orientation.
  reportOrientation();
  ViewEvent event;
  event.type = ViewEventType::Resized;
  event.width = width;
  event.height = height;
  postEvent(std::move(event));
}

void GLView::postEvent(ViewEvent event) { events_.push_back(std::move(event)); }

bool GLView::nextEvent(ViewEvent* out) {
  if (events_.empty()) return false;
  // A null out still removes the event.
  if (out) *out = std::move(events_.front());
  events_.pop_front();
  return true;
}

void GLView::startTextInput(float, float, float, float) { textInputActive_ = true; }

void GLView::stopTextInput() { textInputActive_ = false; }

bool GLView::deliverTextInput(const TextInputEvent& event) {
  // Text that arrives while input is off or nobody listens is lost, not kept for later.
  if (!textInputActive_ || !textHandler_) return false;
  // A copy: the handler may replace itself (the box it feeds can close).
  TextInputHandler handler = textHandler_;
  handler(event);
  return true;
}

bool GLView::typeText(const std::string& text) {
  TextInputEvent event;
  event.type = TextEventType::Text;
  event.text = text;
  return deliverTextInput(event);
}

bool GLView::composeText(const std::string& text, int32_t cursor) {
  TextInputEvent event;
  event.type = TextEventType::Composition;
  event.text = text;
  event.cursor = cursor;
  return deliverTextInput(event);
}

bool GLView::pressKey(int32_t key) {
  TextInputEvent event;
  event.type = TextEventType::Key;
  event.key = key;
  return deliverTextInput(event);
}

bool GLView::presentedFrame(RgbaImage* out) const {
  if (!haveFrame_) return false;
  if (out) *out = frame_;
  return true;
}

bool GLView::allocateRenderbufferStorage(PlatformGLContext&, uint32_t target) {
  glRenderbufferStorage(target, GL_RGBA8_OES, pixelWidth(), pixelHeight());
  // Judged by the storage GL reports rather than by its error flag, which
  // belongs to the game's WebGL.
  GLint width = 0, height = 0;
  glGetRenderbufferParameteriv(target, GL_RENDERBUFFER_WIDTH, &width);
  glGetRenderbufferParameteriv(target, GL_RENDERBUFFER_HEIGHT, &height);
  if (width != pixelWidth() || height != pixelHeight()) {
    logMessage(LOG_ERROR, "GL view: colour storage %dx%d refused", pixelWidth(), pixelHeight());
    return false;
  }
  return true;
}

// The renderbuffer must also be the one bound to GL_RENDERBUFFER: its size is asked of the
// binding, its pixels are read through the name passed in.
bool GLView::presentRenderbuffer(PlatformGLContext&, uint32_t renderbuffer) {
  ++presentCount_;
  bool wantPixels = keepFrames_ || needsFramePixels();
  // Without a read-back frame_ is passed as it stands, possibly empty or from an earlier present.
  if (!wantPixels) return showFrame(frame_);

  GLint width = 0, height = 0;
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
  if (width <= 0 || height <= 0) return false;

  // Read through a framebuffer of our own so that the runtime's bindings
  // and pack alignment stay as they were.
  GLint oldFramebuffer = 0, oldAlignment = 4;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFramebuffer);
  glGetIntegerv(GL_PACK_ALIGNMENT, &oldAlignment);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  std::vector<uint8_t> raw;
  if (ok) {
    raw.resize(static_cast<size_t>(width) * height * 4);
    // RGBA rows are multiples of 4 bytes, so with this alignment GL adds no padding and the buffer
    // fits exactly.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glPixelStorei(GL_PACK_ALIGNMENT, oldAlignment);
  }
  // Restored before ok is looked at, so a failed read leaves the runtime's framebuffer bound too;
  // frame_ then still holds the earlier frame.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFramebuffer));
  glDeleteFramebuffers(1, &fbo);
  if (!ok) {
    logMessage(LOG_ERROR, "GL view: presented renderbuffer %u cannot be read", renderbuffer);
    return false;
  }
  // GL rows run bottom-up; the frame is kept top row first.
  frame_.width = width;
  frame_.height = height;
  frame_.pixels.resize(raw.size());
  size_t row = static_cast<size_t>(width) * 4;
  // With height 3, row 0 is copied from raw row 2 and row 2 from raw row 0.
  for (int32_t y = 0; y < height; ++y)
    memcpy(frame_.pixels.data() + static_cast<size_t>(y) * row,
           raw.data() + static_cast<size_t>(height - 1 - y) * row, row);
  haveFrame_ = true;
  return showFrame(frame_);
}

bool writePng(const std::string& path, const RgbaImage& image, std::string* error) {
  // A buffer larger than needed is accepted; the surplus is not written.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() < static_cast<size_t>(image.width) * image.height * 4) {
    if (error) *error = "no image to write";
    return false;
  }
  if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4)) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace vorel

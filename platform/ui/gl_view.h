#pragma once
// The one full-screen GL view the runtime draws into, behind one interface
// with two back ends: a window (SDL2 on x11 or wayland; present shows the
// frame and swaps, and with vsync the swap paces the frames) and a headless
// view (EGL surfaceless; the frame lives in the main context's framebuffer
// object of the view's size and can be read back as RGBA and written as a
// PNG file).
//
// The view backs the main GL context's colour renderbuffer (it is the
// GLDrawable that gives it storage and presents it). Mouse and finger
// input arrive as touch events; size changes, quit and activity changes as
// events too. While text input is on (an edit box has the keyboard), typed
// text, the composition of an input method and editing keys go to the
// view's text-input handler. Everything runs on the main thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/notification_bus.h"
#include "platform/gl/platform_gl_context.h"

namespace vorel {

namespace device {
class Device;
}

// One touch of a platform event. `key` tells fingers apart (compared by
// identity only); x and y are in view pixels from the top-left corner
// (points times the content scale); time in seconds.
struct ViewTouch {
  uint64_t key = 0;
  float x = 0;
  float y = 0;
  double time = 0;
  // The mouse's button, not a finger.
  bool mouse = false;
};

enum class ViewEventType {
  TouchesBegan,
  TouchesMoved,
  TouchesEnded,
  TouchesCancelled,
  Resized,           // width, height: the new size in points
  Quit,              // the user closed the window
  WillResignActive,  // hidden or minimised
  DidBecomeActive,   // shown again
  Back,              // the user's back gesture (the Escape key): closes what is on top
};

// Editing keys of text-input Key events.
enum ViewKey : int32_t {
  kViewKeyNone = 0,
  kViewKeyReturn,
  kViewKeyBackspace,
  kViewKeyDelete,
  kViewKeyLeft,
  kViewKeyRight,
  kViewKeyUp,
  kViewKeyDown,
  kViewKeyHome,
  kViewKeyEnd,
};

struct ViewEvent {
  ViewEventType type = ViewEventType::Quit;
  std::vector<ViewTouch> touches;
  int32_t width = 0;
  int32_t height = 0;
};

// What the user types while text input is on. They do not wait in the
// event queue: the view hands them at once to its text-input handler (the
// edit box that has the keyboard), so they never reach code that only
// knows touches and window changes.
enum class TextEventType {
  Text,         // text: committed text (UTF-8)
  Composition,  // text: the input method's composition (empty: none); cursor
  Key,          // key: a ViewKey
};

struct TextInputEvent {
  TextEventType type = TextEventType::Text;
  std::string text;
  int32_t cursor = 0;  // Composition: the caret inside it, in characters
  int32_t key = kViewKeyNone;
};

using TextInputHandler = std::function<void(const TextInputEvent&)>;

struct GLViewOptions {
  int32_t width = 960;   // points
  int32_t height = 640;  // points
  float scale = 1.0f;    // headless content scale; a window takes its own
  std::string title = "vorel";
  bool vsync = true;
  bool resizable = true;
  // A window with an alpha channel, composited as transparent where the
  // window system allows it.
  bool transparent = false;
  // Where a window tells its focus coming and going, as the application
  // becoming active or not (the player's bus, which outlives the view);
  // none: nowhere.
  NotificationBus* bus = nullptr;
  // The device the view reports its screen and orientation into, whose
  // idle timer a window applies and whose audio session hears the focus
  // (the player's); none: one of the view's own.
  std::shared_ptr<device::Device> device;
};

// RGBA pixels, top row first.
struct RgbaImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
  // 0xRRGGBBAA of (x, y) counted from the top-left; 0 outside.
  uint32_t pixel(int32_t x, int32_t y) const;
};

class GLView : public GLDrawable {
 public:
  static std::unique_ptr<GLView> createHeadless(const GLViewOptions& options);
  // Null, with the reason in *error, when no window can be opened (no
  // display, no GL through SDL).
  static std::unique_ptr<GLView> createWindow(const GLViewOptions& options, std::string* error);
  ~GLView() override;

  virtual bool isHeadless() const = 0;
  // The window system's id of the view's window (an X11 window), so that
  // other windows can stay above it; 0 when there is none or it is not X11.
  virtual uint64_t x11WindowId() const { return 0; }
  // Size in points, content scale and size in pixels.
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  float contentScaleFactor() const { return scale_; }
  int32_t pixelWidth() const;
  int32_t pixelHeight() const;
  // Changes the view's size in points and queues a Resized event; the
  // colour storage follows at the next layout (renderbuffer storage). The
  // device's orientation follows the view's sides (wider than high:
  // landscape).
  virtual void setSize(int32_t width, int32_t height);

  // Moves pending platform events into the queue.
  virtual void pollEvents() = 0;
  // Queues an event as if the platform had sent it (tests, replays).
  void postEvent(ViewEvent event);
  // Takes the oldest queued event; false when none.
  bool nextEvent(ViewEvent* out);

  // Text input: on while an edit box has the keyboard. The rectangle (in
  // points) is where the text is typed, for the input method's window.
  // The headless view only records the state.
  virtual void startTextInput(float x, float y, float width, float height);
  virtual void stopTextInput();
  bool textInputActive() const { return textInputActive_; }
  // Who receives typed text (empty: nobody). The owner tells the one who
  // set the handler, so that a leaving owner takes away only its own.
  void setTextInputHandler(TextInputHandler handler, const void* owner = nullptr) {
    textHandler_ = std::move(handler);
    textHandlerOwner_ = textHandler_ ? owner : nullptr;
  }
  const void* textInputHandlerOwner() const { return textHandlerOwner_; }
  // Hands a text event to the handler while text input is on; dropped
  // otherwise (false then). The window calls it for what the user types;
  // on a headless view tests type through it.
  bool deliverTextInput(const TextInputEvent& event);
  bool typeText(const std::string& text);
  bool composeText(const std::string& text, int32_t cursor);
  bool pressKey(int32_t key);

  // Transparent: where a frame's alpha is 0 the window shows what lies
  // behind it (when it was made with an alpha channel); otherwise frames
  // are shown opaque. A headless view's frames always keep their alpha.
  void setTransparent(bool transparent) { transparent_ = transparent; }
  bool isTransparent() const { return transparent_; }

  // Seconds between two frames of the display (1/60 when unknown).
  virtual double refreshInterval() const = 0;
  // Whether present blocks until the display refreshes (vsync), so that
  // the frame loop needs no timer of its own.
  virtual bool presentWaitsForRefresh() const = 0;

  // The last presented frame, when presented frames are kept (the default
  // for the headless view). False before the first present.
  bool presentedFrame(RgbaImage* out) const;
  // While presented frames are kept: the top-left pixel (0xRRGGBBAA) of
  // what the window itself showed at the last present. False for a view
  // without a window.
  virtual bool shownCornerPixel(uint32_t*) const { return false; }
  void setKeepPresentedFrames(bool keep) { keepFrames_ = keep; }
  uint64_t presentCount() const { return presentCount_; }

  // GLDrawable: RGBA8 storage of the pixel size; present reads the
  // renderbuffer back and shows it.
  bool allocateRenderbufferStorage(PlatformGLContext& context, uint32_t target) override;
  bool presentRenderbuffer(PlatformGLContext& context, uint32_t renderbuffer) override;

 protected:
  GLView(const GLViewOptions& options);
  // Tells the device the screen the view is shown on (points) and the
  // orientation of the view's sides. A headless view is its own screen.
  void reportScreen(float width, float height);
  void reportOrientation();
  // Shows a presented frame (a window draws and swaps it).
  virtual bool showFrame(const RgbaImage& frame) = 0;
  // Whether showFrame needs the pixels of every frame.
  virtual bool needsFramePixels() const = 0;

  int32_t width_;
  int32_t height_;
  float scale_;
  bool keepFrames_ = false;
  uint64_t presentCount_ = 0;
  RgbaImage frame_;
  bool haveFrame_ = false;
  bool textInputActive_ = false;
  bool transparent_ = false;
  TextInputHandler textHandler_;
  const void* textHandlerOwner_ = nullptr;
  std::deque<ViewEvent> events_;
  const std::shared_ptr<device::Device> device_;  // never null
};

// Writes RGBA pixels (top row first) as a PNG file.
bool writePng(const std::string& path, const RgbaImage& image, std::string* error);

}  // namespace vorel

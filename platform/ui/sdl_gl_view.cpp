// The window back end on SDL2 (x11 or wayland). The runtime's contexts
// live on the surfaceless EGL display and draw into framebuffer objects;
// SDL's own GL context only shows each presented frame: the frame is
// uploaded into a texture of SDL's context, drawn over the window and
// swapped. With vsync the swap waits for the display, which paces frames.
// Mouse (left button) and finger input become touches.

#include <GLES2/gl2.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <memory>
#include <string>

#include "platform/device/device.h"
#include "platform/foundation/log.h"
#include "platform/gl/egl_display.h"
#include "platform/gl/gl_program.h"
#include "platform/ui/gl_view.h"

namespace vorel {

namespace {

// The mouse is one more finger; SDL finger ids never take this value.
constexpr uint64_t kMouseTouchKey = ~uint64_t(0);

const char* kVertex =
    "attribute vec2 a_pos; attribute vec2 a_uv; varying vec2 v_uv;"
    "void main() { gl_Position = vec4(a_pos, 0.0, 1.0); v_uv = a_uv; }";
const char* kFragment =
    "precision mediump float; varying vec2 v_uv; uniform sampler2D u_tex;"
    "void main() { gl_FragColor = texture2D(u_tex, v_uv); }";

class SdlGLView final : public GLView {
 public:
  explicit SdlGLView(const GLViewOptions& options) : GLView(options), vsync_(options.vsync), bus_(options.bus) {}

  ~SdlGLView() override {
    if (glContext_) {
      SDL_GL_MakeCurrent(window_, glContext_);
      if (texture_) glDeleteTextures(1, &texture_);
      if (buffer_) glDeleteBuffers(1, &buffer_);
      if (program_) glDeleteProgram(program_);
      SDL_GL_MakeCurrent(window_, nullptr);
      SDL_GL_DeleteContext(glContext_);
      PlatformGLContext::reassertCurrent();
    }
    if (window_) SDL_DestroyWindow(window_);
    if (videoStarted_) {
      device_->idleTimer().setBackend(nullptr);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
  }

  bool open(const GLViewOptions& options, std::string* error) {
    // SDL would take GLX on x11; its EGL road matches the rest of the
    // runtime's GL.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      *error = std::string("SDL video: ") + SDL_GetError();
      return false;
    }
    videoStarted_ = true;
    // SDL starts with text input on; it belongs to the edit boxes, which
    // turn it on while one has the keyboard.
    SDL_StopTextInput();
    // The idle timer is the display's screen saver: a game that keeps the
    // screen on holds it off. (SDL holds it off by default; a choice made
    // before the window opened is applied now.)
    device_->idleTimer().setBackend([](bool disabled) {
      if (disabled) {
        SDL_DisableScreenSaver();
      } else {
        SDL_EnableScreenSaver();
      }
    });
    if (options.transparent) {
      // SDL keeps windows opaque unless told otherwise.
      SDL_SetHint(SDL_HINT_VIDEO_EGL_ALLOW_TRANSPARENCY, "1");
      SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | (options.resizable ? SDL_WINDOW_RESIZABLE : 0);
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_,
                               height_, flags);
    if (!window_) {
      *error = std::string("SDL window: ") + SDL_GetError();
      return false;
    }
    glContext_ = SDL_GL_CreateContext(window_);
    if (!glContext_) {
      *error = std::string("SDL GL context: ") + SDL_GetError();
      return false;
    }
    SDL_GL_SetSwapInterval(vsync_ ? 1 : 0);
    // SDL unloads its window-system and GL libraries when video stops.
    EglDisplay::keepLoadedLibraries();
    EglDisplay::keepAtExit();
    updateScale();
    bool ok = makeProgram();
    releaseWindowContext();
    if (!ok) {
      *error = "the window's GL program could not be built";
      return false;
    }
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
      interval_ = 1.0 / mode.refresh_rate;
    // The display the window opened on is the device's screen.
    SDL_Rect bounds;
    if (display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
      reportScreen(static_cast<float>(bounds.w), static_cast<float>(bounds.h));
    } else {
      reportScreen(static_cast<float>(width_), static_cast<float>(height_));
    }
    return true;
  }

  bool isHeadless() const override { return false; }
  uint64_t x11WindowId() const override {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window_ || !SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return static_cast<uint64_t>(info.info.x11.window);
  }
  bool shownCornerPixel(uint32_t* rgba) const override {
    if (!haveCornerPixel_) return false;
    *rgba = uint32_t(cornerPixel_[0]) << 24 | uint32_t(cornerPixel_[1]) << 16 | uint32_t(cornerPixel_[2]) << 8 |
            cornerPixel_[3];
    return true;
  }
  double refreshInterval() const override { return interval_; }
  bool presentWaitsForRefresh() const override { return vsync_; }

  void setSize(int32_t width, int32_t height) override {
    if (width > 0 && height > 0) SDL_SetWindowSize(window_, width, height);
    GLView::setSize(width, height);
    updateScale();
  }

  void pollEvents() override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
  }

  // SDL sends text and composition events only while its text input is
  // on; the input method's window is placed at the box (in points).
  void startTextInput(float x, float y, float width, float height) override {
    GLView::startTextInput(x, y, width, height);
    SDL_Rect rect{static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height)};
    SDL_SetTextInputRect(&rect);
    SDL_StartTextInput();
  }

  void stopTextInput() override {
    GLView::stopTextInput();
    SDL_StopTextInput();
  }

 protected:
  bool needsFramePixels() const override { return true; }

  bool showFrame(const RgbaImage& frame) override {
    if (frame.width <= 0 || frame.height <= 0) return false;
    if (SDL_GL_MakeCurrent(window_, glContext_) != 0) {
      logMessage(LOG_ERROR, "GL view: window context lost: %s", SDL_GetError());
      releaseWindowContext();
      return false;
    }
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, dw, dh);
    glClearColor(0, 0, 0, transparent_ ? 0.0f : 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // An opaque window keeps the alpha of its clear; a transparent one
    // takes the frame's.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, transparent_ ? GL_TRUE : GL_FALSE);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (frame.width != textureWidth_ || frame.height != textureHeight_) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, frame.width, frame.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   frame.pixels.data());
      textureWidth_ = frame.width;
      textureHeight_ = frame.height;
    } else {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE,
                      frame.pixels.data());
    }
    glUseProgram(program_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glDisable(GL_BLEND);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (keepFrames_) {
      glReadPixels(0, dh - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, cornerPixel_);
      haveCornerPixel_ = true;
    }
    SDL_GL_SwapWindow(window_);
    return releaseWindowContext();
  }

 private:
  // SDL remembers which context it made current and skips a switch to the
  // same one; it must hear that the thread went back to the runtime's
  // context, or its next frame would draw into ours.
  bool releaseWindowContext() {
    SDL_GL_MakeCurrent(window_, nullptr);
    return PlatformGLContext::reassertCurrent();
  }

  bool makeProgram() {
    program_ = buildGLProgram("GL view window", {{kVertex}, {kFragment}, {{0, "a_pos"}, {1, "a_uv"}}});
    if (!program_) return false;
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "u_tex"), 0);
    // The frame's first row is the top of the window.
    const GLfloat quad[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, -1, 1, 1};
    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
  }

  void updateScale() {
    int w = 0, h = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    if (w > 0 && dw > 0) scale_ = static_cast<float>(dw) / static_cast<float>(w);
  }

  void touchEvent(ViewEventType type, uint64_t key, float x, float y, uint32_t timestampMs) {
    ViewEvent event;
    event.type = type;
    event.touches.push_back(ViewTouch{key, x, y, timestampMs / 1000.0, key == kMouseTouchKey});
    postEvent(std::move(event));
  }

  void handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT: {
        ViewEvent event;
        event.type = ViewEventType::Quit;
        postEvent(std::move(event));
        break;
      }
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          GLView::setSize(e.window.data1, e.window.data2);
          updateScale();
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
          // The game presents only frames that changed: what the window
          // system lost of the window is shown again from the last frame.
          if (haveFrame_) showFrame(frame_);
        } else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_HIDDEN) {
          ViewEvent event;
          event.type = ViewEventType::WillResignActive;
          postEvent(std::move(event));
        } else if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN) {
          ViewEvent event;
          event.type = ViewEventType::DidBecomeActive;
          postEvent(std::move(event));
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          // On a desktop the player leaves for another program (a payment
          // app, the browser) and comes back by focusing the window again:
          // that return is the application becoming active.
          if (bus_) {
            device_->audioSession().setApplicationActive(*bus_, e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
          }
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        // Touches also arrive as synthesised mouse events: count them once.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        mouseDown_ = true;
        touchEvent(ViewEventType::TouchesBegan, kMouseTouchKey, e.button.x * scale_, e.button.y * scale_,
                   e.button.timestamp);
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
        touchEvent(ViewEventType::TouchesMoved, kMouseTouchKey, e.motion.x * scale_, e.motion.y * scale_,
                   e.motion.timestamp);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
        mouseDown_ = false;
        touchEvent(ViewEventType::TouchesEnded, kMouseTouchKey, e.button.x * scale_, e.button.y * scale_,
                   e.button.timestamp);
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        ViewEventType type = e.type == SDL_FINGERDOWN   ? ViewEventType::TouchesBegan
                             : e.type == SDL_FINGERUP ? ViewEventType::TouchesEnded
                                                      : ViewEventType::TouchesMoved;
        // Finger positions are fractions of the window.
        touchEvent(type, static_cast<uint64_t>(e.tfinger.fingerId), e.tfinger.x * pixelWidth(),
                   e.tfinger.y * pixelHeight(), e.tfinger.timestamp);
        break;
      }
      case SDL_TEXTINPUT:
        typeText(e.text.text);
        break;
      case SDL_TEXTEDITING:
        composeText(e.edit.text, e.edit.start);
        break;
      case SDL_KEYDOWN:
        if (isPaste(e.key.keysym)) {
          pasteClipboard();
        } else if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) {
          ViewEvent back;
          back.type = ViewEventType::Back;
          postEvent(std::move(back));
        } else if (int32_t key = editingKey(e.key.keysym.sym)) {
          pressKey(key);
        }
        break;
      default:
        break;
    }
  }

  // Ctrl+V, or Shift+Insert.
  static bool isPaste(const SDL_Keysym& key) {
    return (key.sym == SDLK_v && (key.mod & KMOD_CTRL)) || (key.sym == SDLK_INSERT && (key.mod & KMOD_SHIFT));
  }

  // The clipboard's text goes in as if typed (only while text input is on).
  void pasteClipboard() {
    if (!textInputActive() || !SDL_HasClipboardText()) return;
    char* text = SDL_GetClipboardText();
    if (text && *text) typeText(text);
    SDL_free(text);
  }

  // The keys that edit text; the others reach the box as typed text.
  static int32_t editingKey(SDL_Keycode code) {
    switch (code) {
      case SDLK_RETURN:
      case SDLK_KP_ENTER: return kViewKeyReturn;
      case SDLK_BACKSPACE: return kViewKeyBackspace;
      case SDLK_DELETE: return kViewKeyDelete;
      case SDLK_LEFT: return kViewKeyLeft;
      case SDLK_RIGHT: return kViewKeyRight;
      case SDLK_UP: return kViewKeyUp;
      case SDLK_DOWN: return kViewKeyDown;
      case SDLK_HOME: return kViewKeyHome;
      case SDLK_END: return kViewKeyEnd;
      default: return kViewKeyNone;
    }
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext glContext_ = nullptr;
  GLuint texture_ = 0, buffer_ = 0, program_ = 0;
  int32_t textureWidth_ = 0, textureHeight_ = 0;
  bool mouseDown_ = false;
  bool vsync_;
  NotificationBus* bus_;
  bool videoStarted_ = false;
  double interval_ = 1.0 / 60.0;
  uint8_t cornerPixel_[4] = {0, 0, 0, 0};
  bool haveCornerPixel_ = false;
};

}  // namespace

std::unique_ptr<GLView> GLView::createWindow(const GLViewOptions& options, std::string* error) {
  std::string reason;
  auto view = std::make_unique<SdlGLView>(options);
  if (!view->open(options, &reason)) {
    if (error) *error = reason;
    logMessage(LOG_ERROR, "GL view: no window: %s", reason.c_str());
    return nullptr;
  }
  return view;
}

}  // namespace vorel

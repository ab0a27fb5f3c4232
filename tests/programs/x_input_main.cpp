// vorel-x-input: a player's hand and eye on an X display, for window tests
// that run a program under xvfb-run and act on it from outside, as a
// player does: real pointer clicks (the XTEST extension), the list of the
// windows shown, and a picture of the whole screen.
//
//   vorel-x-input click TITLE X Y [TIMES]
//                                     click at X,Y (pixels) of the shown
//                                     top-level window named TITLE; TIMES
//                                     clicks (1) back to back, as a quick
//                                     double click
//   vorel-x-input scroll TITLE X Y N turns the wheel N notches down (up
//                                     for a negative N) over X,Y of the
//                                     window named TITLE
//   vorel-x-input type TITLE TEXT    key presses of TEXT (letters, digits)
//                                     to the window named TITLE, given the
//                                     keyboard first as a window manager
//                                     gives it to the window clicked
//   vorel-x-input resize TITLE W H   asks the window named TITLE to take
//                                     that size, as a drag of its border
//   vorel-x-input close TITLE        ask the window named TITLE to close,
//                                     as its close button does
//   vorel-x-input windows            one line per shown top-level window:
//                                     "X Y WIDTH HEIGHT NAME"
//   vorel-x-input shot FILE          the whole screen as a PNG file
//   vorel-x-input drag TITLE X1 Y1 X2 Y2 [STEPS]
//                                     press at X1,Y1 of the window, move to
//                                     X2,Y2 in STEPS (10) steps 10 ms apart,
//                                     release there
//   vorel-x-input motion PREFIX WHEN TITLE X Y W H CLOCK CX CY CW CH FRAMES
//                                     pictures of the screen one after
//                                     another from the moment a window named
//                                     WHEN shows (a minute at most;
//                                     "watching" on stdout then), keeping
//                                     the first and each in which the box
//                                     X,Y W x H of the window TITLE differs
//                                     from the picture kept before, until
//                                     the box CX,CY CW x CH of the window
//                                     CLOCK (one that changes with every
//                                     frame its program draws) has changed
//                                     in FRAMES of them (giving up once it
//                                     has not changed for 60 s, or after 10
//                                     minutes); the last picture taken is
//                                     kept too.
//                                     Written as PREFIX-N.png in order, their
//                                     number on stdout ("N pictures"); at
//                                     most 40 (later ones replace the 40th).
//                                     Exit 1 when a window was not there or
//                                     the clock stopped changing
//   vorel-x-input changed TITLE BEFORE AFTER MS
//                                     a picture of the screen as BEFORE, then
//                                     pictures until one shows the part of the
//                                     window TITLE where no other window
//                                     shows changed (more than 20 of its
//                                     pixels at even coordinates, by more
//                                     than 16 in a channel), as AFTER; exit 1
//                                     when it did not change within MS ms
//   vorel-x-input still TITLE X Y W H MS SECONDS
//                                     wait until the box X,Y W x H of the
//                                     window named TITLE has kept the same
//                                     pixels for MS ms (a motion over: a
//                                     window springing in passes through its
//                                     place of rest before it stops there),
//                                     at most SECONDS; exit 1 if never
//   vorel-x-input seen TITLE X Y W H RRGGBB NEAR COUNT SECONDS [FILE]
//                                     wait until at least COUNT pixels of the
//                                     box X,Y W x H of the window named TITLE
//                                     are near the colour (each channel within
//                                     NEAR), at most SECONDS; exit 1 if never.
//                                     "watching" on stdout once the box has
//                                     been looked at a first time (what an
//                                     act shows from then on is seen).
//                                     With FILE, the picture of the screen
//                                     then, as a PNG file (for what shows
//                                     only a while)
//
// Names are the windows' UTF-8 titles (_NET_WM_NAME), else WM_NAME.
//
// Exit 0 when done, 1 when the display, the window or the file failed
// (said on stderr), 2 for a bad command line.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Other programs' windows come and go while they are listed and read (a
// page rebuilt, a web view's own windows): a request about a window gone
// by then fails (BadWindow; BadDrawable or BadMatch while it goes), which
// reads as the window not shown. Xlib's own handler, which ends the
// program, still takes any other error.
XErrorHandler xlibErrorHandler = nullptr;
int windowGone(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch) return 0;
  return xlibErrorHandler ? xlibErrorHandler(display, error) : 0;
}

struct ShownWindow {
  Window id = 0;
  int x = 0, y = 0, width = 0, height = 0;
  std::string name;
};

std::string windowName(Display* display, Window window) {
  std::string result;
  // The UTF-8 title first: WM_NAME holds a title beyond Latin-1 as compound
  // text, which XFetchName does not read.
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 8) {
    result.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data) XFree(data);
  if (!result.empty()) return result;
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) result = name;
  if (name) XFree(name);
  return result;
}

// The mapped top-level windows, bottom first, with their names; a window
// manager's frame is looked through to the named window inside it.
std::vector<ShownWindow> shownWindows(Display* display) {
  std::vector<ShownWindow> shown;
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return shown;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    ShownWindow window;
    window.id = children[i];
    window.x = attributes.x;
    window.y = attributes.y;
    window.width = attributes.width;
    window.height = attributes.height;
    window.name = windowName(display, children[i]);
    if (window.name.empty()) {
      Window r = 0, p = 0, *inner = nullptr;
      unsigned n = 0;
      if (XQueryTree(display, children[i], &r, &p, &inner, &n)) {
        for (unsigned k = 0; k < n && window.name.empty(); ++k) {
          window.name = windowName(display, inner[k]);
          if (!window.name.empty()) window.id = inner[k];
        }
        if (inner) XFree(inner);
      }
    }
    shown.push_back(window);
  }
  if (children) XFree(children);
  return shown;
}

// Presses of the button (1 the left, 4 and 5 the wheel) at X,Y of the
// window, back to back.
int press(Display* display, const std::string& title, int x, int y, unsigned button, int times) {
  for (const ShownWindow& window : shownWindows(display)) {
    if (window.name != title) continue;
    int rootX = 0, rootY = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, window.id, DefaultRootWindow(display), x, y, &rootX, &rootY, &child)) continue;
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XSync(display, False);
    // The server plays the presses at their delays: all of them reach the
    // program before it can answer the first.
    for (int i = 0; i < times; ++i) {
      XTestFakeButtonEvent(display, button, True, 30);
      XTestFakeButtonEvent(display, button, False, 40);
    }
    XSync(display, False);
    return 0;
  }
  fprintf(stderr, "vorel-x-input: no shown window named %s\n", title.c_str());
  return 1;
}

int drag(Display* display, const std::string& title, int x1, int y1, int x2, int y2, int steps) {
  for (const ShownWindow& window : shownWindows(display)) {
    if (window.name != title) continue;
    auto moveTo = [&](int x, int y) {
      int rootX = 0, rootY = 0;
      Window child = 0;
      XTranslateCoordinates(display, window.id, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
      XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
      XSync(display, False);
    };
    moveTo(x1, y1);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    for (int step = 1; step <= steps; ++step) {
      usleep(10000);
      moveTo(x1 + (x2 - x1) * step / steps, y1 + (y2 - y1) * step / steps);
    }
    usleep(10000);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    return 0;
  }
  fprintf(stderr, "vorel-x-input: no shown window named %s\n", title.c_str());
  return 1;
}

int type(Display* display, const std::string& title, const std::string& text) {
  bool found = false;
  for (const ShownWindow& window : shownWindows(display)) {
    if (window.name != title) continue;
    XSetInputFocus(display, window.id, RevertToParent, CurrentTime);
    XSync(display, False);
    found = true;
    break;
  }
  if (!found) {
    fprintf(stderr, "vorel-x-input: no shown window named %s\n", title.c_str());
    return 1;
  }
  const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
  for (char c : text) {
    const KeySym symbol = static_cast<unsigned char>(c);
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if (!code || c < 0x20 || c > 0x7e) {
      fprintf(stderr, "vorel-x-input: no key types %c\n", c);
      return 1;
    }
    const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != symbol;
    if (shifted) XTestFakeKeyEvent(display, shift, True, 10);
    XTestFakeKeyEvent(display, code, True, 10);
    XTestFakeKeyEvent(display, code, False, 10);
    if (shifted) XTestFakeKeyEvent(display, shift, False, 10);
    XSync(display, False);
  }
  return 0;
}

int resize(Display* display, const std::string& title, int width, int height) {
  for (const ShownWindow& window : shownWindows(display)) {
    if (window.name != title) continue;
    XResizeWindow(display, window.id, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display, False);
    return 0;
  }
  fprintf(stderr, "vorel-x-input: no shown window named %s\n", title.c_str());
  return 1;
}

int close(Display* display, const std::string& title) {
  for (const ShownWindow& window : shownWindows(display)) {
    if (window.name != title) continue;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.id;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window.id, False, NoEventMask, &event);
    XSync(display, False);
    return 0;
  }
  fprintf(stderr, "vorel-x-input: no shown window named %s\n", title.c_str());
  return 1;
}

XImage* grab(Display* display) {
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  return XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
}

// Writes the picture and lets it go.
int save(XImage* image, const std::string& file) {
  std::vector<unsigned char> rgba(static_cast<size_t>(image->width) * image->height * 4);
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      unsigned char* out = &rgba[(static_cast<size_t>(y) * image->width + x) * 4];
      out[0] = static_cast<unsigned char>((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask));
      out[1] = static_cast<unsigned char>((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask));
      out[2] = static_cast<unsigned char>((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
      out[3] = 255;
    }
  }
  const int width = image->width, height = image->height;
  XDestroyImage(image);
  if (!stbi_write_png(file.c_str(), width, height, 4, rgba.data(), width * 4)) {
    fprintf(stderr, "vorel-x-input: cannot write %s\n", file.c_str());
    return 1;
  }
  return 0;
}

int shot(Display* display, const std::string& file) {
  XImage* image = grab(display);
  if (!image) {
    fprintf(stderr, "vorel-x-input: the screen could not be read\n");
    return 1;
  }
  return save(image, file);
}

// One colour channel of a pixel of a screen picture.
int channel(unsigned long pixel, unsigned long mask) {
  return static_cast<int>((pixel & mask) >> __builtin_ctzl(mask));
}

// Pixels at even coordinates inside `window` and outside `others` that
// differ between two pictures of the screen by more than 16 in a channel.
int changedPixels(XImage* a, XImage* b, const ShownWindow& window, const std::vector<ShownWindow>& others) {
  int changed = 0;
  for (int y = std::max(0, window.y); y < std::min(a->height, window.y + window.height); ++y) {
    if (y % 2) continue;
    for (int x = std::max(0, window.x); x < std::min(a->width, window.x + window.width); ++x) {
      if (x % 2) continue;
      bool covered = false;
      for (const ShownWindow& other : others) {
        covered = covered || (x >= other.x && x < other.x + other.width && y >= other.y && y < other.y + other.height);
      }
      if (covered) continue;
      const unsigned long p = XGetPixel(a, x, y), q = XGetPixel(b, x, y);
      for (unsigned long mask : {a->red_mask, a->green_mask, a->blue_mask}) {
        if (std::abs(channel(p, mask) - channel(q, mask)) > 16) {
          ++changed;
          break;
        }
      }
    }
  }
  return changed;
}

int changed(Display* display, const std::string& title, const std::string& before, const std::string& after,
            int ms) {
  std::vector<ShownWindow> others = shownWindows(display);
  const auto named = std::find_if(others.begin(), others.end(), [&](const ShownWindow& w) { return w.name == title; });
  if (named == others.end()) {
    fprintf(stderr, "vorel-x-input: no shown window named %s\n", title.c_str());
    return 1;
  }
  const ShownWindow window = *named;
  others.erase(named);
  XImage* first = grab(display);
  if (!first) {
    fprintf(stderr, "vorel-x-input: the screen could not be read\n");
    return 1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  XImage* last = nullptr;
  for (;;) {
    usleep(20000);
    if (last) XDestroyImage(last);
    last = grab(display);
    if (!last) break;
    if (changedPixels(first, last, window, others) > 20) break;
    if (std::chrono::steady_clock::now() > deadline) {
      fprintf(stderr, "vorel-x-input: the window %s did not change in %d ms\n", title.c_str(), ms);
      XDestroyImage(last);
      last = nullptr;
      break;
    }
  }
  const int written = save(first, before);
  if (!last) return 1;
  return save(last, after) == 0 ? written : 1;
}

// A box of the screen, in its pixels.
struct ScreenBox {
  int x = 0, y = 0, width = 0, height = 0;
};

// Whether a box of the screen differs between two pictures of it (a pixel
// by more than 16 in a channel).
bool boxChanged(XImage* a, XImage* b, const ScreenBox& box) {
  for (int y = std::max(0, box.y); y < std::min(a->height, box.y + box.height); ++y) {
    for (int x = std::max(0, box.x); x < std::min(a->width, box.x + box.width); ++x) {
      const unsigned long p = XGetPixel(a, x, y), q = XGetPixel(b, x, y);
      for (unsigned long mask : {a->red_mask, a->green_mask, a->blue_mask}) {
        if (std::abs(channel(p, mask) - channel(q, mask)) > 16) return true;
      }
    }
  }
  return false;
}

// The pixels of a box of the screen, as a picture has them.
std::vector<unsigned long> boxPixels(XImage* image, const ScreenBox& box) {
  std::vector<unsigned long> pixels;
  for (int y = std::max(0, box.y); y < std::min(image->height, box.y + box.height); ++y) {
    for (int x = std::max(0, box.x); x < std::min(image->width, box.x + box.width); ++x) {
      pixels.push_back(XGetPixel(image, x, y));
    }
  }
  return pixels;
}

// The pictures kept while a motion goes are held until the end (writing one
// takes longer than a frame), so that no frame is missed for writing; so
// many at most.
constexpr size_t kMotionPictures = 40;

int motion(Display* display, const std::string& prefix, const std::string& when, const std::string& title,
           ScreenBox watched, const std::string& clockTitle, ScreenBox clock, int frames) {
  std::vector<ShownWindow> shown;
  auto named = [&](const std::string& name) -> const ShownWindow* {
    for (const ShownWindow& window : shown) {
      if (window.name == name) return &window;
    }
    return nullptr;
  };
  for (int i = 0; i < 12000; ++i) {
    if (i) usleep(5000);
    shown = shownWindows(display);
    if (named(when)) break;
  }
  for (const std::string& name : {when, title, clockTitle}) {
    if (!named(name)) {
      fprintf(stderr, "vorel-x-input: no window named %s showed\n", name.c_str());
      return 1;
    }
  }
  watched.x += named(title)->x;
  watched.y += named(title)->y;
  clock.x += named(clockTitle)->x;
  clock.y += named(clockTitle)->y;

  std::vector<XImage*> kept;
  XImage* latest = nullptr;  // the last picture taken, when not kept
  auto release = [&] {
    for (XImage* image : kept) XDestroyImage(image);
    if (latest) XDestroyImage(latest);
  };
  auto keep = [&](XImage* image) {
    if (kept.size() < kMotionPictures) {
      kept.push_back(image);
    } else {
      XDestroyImage(kept.back());
      kept.back() = image;
    }
  };
  XImage* first = grab(display);
  if (!first) {
    fprintf(stderr, "vorel-x-input: the screen could not be read\n");
    return 1;
  }
  kept.push_back(first);
  printf("watching\n");
  fflush(stdout);
  std::vector<unsigned long> clockBefore = boxPixels(first, clock);
  // A program that stopped drawing ends the wait; one that draws slowly on
  // a busy machine only makes it longer.
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::minutes(10);
  auto lastTick = Clock::now();
  for (int ticks = 0; ticks < frames;) {
    const auto now = Clock::now();
    if (now - lastTick > std::chrono::seconds(60) || now > end) {
      fprintf(stderr, "vorel-x-input: the window %s drew %d of %d frames, then %s\n", clockTitle.c_str(), ticks,
              frames, now > end ? "ran out of 10 minutes" : "nothing new for 60 s");
      release();
      return 1;
    }
    usleep(2000);
    XImage* image = grab(display);
    if (!image) {
      fprintf(stderr, "vorel-x-input: the screen could not be read\n");
      release();
      return 1;
    }
    std::vector<unsigned long> clockNow = boxPixels(image, clock);
    if (clockNow != clockBefore) {
      ++ticks;
      lastTick = Clock::now();
      clockBefore.swap(clockNow);
    }
    if (latest) XDestroyImage(latest);
    latest = nullptr;
    if (boxChanged(kept.back(), image, watched)) {
      keep(image);
    } else {
      latest = image;
    }
  }
  if (latest) keep(latest);
  int result = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (save(kept[i], prefix + "-" + std::to_string(i) + ".png") != 0) result = 1;
  }
  printf("%zu pictures\n", kept.size());
  return result;
}

// The box X,Y W x H of the window named TITLE, read off the screen as the
// player sees it, whatever window drew it (null: no such window or box).
XImage* grabBox(Display* display, const std::string& title, int x, int y, int width, int height) {
  for (const ShownWindow& window : shownWindows(display)) {
    if (window.name != title) continue;
    const int w = std::min(width, window.width - x), h = std::min(height, window.height - y);
    if (x < 0 || y < 0 || w <= 0 || h <= 0) return nullptr;
    int rootX = 0, rootY = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, window.id, DefaultRootWindow(display), x, y, &rootX, &rootY, &child)) {
      return nullptr;
    }
    return XGetImage(display, DefaultRootWindow(display), rootX, rootY, w, h, AllPlanes, ZPixmap);
  }
  return nullptr;
}

int seen(Display* display, const std::string& title, int x, int y, int width, int height, unsigned colour,
         int near, int count, int seconds, const std::string& file) {
  const int want[3] = {int(colour >> 16) & 255, int(colour >> 8) & 255, int(colour) & 255};
  bool watching = false;
  for (int round = 0; round < seconds * 50; ++round) {
    if (round) usleep(20000);
    XImage* image = grabBox(display, title, x, y, width, height);
    if (!image) continue;
    int matching = 0;
    for (int py = 0; py < image->height; ++py) {
      for (int px = 0; px < image->width; ++px) {
        unsigned long p = XGetPixel(image, px, py);
        const int got[3] = {channel(p, image->red_mask), channel(p, image->green_mask), channel(p, image->blue_mask)};
        bool close = true;
        for (int c = 0; c < 3; ++c) close = close && std::abs(got[c] - want[c]) <= near;
        matching += close;
      }
    }
    XDestroyImage(image);
    if (matching >= count) return file.empty() ? 0 : shot(display, file);
    if (!watching) {
      printf("watching\n");
      fflush(stdout);
      watching = true;
    }
  }
  fprintf(stderr, "vorel-x-input: %06x not seen in %s at %d,%d %dx%d within %d s\n", colour, title.c_str(), x, y,
          width, height, seconds);
  return 1;
}

bool samePixels(XImage* a, XImage* b) {
  if (a->width != b->width || a->height != b->height) return false;
  for (int y = 0; y < a->height; ++y) {
    for (int x = 0; x < a->width; ++x) {
      if (XGetPixel(a, x, y) != XGetPixel(b, x, y)) return false;
    }
  }
  return true;
}

int still(Display* display, const std::string& title, int x, int y, int width, int height, int ms, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  XImage* kept = nullptr;
  auto keptSince = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    XImage* now = grabBox(display, title, x, y, width, height);
    const auto at = std::chrono::steady_clock::now();
    if (now && kept && samePixels(kept, now)) {
      XDestroyImage(now);
      if (at - keptSince >= std::chrono::milliseconds(ms)) {
        XDestroyImage(kept);
        return 0;
      }
    } else {
      if (kept) XDestroyImage(kept);
      kept = now;
      keptSince = at;
    }
    usleep(20000);
  }
  if (kept) XDestroyImage(kept);
  fprintf(stderr, "vorel-x-input: %s at %d,%d %dx%d did not stay still for %d ms within %d s\n", title.c_str(), x, y,
          width, height, ms, seconds);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  const bool known = (command == "click" && (argc == 5 || argc == 6)) || (command == "close" && argc == 3) ||
                     (command == "scroll" && argc == 6) ||
                     (command == "type" && argc == 4) || (command == "resize" && argc == 5) ||
                     (command == "windows" && argc == 2) || (command == "shot" && argc == 3) ||
                     (command == "drag" && (argc == 7 || argc == 8)) || (command == "motion" && argc == 15) ||
                     (command == "changed" && argc == 6) || (command == "still" && argc == 9) ||
                     (command == "seen" && (argc == 11 || argc == 12));
  if (!known) {
    fprintf(stderr,
            "usage: vorel-x-input click TITLE X Y [TIMES] | scroll TITLE X Y N | type TITLE TEXT | resize TITLE W H | close TITLE | windows | shot FILE | drag TITLE X1 Y1 X2 Y2 [STEPS] |"
            " motion PREFIX WHEN TITLE X Y W H CLOCK CX CY CW CH FRAMES | changed TITLE BEFORE AFTER MS |"
            " still TITLE X Y W H MS SECONDS |"
            " seen TITLE X Y W H RRGGBB NEAR COUNT SECONDS [FILE]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    fprintf(stderr, "vorel-x-input: no display\n");
    return 1;
  }
  xlibErrorHandler = XSetErrorHandler(windowGone);
  int result = 0;
  if (command == "click" || command == "drag" || command == "type" || command == "scroll") {
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
      fprintf(stderr, "vorel-x-input: the display has no XTEST extension\n");
      result = 1;
    } else if (command == "click") {
      const int times = argc == 6 ? atoi(argv[5]) : 1;
      result = times < 1 || times > 10 ? 2 : press(display, argv[2], atoi(argv[3]), atoi(argv[4]), 1, times);
    } else if (command == "scroll") {
      const int notches = atoi(argv[5]);
      result = notches == 0 || notches > 100 || notches < -100
                   ? 2
                   : press(display, argv[2], atoi(argv[3]), atoi(argv[4]), notches > 0 ? 5 : 4, std::abs(notches));
    } else if (command == "type") {
      result = type(display, argv[2], argv[3]);
    } else {
      const int steps = argc == 8 ? atoi(argv[7]) : 10;
      result = steps < 1 || steps > 1000
                   ? 2
                   : drag(display, argv[2], atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6]), steps);
    }
  } else if (command == "motion") {
    const ScreenBox watched{atoi(argv[5]), atoi(argv[6]), atoi(argv[7]), atoi(argv[8])};
    const ScreenBox clock{atoi(argv[10]), atoi(argv[11]), atoi(argv[12]), atoi(argv[13])};
    const int frames = atoi(argv[14]);
    if (frames < 1 || frames > 10000) {
      fprintf(stderr, "vorel-x-input: motion waits for 1..10000 frames\n");
      result = 2;
    } else {
      result = motion(display, argv[2], argv[3], argv[4], watched, argv[9], clock, frames);
    }
  } else if (command == "changed") {
    const int ms = atoi(argv[5]);
    if (ms < 0 || ms > 600000) {
      fprintf(stderr, "vorel-x-input: changed waits 0..600000 ms\n");
      result = 2;
    } else {
      result = changed(display, argv[2], argv[3], argv[4], ms);
    }
  } else if (command == "still") {
    const int ms = atoi(argv[7]), seconds = atoi(argv[8]);
    result = ms < 1 || ms > 60000 || seconds < 1 || seconds > 600
                 ? 2
                 : still(display, argv[2], atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6]), ms, seconds);
  } else if (command == "seen") {
    const int seconds = atoi(argv[10]);
    result = seconds < 1 || seconds > 600
                 ? 2
                 : seen(display, argv[2], atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6]),
                        static_cast<unsigned>(strtoul(argv[7], nullptr, 16)), atoi(argv[8]), atoi(argv[9]), seconds,
                        argc == 12 ? argv[11] : "");
  } else if (command == "close") {
    result = close(display, argv[2]);
  } else if (command == "resize") {
    const int width = atoi(argv[3]), height = atoi(argv[4]);
    result = width < 1 || height < 1 || width > 10000 || height > 10000 ? 2 : resize(display, argv[2], width, height);
  } else if (command == "windows") {
    for (const ShownWindow& window : shownWindows(display)) {
      printf("%d %d %d %d %s\n", window.x, window.y, window.width, window.height, window.name.c_str());
    }
  } else {
    result = shot(display, argv[2]);
  }
  XCloseDisplay(display);
  return result;
}

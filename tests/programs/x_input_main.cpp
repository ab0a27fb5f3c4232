// vorel-x-input: a player's hand and eye on an X display, for window tests
// that run a program under xvfb-run and act on it from outside, as a
// player does: real pointer clicks (the XTEST extension), the list of the
// windows shown, and a picture of the whole screen.
//
//   vorel-x-input click TITLE X Y    click at X,Y (pixels) of the shown
//                                     top-level window named TITLE
//   vorel-x-input close TITLE        ask the window named TITLE to close,
//                                     as its close button does
//   vorel-x-input windows            one line per shown top-level window:
//                                     "X Y WIDTH HEIGHT NAME"
//   vorel-x-input shot FILE          the whole screen as a PNG file
//
// Exit 0 when done, 1 when the display, the window or the file failed
// (said on stderr), 2 for a bad command line.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct ShownWindow {
  Window id = 0;
  int x = 0, y = 0, width = 0, height = 0;
  std::string name;
};

std::string windowName(Display* display, Window window) {
  char* name = nullptr;
  std::string result;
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

int click(Display* display, const std::string& title, int x, int y) {
  for (const ShownWindow& window : shownWindows(display)) {
    if (window.name != title) continue;
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window.id, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XSync(display, False);
    XTestFakeButtonEvent(display, 1, True, 30);
    XTestFakeButtonEvent(display, 1, False, 90);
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

int shot(Display* display, const std::string& file) {
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) {
    fprintf(stderr, "vorel-x-input: the screen could not be read\n");
    return 1;
  }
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

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  const bool known = (command == "click" && argc == 5) || (command == "close" && argc == 3) ||
                     (command == "windows" && argc == 2) || (command == "shot" && argc == 3);
  if (!known) {
    fprintf(stderr, "usage: vorel-x-input click TITLE X Y | close TITLE | windows | shot FILE\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    fprintf(stderr, "vorel-x-input: no display\n");
    return 1;
  }
  int result = 0;
  if (command == "click") {
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
      fprintf(stderr, "vorel-x-input: the display has no XTEST extension\n");
      result = 1;
    } else {
      result = click(display, argv[2], atoi(argv[3]), atoi(argv[4]));
    }
  } else if (command == "close") {
    result = close(display, argv[2]);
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

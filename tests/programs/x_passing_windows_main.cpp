// vorel-x-passing-windows: top-level windows that come and go on an X
// display, for the tests of vorel-x-input: a white window named "stays"
// (100 x 100 at the screen's corner), and beside it windows named
// "passing", each shown and destroyed right away, one after another for
// as long as the program runs. "going" on stdout once the first has gone.
//
// Exit 1 when there is no display.

#include <X11/Xlib.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    fprintf(stderr, "vorel-x-passing-windows: no display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  const unsigned long white = WhitePixel(display, DefaultScreen(display));
  const Window stays = XCreateSimpleWindow(display, root, 0, 0, 100, 100, 0, white, white);
  XStoreName(display, stays, "stays");
  XMapWindow(display, stays);
  for (bool said = false;; said = true) {
    const Window passing = XCreateSimpleWindow(display, root, 200, 0, 50, 50, 0, white, white);
    XStoreName(display, passing, "passing");
    XMapWindow(display, passing);
    XSync(display, False);
    XDestroyWindow(display, passing);
    XSync(display, False);
    if (!said) {
      printf("going\n");
      fflush(stdout);
    }
  }
}

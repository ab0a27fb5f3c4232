// The presenter's handling of the display's events: presses on covers
// stop there, and a press keeps its window's rebuilds waiting until its
// release has been handled.

#include <algorithm>

#include "platform/gtk/gtk_box_widget.h"
#include "platform/gtk/gtk_press_cover.h"
#include "platform/gtk/gtk_screen_presenter.h"

namespace vorel::gtkui {

namespace {

constexpr unsigned kButtonMasks =
    GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK;

unsigned buttonMask(guint button) {
  return button >= 1 && button <= 5 ? GDK_BUTTON1_MASK << (button - 1) : 0;
}

}  // namespace

void GtkScreenPresenter::handleEvent(GdkEvent* event) {
  const GdkEventType type = event->any.type;
  // The game's window is no GTK widget's.
  if (keepsOverGame(event)) return;
  // A press on a cover (a dimming view, a panel's backdrop) is the
  // cover's, whatever lies under it; so is its release. So is a press on a
  // page sliding away: it is going, and the second press of a double click
  // that pushed a page would push it again.
  if (pressLandsUnderCover(event, paintsBackground) || pressLandsOnLeavingPage(event)) {
    if (type == GDK_TOUCH_BEGIN) coveredTouches_.insert(event->touch.sequence);
    else if (type == GDK_BUTTON_PRESS) coveredButtons_ |= buttonMask(event->button.button);
    return;
  }
  if (endsCoveredPress(event)) {
    if (type == GDK_BUTTON_RELEASE) coveredButtons_ &= ~buttonMask(event->button.button);
    else coveredTouches_.erase(event->touch.sequence);
    return;
  }
  if (type == GDK_BUTTON_PRESS || type == GDK_TOUCH_BEGIN) {
    for (ScreenWindow* window : windowsUnder(event)) {
      if (type == GDK_TOUCH_BEGIN) ++window->touchesDown;
      else window->buttonsDown |= buttonMask(event->button.button);
    }
  }
  gtk_main_do_event(event);
  // Looked for again: what GTK ran may have closed windows.
  for (ScreenWindow* window : windowsUnder(event)) {
    const bool ownWindow = event->any.window == gtk_widget_get_window(window->window);
    switch (type) {
      case GDK_BUTTON_RELEASE:
        // The buttons still down, as the event tells.
        window->buttonsDown = event->button.state & kButtonMasks & ~buttonMask(event->button.button);
        break;
      case GDK_TOUCH_END:
      case GDK_TOUCH_CANCEL:
        window->touchesDown = std::max(0, window->touchesDown - 1);
        break;
      case GDK_MOTION_NOTIFY:
        if (event->motion.state & kButtonMasks) break;
        [[fallthrough]];
      case GDK_GRAB_BROKEN:
        window->buttonsDown = 0;
        window->touchesDown = 0;
        break;
      case GDK_UNMAP:
      case GDK_DESTROY:
        if (!ownWindow) break;
        window->buttonsDown = 0;
        window->touchesDown = 0;
        break;
      default:
        break;
    }
    if (window->updateDue() && !window->held() && window->screen) updateScreen(*window->screen);
  }
}

bool GtkScreenPresenter::pressLandsOnLeavingPage(GdkEvent* event) {
  const GdkEventType type = event->any.type;
  if (type != GDK_BUTTON_PRESS && type != GDK_2BUTTON_PRESS && type != GDK_3BUTTON_PRESS &&
      type != GDK_TOUCH_BEGIN) {
    return false;
  }
  GtkWidget* target = gtk_get_event_widget(event);
  if (!target) return false;
  for (auto& [screen, window] : windows_) {
    GtkWidget* leaving = window->leavingPage;
    if (leaving && (target == leaving || gtk_widget_is_ancestor(target, leaving))) return true;
  }
  return false;
}

bool GtkScreenPresenter::takes(const GdkEvent* event) {
  return !windowsUnder(event).empty() || endsCoveredPress(event) ||
         (watchedGame_ && event->any.window == watchedGame_);
}

bool GtkScreenPresenter::endsCoveredPress(const GdkEvent* event) const {
  switch (event->any.type) {
    case GDK_BUTTON_RELEASE:
      return (coveredButtons_ & buttonMask(event->button.button)) != 0;
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
      return coveredTouches_.count(event->touch.sequence) > 0;
    default:
      return false;
  }
}

std::vector<ScreenWindow*> GtkScreenPresenter::windowsUnder(const GdkEvent* event) {
  std::vector<ScreenWindow*> found;
  if (!event->any.window) return found;
  GdkWindow* top = gdk_window_get_toplevel(event->any.window);
  for (auto& [screen, window] : windows_) {
    if (gtk_widget_get_window(window->window) == top) found.push_back(window.get());
  }
  return found;
}

}  // namespace vorel::gtkui

#pragma once
// The geometry of the runtime's root view: it keeps its container inside
// the screen's safe area (unless the game may draw into the cutout), lays
// the GL view and extra child views out at the container's size, moves the
// container up for the keyboard, and places the optional script-console
// button. On the desktop the screen is the view's window, usually without
// insets; the state of the screen is handed in, so any screen can be
// described (and tested). Rectangles are in points; the root view sits at
// the window's origin, so its own and the window's coordinates differ only
// by its frame's origin. Main thread only.

#include <cstdint>
#include <functional>
#include <vector>

namespace vorel {

struct ViewRect {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ViewRect&) const = default;
  // The common part; false when the two do not overlap.
  bool intersect(const ViewRect& other, ViewRect* out) const;
};

struct EdgeInsets {
  float top = 0, left = 0, bottom = 0, right = 0;
};

enum InterfaceOrientation : int32_t {
  kOrientationPortrait = 1,
  kOrientationPortraitUpsideDown = 2,
  kOrientationLandscapeRight = 3,  // the cutout on the left
  kOrientationLandscapeLeft = 4,   // the cutout on the right
};

// What the root view learns of the screen.
struct ScreenState {
  ViewRect bounds;
  int32_t orientation = kOrientationLandscapeRight;
  EdgeInsets safeAreaInsets;
};

// Facts of the screen a root view learned: its size in portrait (recorded
// once, at the first safe-area computation) and the cutout.
struct ScreenValues {
  bool portraitRecorded = false;
  float portraitWidth = 0;
  float portraitHeight = 0;
  bool cutout = false;
  float cutoutWidth = 0;
  float cutoutHeight = 0;
};

class ScreenAdapter {
 public:
  // Recomputes the safe rectangle; true when it changed.
  bool update(bool useNotch, const ScreenState& screen);
  ViewRect safeRect;
  ScreenValues values;
};

class RootView {
 public:
  explicit RootView(const ScreenState& screen);

  // Observers: the GL view's new size (points), and the container's frame
  // changing (the text input hides then).
  void setGLViewFrameObserver(std::function<void(float width, float height)> observer);
  void setContainerChangeObserver(std::function<void()> observer);

  const ViewRect& frame() const { return frame_; }
  // The container as laid out (before any keyboard offset) and as shown.
  const ViewRect& containerViewFrame() const { return containerViewFrame_; }
  const ViewRect& containerFrame() const { return containerFrame_; }
  const ViewRect& glViewFrame() const { return glViewFrame_; }
  bool isFullScreen() const { return fullScreen_; }
  bool usesNotch() const { return useNotch_; }
  const ScreenValues& screenValues() const { return adapter_.values; }

  // The screen changed (size or orientation): a full-screen root view
  // follows it, then the layout runs with force.
  void onOrientationChanged(const ScreenState& screen);
  void setNotch(bool useNotch);
  void setFrame(const ViewRect& frame);
  void layoutSubviews();
  void safeAreaInsetsDidChange(const ScreenState& screen);
  // A child laid out at the container's size; returns its index.
  size_t addChildView();
  const std::vector<ViewRect>& childViewFrames() const { return children_; }
  // y: the keyboard's top in window coordinates.
  void offsetForKeyBoard(float y, bool keyboardVisible);

  // The console button over a console view, made once; the title's laid
  // out size decides the button's size.
  bool jsConsoleCreateButton(float titleWidth, float titleHeight);
  void jsConsoleMoveButtonToCorner();
  void onJsConsoleButton();
  // Moves the button's centre by a pan's translation.
  void jsConsoleAction(float dx, float dy);
  bool hasConsoleButton() const { return consoleButton_; }
  const ViewRect& consoleButtonFrame() const { return buttonFrame_; }
  const ViewRect& consoleViewFrame() const { return consoleFrame_; }
  bool consoleHidden() const { return consoleHidden_; }

  void destroy();

 private:
  void runLayoutSubViews(bool force);

  ScreenState screen_;
  ScreenAdapter adapter_;
  ViewRect frame_;
  ViewRect containerViewFrame_;
  ViewRect containerFrame_;
  ViewRect glViewFrame_;
  std::vector<ViewRect> children_;
  bool useNotch_ = false;
  bool frameChanged_ = true;
  bool fullScreen_ = true;
  bool consoleButton_ = false;
  bool consoleHidden_ = true;
  ViewRect buttonFrame_;
  ViewRect consoleFrame_;
  bool destroyed_ = false;
  std::function<void(float, float)> glViewObserver_;
  std::function<void()> containerObserver_;
};

}  // namespace vorel

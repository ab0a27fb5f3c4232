// The root view's geometry: the container inside the safe area per
// orientation and cutout choice, the GL view and children at its size, the
// keyboard offset, and the console button.

#include "runtime/host/root_view.h"

#include <gtest/gtest.h>

namespace vorel {
namespace {

// Feeds RootView made-up screens and compares the frames it works out with rectangles computed by
// hand. This helper builds a screen at origin 0,0 with no insets unless they are given. Tests pass
// such a screen to the constructor, then change the view through rotation, the cutout choice, the
// keyboard or the console button. Observers that count their calls show whether a change led to a
// new layout or to none.
ScreenState screen(float w, float h, int32_t orientation, EdgeInsets insets = EdgeInsets()) {
  ScreenState s;
  s.bounds = ViewRect{0, 0, w, h};
  s.orientation = orientation;
  s.safeAreaInsets = insets;
  return s;
}

class RootViewTest : public ::testing::Test {};

// In landscape one side inset comes off the width, 812 - 44 = 768, and the height stays 375
// despite the bottom inset of 21. In portrait the top inset comes off the height, again 812 - 44 =
// 768, and the container starts at y 44.
TEST_F(RootViewTest, ContainerStaysInsideTheSafeArea) {
  const EdgeInsets notch{44, 44, 21, 44};
  struct Case {
    const char* name;
    ScreenState screen;
    ViewRect container;
  } cases[] = {
      {"no bottom inset: the whole screen", screen(812, 375, kOrientationLandscapeRight, EdgeInsets{20, 44, 0, 44}),
       ViewRect{0, 0, 812, 375}},
      {"landscape right: the cutout on the left", screen(812, 375, kOrientationLandscapeRight, notch),
       ViewRect{44, 0, 768, 375}},
      {"landscape left: narrower on the right", screen(812, 375, kOrientationLandscapeLeft, notch),
       ViewRect{0, 0, 768, 375}},
      {"portrait: below the top inset", screen(375, 812, kOrientationPortrait, notch), ViewRect{0, 44, 375, 768}},
      {"unknown orientation: no change", screen(375, 812, 0, notch), ViewRect{0, 0, 375, 812}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootView root(c.screen);
    EXPECT_EQ(root.containerViewFrame(), c.container);
    // The GL view's frame is relative to the container, so its origin stays 0,0 even where the
    // container itself is shifted by 44.
    EXPECT_EQ(root.glViewFrame(), (ViewRect{0, 0, c.container.width, c.container.height}));
  }
  // The portrait size was recorded once, from the first screen seen.
  RootView root(screen(812, 375, kOrientationLandscapeRight, notch));
  // The first screen was 812 by 375 in landscape, which is recorded as 375 by 812 in portrait. The
  // larger screen given here must not replace it.
  root.onOrientationChanged(screen(414, 896, kOrientationPortrait, notch));
  EXPECT_FLOAT_EQ(root.screenValues().portraitWidth, 375);
  EXPECT_FLOAT_EQ(root.screenValues().portraitHeight, 812);
  // Another root view (another player's) learns its own screen.
  RootView other(screen(414, 896, kOrientationPortrait, notch));
  EXPECT_FLOAT_EQ(other.screenValues().portraitWidth, 414);
  EXPECT_FLOAT_EQ(other.screenValues().portraitHeight, 896);
}

TEST_F(RootViewTest, UsingTheCutoutRecordsItAndFillsTheScreen) {
  RootView root(screen(812, 375, kOrientationLandscapeRight, EdgeInsets{0, 44, 21, 44}));
  std::vector<std::pair<float, float>> glSizes;
  int containerChanges = 0;
  // The observers are set after construction, so the first layout is not counted and the numbers
  // below come from setNotch alone.
  root.setGLViewFrameObserver([&glSizes](float w, float h) { glSizes.emplace_back(w, h); });
  root.setContainerChangeObserver([&containerChanges] { ++containerChanges; });
  // The returned value is the child's index in childViewFrames, used again below to see the same
  // child grow from 768 to 812.
  size_t child = root.addChildView();
  EXPECT_EQ(root.childViewFrames()[child], (ViewRect{0, 0, 768, 375}));
  root.setNotch(true);
  EXPECT_TRUE(root.screenValues().cutout);
  EXPECT_FLOAT_EQ(root.screenValues().cutoutHeight, 44);
  EXPECT_FLOAT_EQ(root.screenValues().cutoutWidth, 0);
  EXPECT_EQ(root.containerViewFrame(), (ViewRect{0, 0, 812, 375}));
  ASSERT_EQ(glSizes.size(), 1u);
  EXPECT_FLOAT_EQ(glSizes[0].first, 812);
  EXPECT_EQ(containerChanges, 1);
  EXPECT_EQ(root.childViewFrames()[child], (ViewRect{0, 0, 812, 375}));
  root.setNotch(true);  // unchanged: no layout
  root.layoutSubviews();  // nothing changed: nothing laid out
  EXPECT_EQ(glSizes.size(), 1u);
}

TEST_F(RootViewTest, RotationResizesAFullScreenRootView) {
  RootView root(screen(800, 600, kOrientationLandscapeRight));
  std::vector<std::pair<float, float>> glSizes;
  root.setGLViewFrameObserver([&glSizes](float w, float h) { glSizes.emplace_back(w, h); });
  // The root view covered the whole old screen, so it takes the new size, and the GL view observer
  // hears of it once.
  root.onOrientationChanged(screen(600, 800, kOrientationPortrait));
  EXPECT_EQ(root.frame(), (ViewRect{0, 0, 600, 800}));
  ASSERT_EQ(glSizes.size(), 1u);
  EXPECT_FLOAT_EQ(glSizes[0].second, 800);
  // A root view that is not full screen keeps its frame and allows the
  // cutout.
  root.setFrame(ViewRect{0, 100, 600, 400});
  EXPECT_FALSE(root.isFullScreen());
  root.layoutSubviews();
  // The container is placed in the root view's own coordinates: y is 0 although the root view
  // starts at 100 on the screen.
  EXPECT_EQ(root.containerViewFrame(), (ViewRect{0, 0, 600, 400}));
  root.onOrientationChanged(screen(800, 600, kOrientationLandscapeRight));
  EXPECT_EQ(root.frame(), (ViewRect{0, 100, 600, 400}));
}

TEST_F(RootViewTest, KeyboardMovesTheContainerUpOnlyWhenItCovers) {
  RootView root(screen(400, 800, kOrientationPortrait));
  root.offsetForKeyBoard(500, true);  // the keyboard's top below the container's top: no move
  EXPECT_EQ(root.containerFrame(), root.containerViewFrame());
  // The value becomes the container's y, here -120. Only containerFrame moves; containerViewFrame
  // keeps the resting place, which is what the hidden keyboard brings back.
  root.offsetForKeyBoard(-120, true);
  EXPECT_FLOAT_EQ(root.containerFrame().y, -120);
  root.offsetForKeyBoard(-120, false);  // hidden keyboard: back in place
  EXPECT_EQ(root.containerFrame(), root.containerViewFrame());
}

TEST_F(RootViewTest, ConsoleButtonRestsInTheCornerAndToggles) {
  RootView root(screen(800, 600, kOrientationLandscapeRight));
  EXPECT_FALSE(root.hasConsoleButton());
  root.onJsConsoleButton();  // nothing to toggle
  ASSERT_TRUE(root.jsConsoleCreateButton(70, 18));
  EXPECT_FALSE(root.jsConsoleCreateButton(10, 10));  // made once
  // The button keeps 25 from the right edge and 15 from the bottom: x is 800 - 130 - 25 = 645 and
  // y is 600 - 33 - 15 = 552.
  EXPECT_EQ(root.consoleButtonFrame(), (ViewRect{800 - 130 - 25, 600 - 33 - 15, 130, 33}));
  EXPECT_EQ(root.consoleViewFrame(), (ViewRect{0, 0, 800, 600}));
  EXPECT_TRUE(root.consoleHidden());
  root.onJsConsoleButton();
  EXPECT_FALSE(root.consoleHidden());
  // The arguments are a distance to move, not a position: 645 - 100 = 545 and 552 - 50 = 502.
  root.jsConsoleAction(-100, -50);
  EXPECT_FLOAT_EQ(root.consoleButtonFrame().x, 545);
  EXPECT_FLOAT_EQ(root.consoleButtonFrame().y, 502);
  root.jsConsoleMoveButtonToCorner();
  EXPECT_FLOAT_EQ(root.consoleButtonFrame().x, 645);
}

TEST_F(RootViewTest, DestroyedRootViewStopsLayingOut) {
  RootView root(screen(800, 600, kOrientationLandscapeRight));
  int calls = 0;
  root.setGLViewFrameObserver([&calls](float, float) { ++calls; });
  // Only the view's work ends here. The object itself lives on, and later calls must be harmless:
  // a rotation reaches no observer and a console button is refused.
  root.destroy();
  root.onOrientationChanged(screen(600, 800, kOrientationPortrait));
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(root.jsConsoleCreateButton(1, 1));
}

}  // namespace
}  // namespace vorel

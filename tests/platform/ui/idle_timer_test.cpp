// The idle-timer choice of the device layer and its back end on the SDL
// window (SDL's offscreen driver, set by CTest): keeping the screen on holds
// the screen saver off, letting it go allows it again.

#include "platform/device/idle_timer.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/gl_view.h"

namespace vorel {
namespace {

class IdleTimerTest : public ::testing::Test {
 protected:
  void SetUp() override { device::resetIdleTimer(); }
  void TearDown() override { device::resetIdleTimer(); }
};

TEST_F(IdleTimerTest, ChoiceIsKeptAndHandedToABackEndInstalledLater) {
  EXPECT_FALSE(device::idleTimerChosen());
  EXPECT_FALSE(device::idleTimerDisabled());
  device::setIdleTimerDisabled(true);
  EXPECT_TRUE(device::idleTimerChosen());
  EXPECT_TRUE(device::idleTimerDisabled());

  std::vector<bool> applied;
  device::setIdleTimerBackend([&applied](bool disabled) { applied.push_back(disabled); });
  EXPECT_EQ(applied, (std::vector<bool>{true}));  // the earlier choice
  device::setIdleTimerDisabled(false);
  device::setIdleTimerDisabled(true);
  EXPECT_EQ(applied, (std::vector<bool>{true, false, true}));

  device::setIdleTimerBackend(nullptr);
  device::setIdleTimerDisabled(false);
  EXPECT_EQ(applied.size(), 3u);
  EXPECT_FALSE(device::idleTimerDisabled());
}

TEST_F(IdleTimerTest, BackEndInstalledBeforeAnyChoiceHearsNothingYet) {
  int calls = 0;
  device::setIdleTimerBackend([&calls](bool) { ++calls; });
  EXPECT_EQ(calls, 0);
  device::setIdleTimerDisabled(false);
  EXPECT_EQ(calls, 1);
}

TEST_F(IdleTimerTest, SdlWindowHoldsTheScreenSaverOffWhileTheScreenIsKeptOn) {
  GLViewOptions options;
  options.width = 16;
  options.height = 16;
  options.vsync = false;
  std::string error;
  auto view = GLView::createWindow(options, &error);
  ASSERT_NE(view, nullptr) << error;
  device::setIdleTimerDisabled(false);
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
  device::setIdleTimerDisabled(true);
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());
  device::setIdleTimerDisabled(false);
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
  view.reset();
}

}  // namespace
}  // namespace vorel

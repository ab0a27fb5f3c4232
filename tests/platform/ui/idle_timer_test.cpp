// The idle-timer choice of the device layer and its back end on the SDL
// window (SDL's offscreen driver, set by CTest): keeping the screen on holds
// the screen saver off, letting it go allows it again.

#include "platform/device/idle_timer.h"

#include "platform/device/device.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/gl_view.h"

namespace vorel {
namespace {

class IdleTimerTest : public ::testing::Test {
 protected:
  std::shared_ptr<device::Device> device = std::make_shared<device::Device>();  // the test's own
  device::IdleTimer& timer = device->idleTimer();
};

TEST_F(IdleTimerTest, ChoiceIsKeptAndHandedToABackEndInstalledLater) {
  EXPECT_FALSE(timer.chosen());
  EXPECT_FALSE(timer.disabled());
  timer.setDisabled(true);
  EXPECT_TRUE(timer.chosen());
  EXPECT_TRUE(timer.disabled());

  std::vector<bool> applied;
  timer.setBackend([&applied](bool disabled) { applied.push_back(disabled); });
  EXPECT_EQ(applied, (std::vector<bool>{true}));  // the earlier choice
  timer.setDisabled(false);
  timer.setDisabled(true);
  EXPECT_EQ(applied, (std::vector<bool>{true, false, true}));

  timer.setBackend(nullptr);
  timer.setDisabled(false);
  EXPECT_EQ(applied.size(), 3u);
  EXPECT_FALSE(timer.disabled());
}

TEST_F(IdleTimerTest, BackEndInstalledBeforeAnyChoiceHearsNothingYet) {
  int calls = 0;
  timer.setBackend([&calls](bool) { ++calls; });
  EXPECT_EQ(calls, 0);
  timer.setDisabled(false);
  EXPECT_EQ(calls, 1);
}

TEST_F(IdleTimerTest, SdlWindowHoldsTheScreenSaverOffWhileTheScreenIsKeptOn) {
  GLViewOptions options;
  options.width = 16;
  options.height = 16;
  options.vsync = false;
  options.device = device;
  std::string error;
  auto view = GLView::createWindow(options, &error);
  ASSERT_NE(view, nullptr) << error;
  timer.setDisabled(false);
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
  timer.setDisabled(true);
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());
  timer.setDisabled(false);
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
  view.reset();
}

}  // namespace
}  // namespace vorel

#pragma once
// Drives the runtime's frames: a display link on the main run loop calls
// the ticker at every screen refresh (or every n-th after a script set a
// frame rate), and while the application is active the ticker asks the
// player to reload, when a reload is pending, or else to update one frame.
// Main thread only.

#include <cstdint>
#include <memory>

#include "platform/foundation/display_link.h"
#include "platform/foundation/run_loop.h"

namespace vorel {

class PlayerInterface;

class RenderTicker {
 public:
  explicit RenderTicker(RunLoop& loop = RunLoop::main());
  ~RenderTicker();
  RenderTicker(const RenderTicker&) = delete;
  RenderTicker& operator=(const RenderTicker&) = delete;

  // Stores the player, stops a running link and starts a new one.
  void startMainLoop(PlayerInterface* player);
  void stopMainLoop();
  // The frame interval becomes (int)(seconds x 60); the link restarts.
  void setAnimationInterval(double seconds);
  // The screen's refresh period (the window's; 1/60 s headless).
  void setRefreshPeriod(double seconds);

  // One call of the display link.
  void doCaller();

  void appDidBecomeActive() { appActive_ = true; }
  void appDidBecomeInactive() { appActive_ = false; }
  bool isAppActive() const { return appActive_; }
  int32_t interval() const { return interval_; }
  // Calls of doCaller that reached the player (an update or a reload).
  uint64_t tickCount() const { return ticks_; }
  // Those of them made once the game's page had loaded and its scripts had
  // run: the frames of the running game, however long the page took.
  uint64_t gameTickCount() const { return gameTicks_; }
  bool isRunning() const { return link_ != nullptr; }
  DisplayLink* displayLink() const { return link_.get(); }

  // The scripted frame-rate rule: a rate of 0 or less is ignored (false);
  // otherwise the animation interval is (double)(1.0f / rate), the
  // reciprocal taken in single precision, so 60 -> interval 1, 30 -> 2,
  // 24 -> 2, 20 -> 3.
  static bool animationIntervalForRate(float rate, double* seconds);
  static int32_t frameIntervalForSeconds(double seconds);

 private:
  void startMainLoopInner();

  RunLoop& loop_;
  std::unique_ptr<DisplayLink> link_;
  std::unique_ptr<DisplayLink> retired_;
  int32_t interval_ = 1;
  bool appActive_ = true;
  double refreshPeriod_ = 1.0 / 60.0;
  PlayerInterface* player_ = nullptr;
  uint64_t ticks_ = 0;
  uint64_t gameTicks_ = 0;
};

}  // namespace vorel

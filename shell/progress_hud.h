#pragma once
// The shell's toast and loading indicator: one panel shown in its own
// window (or inside a host view), made by whoever shows it. Every show first dismisses what is
// shown; a message fades in (0.2 s), stays, fades out (0.2 s) and is then
// dismissed, so it is visible for about its duration; the loading
// animation runs until dismissed. The drawing is the overlay presenter's
// (platform/ui/overlay_presenter.h) it is given. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/overlay_presenter.h"

namespace vorel {

class ProgressHud {
 public:
  // Runs the function on the main thread after the delay (seconds).
  using Scheduler = std::function<void(double seconds, std::function<void()> fn)>;

  // Shorthands of showWithMessage (two seconds unless a duration is given).
  void show();
  void showInView(OverlaySize view);
  void showWhilePushing();
  void showWhilePushing(bool pushing);
  void showMessage(const std::string& message);
  void showMessage(const std::string& message, OverlaySize view);
  void showMessage(const std::string& message, double duration);
  void showMessage(const std::string& message, double duration, OverlaySize view);

  // message: none shows the loading animation. view: none shows the panel
  // in the HUD's own window.
  void showWithMessage(std::optional<std::string> message, double duration, bool pushing,
                       std::optional<OverlaySize> view);
  void dismiss();
  void startLoadingAnimation();
  void startPushingLoadingAnimation();
  void stopLoadingAnimation();

  // The panel as last described to the presenter.
  const OverlayPanel& panel() const { return panel_; }
  bool hasWindow() const { return hasWindow_; }
  bool inSuperview() const { return inSuperview_; }

  // Tests replace the main run loop's delays.
  void setSchedulerForTesting(Scheduler scheduler);

  // Draws through the presenter (it outlives the HUD).
  explicit ProgressHud(OverlayPresenter& presenter);

 private:
  void after(double seconds, std::function<void()> fn);
  void present();

  OverlayPresenter& presenter_;
  OverlayPanel panel_;
  bool hasWindow_ = false;
  bool inSuperview_ = false;
  // Each show and dismiss takes a new generation, so the delayed steps of
  // a show that was replaced do nothing.
  uint64_t generation_ = 0;
  Scheduler scheduler_;
};

}  // namespace vorel

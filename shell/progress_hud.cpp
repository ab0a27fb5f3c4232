/*
 * Shows either a loading animation or a timed text message on a panel drawn by the presenter. The
 * show methods all end in showWithMessage, which queues a dismiss of the old panel and then its
 * own step. Both raise generation_, and the delayed show, fade and dismiss steps compare the
 * number they captured with it, so that superseded ones do nothing. State is gathered in panel_
 * and handed over by present(). A message takes itself down, while an animation stays until a
 * dismiss or the next show.
 */
#include "shell/progress_hud.h"

#include <chrono>
#include <cstdio>

#include "platform/foundation/run_loop.h"

namespace vorel {

namespace {

constexpr double kDefaultDuration = 2.0;
constexpr double kStepDelay = 0.01;  // the show and dismiss steps run 10 ms later
constexpr double kFade = 0.2;
constexpr double kFontSize = 17;
constexpr OverlaySize kLabelMax{240, 300};

}  // namespace

ProgressHud::ProgressHud(OverlayPresenter& presenter) : presenter_(presenter) {
  // The panel as created: a transparent dark back panel, the label inside
  // it, the image view hidden.
  panel_.backAlpha = 0;
  panel_.labelHidden = false;
  panel_.imageHidden = true;
}

// Without a message the duration has no effect; it is passed only to fill the parameter.
void ProgressHud::show() { showWithMessage(std::nullopt, kDefaultDuration, false, std::nullopt); }
void ProgressHud::showInView(OverlaySize view) { showWithMessage(std::nullopt, kDefaultDuration, false, view); }
void ProgressHud::showWhilePushing() { showWithMessage(std::nullopt, kDefaultDuration, true, std::nullopt); }
void ProgressHud::showWhilePushing(bool pushing) {
  showWithMessage(std::nullopt, kDefaultDuration, pushing, std::nullopt);
}
void ProgressHud::showMessage(const std::string& message) {
  showWithMessage(message, kDefaultDuration, false, std::nullopt);
}
void ProgressHud::showMessage(const std::string& message, OverlaySize view) {
  showWithMessage(message, kDefaultDuration, false, view);
}
void ProgressHud::showMessage(const std::string& message, double duration) {
  showWithMessage(message, duration, false, std::nullopt);
}
void ProgressHud::showMessage(const std::string& message, double duration, OverlaySize view) {
  showWithMessage(message, duration, false, view);
}

void ProgressHud::setSchedulerForTesting(Scheduler scheduler) { scheduler_ = std::move(scheduler); }

void ProgressHud::after(double seconds, std::function<void()> fn) {
  if (scheduler_) {
    scheduler_(seconds, std::move(fn));
    return;
  }
  // Negative delays become 0: a 0.3 s message asks for a hold of 0.3 - 0.4 = -0.1 s. A scheduler
  // that was set gets the raw value.
  auto delay = std::chrono::duration_cast<RunLoop::Duration>(std::chrono::duration<double>(seconds < 0 ? 0 : seconds));
  RunLoop::main().postAfter(delay, std::move(fn));
}

void ProgressHud::present() { presenter_.showPanel(panel_); }

void ProgressHud::showWithMessage(std::optional<std::string> message, double duration, bool pushing,
                                    std::optional<OverlaySize> view) {
  // Starting from 0, the dismiss takes number 1 and the show 2. Both wait the same delay, so the
  // dismiss, queued first, must also run first; the other way round it would remove the new panel.
  dismiss();
  uint64_t generation = ++generation_;
  after(kStepDelay, [this, generation, message = std::move(message), duration, pushing, view] {
    if (generation != generation_) return;  // replaced by a later show or dismiss
    OverlayPresenter& presenter = presenter_;
    OverlaySize host;
    if (view) {
      panel_.inHostView = true;
      host = *view;
    } else {
      panel_.inHostView = false;
      hasWindow_ = true;  // created on first use, with the screen's bounds
      host = presenter.screenSize();
    }
    inSuperview_ = true;
    panel_.hostSize = host;
    bool hasMessage = message.has_value();
    panel_.imageHidden = hasMessage;
    panel_.labelHidden = !hasMessage;

    if (hasMessage) {
      panel_.message = *message;
      OverlaySize text = presenter.measureText(*message, kFontSize, kLabelMax);
      panel_.labelFrame = {15, 15, text.width, text.height};
      // The text plus 15 on each side, centred: a 100 by 20 text in a 320 by 480 host gives x 95,
      // y 215, 130 by 50.
      panel_.backFrame = {(host.width - text.width) / 2 - 15, (host.height - text.height) / 2 - 15,
                          text.width + 30, text.height + 30};
      panel_.backAlpha = 0;
      present();
      presenter.fadeBackPanel(1.0, kFade, [this, generation, duration] {
        if (generation != generation_) return;
        panel_.backAlpha = 1;
        // The duration includes both fades: 2.0 s is 0.2 in, 1.6 held and 0.2 out.
        after(duration - 2 * kFade, [this, generation] {
          if (generation != generation_) return;
          presenter_.fadeBackPanel(0.0, kFade, [this, generation] {
            if (generation != generation_) return;
            panel_.backAlpha = 0;
            dismiss();
          });
        });
      });
      return;
    }

    panel_.message.clear();
    double side = pushing ? 200 : 50;
    panel_.imageFrame = {(host.width - side) / 2, (host.height - side) / 2, side, side};
    if (pushing) {
      panel_.backAlpha = 0;  // the large animation has no dark panel behind it
      startPushingLoadingAnimation();
    } else {
      panel_.backAlpha = 1;
      // In a 320 by 480 host the 50-wide image sits at 135, 215, and its back panel, 70 wide, at
      // 125, 205.
      panel_.backFrame = {panel_.imageFrame.x - 10, panel_.imageFrame.y - 10, side + 20, side + 20};
      startLoadingAnimation();
    }
  });
}

void ProgressHud::dismiss() {
  uint64_t generation = ++generation_;
  // A show's own dismiss is one number behind and still has to run (1 + 1 == 2). A separate
  // dismiss followed by a show is two behind (1 against 3) and is skipped, as that show brings its
  // own.
  after(kStepDelay, [this, generation] {
    // A show that began after this dismiss owns the panel now.
    if (generation != generation_ && generation + 1 != generation_) return;
    stopLoadingAnimation();
    if (inSuperview_ || hasWindow_) presenter_.removePanel();
    inSuperview_ = false;
    hasWindow_ = false;
  });
}

void ProgressHud::startLoadingAnimation() {
  panel_.animationImages.clear();
  for (int i = 1; i <= 8; ++i) {
    char name[32];
    snprintf(name, sizeof name, "com_loading%02d", i);
    panel_.animationImages.push_back(name);
  }
  panel_.animationDuration = 0.6;
  panel_.animating = true;
  present();
}

void ProgressHud::startPushingLoadingAnimation() {
  panel_.animationImages.clear();
  for (int i = 1; i <= 2; ++i) {
    char name[40];
    snprintf(name, sizeof name, "com_loading_emptyImg%02d.jpg", i);
    panel_.animationImages.push_back(name);
  }
  panel_.animationDuration = 0.4;
  panel_.animating = true;
  present();
}

void ProgressHud::stopLoadingAnimation() {
  if (!panel_.animating) return;
  panel_.animating = false;
  // The images go at the next turn of the main loop, after the stop shows.
  after(0, [this] {
    // A show may have restarted the animation in the meantime, and its new images must stay.
    if (!panel_.animating) panel_.animationImages.clear();
  });
}

}  // namespace vorel

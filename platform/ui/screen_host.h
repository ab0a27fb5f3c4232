#pragma once
// The screen layer: a host of screens, alerts, toasts, the clipboard and
// the opening of URLs, over a presenter that draws them. Each program makes
// one where it assembles its parts and hands it to what shows screens;
// tests make their own.
//
// Rules:
// - Main thread only. Other threads post to RunLoop::main() first.
// - Models (ui_node.h, ui_screen.h, ui_web_view.h) hold no window-system
//   code; a presenter only draws them and reports what the user did. Two
//   presenters exist: the GTK one (platform/gtk, windows beside the game,
//   installed by a program that has a display) and the recording one (this
//   folder; the default, for headless runs and tests), which draws nothing
//   and keeps every call.
// - Alerts show one at a time, in the order asked; the next shows when the
//   presenter reports the press of a button of the one shown.
// - While a modal screen or an alert shows, modalShowing() is true: the
//   runtime dims the game and drops its touches (it watches through
//   onModalChange).
// - Only http(s) URLs and the schemes the application allowed are opened;
//   anything else is refused with a log line.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/ui_screen.h"
#include "platform/ui/ui_text.h"

namespace vorel {

class ScreenPresenter {
 public:
  virtual ~ScreenPresenter() = default;
  // Whether it shows real windows.
  virtual bool hasWindows() const = 0;
  virtual void showScreen(UiScreen& screen) = 0;
  // The model changed: redraw from it.
  virtual void updateScreen(UiScreen& screen) = 0;
  virtual void closeScreen(UiScreen& screen) = 0;
  // Shows the alert until the host closes it; the presenter reports a press
  // through Screens::pressAlertButton.
  virtual void showAlert(const UiAlert& alert) = 0;
  virtual void closeAlert() = 0;
  // A short message over the screen (over the active one when null).
  virtual void showToast(UiScreen* screen, const std::string& text, double seconds) = 0;
  virtual void setClipboardText(const std::string& text) = 0;
  virtual std::string clipboardText() = 0;
  // Hands a URL that passed the host's check to the system.
  virtual bool launchUrl(const std::string& url) = 0;
  // How it lays text out when it draws the screens' text itself (GTK:
  // Pango); empty: it draws none (recording).
  virtual UiTextMeasurer textMeasurer() const { return {}; }
};

class Screens {
 public:
  // With the recording presenter until another is set.
  Screens();
  // Screens still shown no longer reach it (their update and close do
  // nothing).
  ~Screens();
  Screens(const Screens&) = delete;
  Screens& operator=(const Screens&) = delete;

  // Null: back to a new recording presenter.
  void setPresenter(std::shared_ptr<ScreenPresenter> presenter);
  ScreenPresenter& presenter() { return *presenter_; }

  // The host keeps a shown screen alive until it closes; the screen keeps
  // the host for its own update and close.
  void show(std::shared_ptr<UiScreen> screen);
  void update(UiScreen& screen);
  void close(UiScreen& screen);
  // Screens shown, oldest first.
  const std::vector<std::shared_ptr<UiScreen>>& shownScreens() const { return screens_; }
  // Closes every screen shown, newest first (their close handlers run).
  void closeAll();
  UiScreen* find(const std::string& name) const;

  // Queues an alert; shown when no other is.
  void alert(UiAlert alert);
  // The presenter's report: the shown alert goes, its handler runs and the
  // next one shows. A press with no alert shown is ignored.
  void pressAlertButton(size_t button, const std::string& entry = {});
  // The alert shown now, or null.
  const UiAlert* currentAlert() const { return alerts_.empty() ? nullptr : &alerts_.front(); }
  size_t queuedAlertCount() const { return alerts_.size(); }
  // Takes every alert away without a press (the runtime stops).
  void dismissAlerts();
  // Takes the alerts of that owner away without a press, shown or queued;
  // the next alert of another owner shows.
  void withdrawAlerts(const std::string& owner);

  // Over the screen given, else the newest screen shown, else over the
  // game (toastOverGame). An empty text shows nothing.
  void toast(const std::string& text, UiScreen* screen = nullptr, double seconds = 2.3);
  // Where a toast with no screen to show over goes: the program's overlays
  // over the game (screens_over_game.h); none: nowhere.
  std::function<void(const std::string& text, double seconds)> toastOverGame;

  // The size of the text as the screens lay it out (ui_text.h): the
  // presenter's measure when it draws text itself, else the one set here
  // (the runtime's system font for recorded screens), else the estimate.
  UiSize measureText(const std::string& text, double fontSize, bool bold = false, double maxWidth = 0) const;
  // Empty: the estimate again (unless the presenter measures).
  void setTextMeasurer(UiTextMeasurer measurer) { measurer_ = std::move(measurer); }
  // What measureText measures with now.
  UiTextMeasurer textMeasurer() const;

  void setClipboardText(const std::string& text) { presenter_->setClipboardText(text); }
  std::string clipboardText() { return presenter_->clipboardText(); }

  // Opens a URL in the system (a browser, another application); false and a
  // log line when its scheme is not http(s) or an allowed application
  // scheme.
  bool openUrl(const std::string& url);
  void allowAppScheme(const std::string& scheme);
  bool isOpenableUrl(const std::string& url) const;

  // A modal screen or an alert shows.
  bool modalShowing() const;
  // Told each time modalShowing() may have changed.
  std::function<void(bool modal)> onModalChange;

  // Closes every screen and alert and restores the recording presenter
  // (tests, the end of the run); the toast over the game and the text
  // measurer stay with the link that set them.
  void reset();

 private:
  void modalMayHaveChanged();

  std::shared_ptr<ScreenPresenter> presenter_;
  UiTextMeasurer measurer_;
  std::vector<std::shared_ptr<UiScreen>> screens_;
  std::deque<UiAlert> alerts_;
  std::set<std::string> appSchemes_;
  bool lastModal_ = false;
  bool pressing_ = false;  // an alert's handler runs
};

}  // namespace vorel

/*
 * Holds the shown screens and the queued alerts and tells the presenter what to draw. Questions
 * such as find and modalShowing are answered from these lists, not by the presenter. The front
 * alert is the one on show, except while pressing_ is set: then the old one is gone and the next
 * waits for the handler to end. Changes that can alter the modal state go through
 * modalMayHaveChanged, which calls onModalChange only when the answer differs from the last one
 * told.
 */
#include "platform/ui/screen_host.h"

#include <algorithm>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/recording_screen_presenter.h"
#include "platform/ui/ui_web_view.h"

namespace vorel {

Screens::Screens() : presenter_(std::make_shared<RecordingScreenPresenter>()) {}

Screens::~Screens() {
  // Another owner may keep a screen alive longer than the host, so its pointer back is cleared.
  for (auto& screen : screens_) screen->host_ = nullptr;
}

// Swaps only the presenter: screens and alerts already on show are not shown again through the new
// one.
void Screens::setPresenter(std::shared_ptr<ScreenPresenter> presenter) {
  presenter_ = presenter ? std::move(presenter) : std::make_shared<RecordingScreenPresenter>();
}

UiTextMeasurer Screens::textMeasurer() const {
  UiTextMeasurer own = presenter_->textMeasurer();
  return own ? own : measurer_;
}

UiSize Screens::measureText(const std::string& text, double fontSize, bool bold, double maxWidth) const {
  return measureUiText(textMeasurer(), text, fontSize, bold, maxWidth);
}

void Screens::show(std::shared_ptr<UiScreen> screen) {
  if (!screen || screen->showing_) return;
  screen->showing_ = true;
  screen->host_ = this;
  screen->shownOver_.reset();
  // Taken before the push, after which the last entry would be this screen itself.
  if (screen->overlaysScreenBelow && !screens_.empty()) screen->shownOver_ = screens_.back();
  screens_.push_back(screen);
  presenter_->showScreen(*screen);
  modalMayHaveChanged();
}

void Screens::update(UiScreen& screen) {
  if (screen.showing_) presenter_->updateScreen(screen);
}

void Screens::close(UiScreen& screen) {
  if (!screen.showing_) return;
  // A screen laid over this one lives in its window: it closes first.
  for (;;) {
    // Searched from the start each time, since the nested close erases entries and its handler may
    // change the list further.
    auto over = std::find_if(screens_.begin(), screens_.end(), [&](auto& s) { return s->shownOver() == &screen; });
    if (over == screens_.end()) break;
    close(**over);
  }
  auto it = std::find_if(screens_.begin(), screens_.end(), [&](auto& s) { return s.get() == &screen; });
  if (it == screens_.end()) return;
  // Released on a later turn: the screen may be closing from one of its
  // own handlers.
  std::shared_ptr<UiScreen> keep = *it;
  screens_.erase(it);
  screen.showing_ = false;
  screen.host_ = nullptr;
  screen.shownOver_.reset();
  presenter_->closeScreen(screen);
  // By now the screen is out of the list and marked closed, so a close from its handler returns at
  // once. The handler is moved out first, so it cannot run again for a later close unless it is
  // set anew.
  if (screen.onClose) {
    auto onClose = std::move(screen.onClose);
    onClose(screen);
  }
  modalMayHaveChanged();
  RunLoop::main().post([keep] {});
}

UiScreen* Screens::find(const std::string& name) const {
  for (auto& screen : screens_) {
    if (screen->name == name) return screen.get();
  }
  return nullptr;
}

void Screens::alert(UiAlert alert) {
  alerts_.push_back(std::move(alert));
  // During a press the alert only queues, even as the sole entry; pressAlertButton shows it
  // afterwards. Without the flag it would be shown twice.
  if (alerts_.size() == 1 && !pressing_) {
    presenter_->showAlert(alerts_.front());
    modalMayHaveChanged();
  }
}

void Screens::pressAlertButton(size_t button, const std::string& entry) {
  if (alerts_.empty()) return;
  // Moved out and popped before the handler runs, so the handler sees only the alerts still
  // waiting. With A and B queued, a press on A that queues C leaves B, C, and B shows next.
  UiAlert pressed = std::move(alerts_.front());
  alerts_.pop_front();
  presenter_->closeAlert();
  // The handler may queue a further alert; it shows after those queued
  // before it.
  pressing_ = true;
  if (pressed.onPress) pressed.onPress(button, entry);
  pressing_ = false;
  if (!alerts_.empty()) presenter_->showAlert(alerts_.front());
  modalMayHaveChanged();
}

void Screens::withdrawAlerts(const std::string& owner) {
  if (alerts_.empty()) return;
  // Inside a press none shows: the pressing code shows the next one.
  const bool shownGoes = !pressing_ && alerts_.front().owner == owner;
  // After this the front may be another alert, so shownGoes had to be worked out first.
  // Withdrawing a from owners a, b, a closes the first and shows b; from b, a the presenter hears
  // nothing.
  alerts_.erase(std::remove_if(alerts_.begin(), alerts_.end(), [&](const UiAlert& a) { return a.owner == owner; }),
                alerts_.end());
  if (shownGoes) {
    presenter_->closeAlert();
    if (!alerts_.empty()) presenter_->showAlert(alerts_.front());
  }
  modalMayHaveChanged();
}

void Screens::dismissAlerts() {
  if (alerts_.empty()) return;
  alerts_.clear();
  presenter_->closeAlert();
  modalMayHaveChanged();
}

void Screens::toast(const std::string& text, UiScreen* screen, double seconds) {
  if (text.empty()) return;
  // Over the screen named, else the newest one shown, else over the game.
  if (!screen && !screens_.empty()) screen = screens_.back().get();
  if (screen) presenter_->showToast(screen, text, seconds);
  else if (toastOverGame) toastOverGame(text, seconds);
}

void Screens::allowAppScheme(const std::string& scheme) {
  std::string lower;
  // Lowered by hand for ASCII only, so the locale plays no part.
  for (char c : scheme) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (!lower.empty()) appSchemes_.insert(lower);
}

bool Screens::isOpenableUrl(const std::string& url) const {
  std::string scheme = urlScheme(url);
  // For http the URL needs at least 8 characters: 4, then 3 for "://", then one more.
  if (scheme == "http" || scheme == "https") return url.size() > scheme.size() + 3;
  return !scheme.empty() && appSchemes_.count(scheme) > 0;
}

bool Screens::openUrl(const std::string& url) {
  if (!isOpenableUrl(url)) {
    logMessage(LOG_WARNING, "open URL: refused %s (only http(s) and the application's own schemes open)",
               url.c_str());
    return false;
  }
  return presenter_->launchUrl(url);
}

bool Screens::modalShowing() const {
  if (!alerts_.empty()) return true;
  return std::any_of(screens_.begin(), screens_.end(), [](auto& s) { return s->modal; });
}

void Screens::modalMayHaveChanged() {
  bool modal = modalShowing();
  if (modal == lastModal_) return;
  // Stored before the call, so a watcher that itself shows or closes something compares with the
  // new state.
  lastModal_ = modal;
  if (onModalChange) onModalChange(modal);
}

// Reads the last entry anew each time, as one close can remove several screens and a close handler
// can show another.
void Screens::closeAll() {
  while (!screens_.empty()) close(*screens_.back());
}

void Screens::reset() {
  // Closing comes first, while the old presenter can still take its windows down and the watcher
  // still hears the change.
  closeAll();
  dismissAlerts();
  appSchemes_.clear();
  onModalChange = nullptr;
  lastModal_ = false;
  presenter_ = std::make_shared<RecordingScreenPresenter>();
}

}  // namespace vorel

#pragma once
// What every small screen of the SDK (a login page, an account panel, the
// sub-account chooser) stands on: a subtree of nodes that its host adds
// once to a screen's tree and then shows and hides, the screen its toasts
// show over, the clock its delays and count-downs keep time on, and the
// controls they are all made of.
//
// A panel is held by a shared pointer; request callbacks and node actions
// hold it weakly, so a panel that is gone does nothing when a reply comes
// late. Main thread only.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ui_node.h"
#include "platform/ui/ui_screen.h"
#include "platform/ui/ui_timer.h"
#include "platform/foundation/settings_suite.h"
#include "publisher/core/api_values.h"
#include "publisher/core/publisher_parts.h"

namespace vorel::publisher {

// Characters of a UTF-8 text as typed (each code point counts once).
size_t typedLength(const std::string& text);

// A reply value as the shared state keeps it: its text, or nothing when the
// reply did not carry it.
std::optional<PrefValue> storedValue(const ReplyValue& field);

// Runs the work once, after the delay, on the timer source.
UiTimerId runAfter(UiTimerSource& timers, std::chrono::milliseconds delay, std::function<void()> work);

class SdkPanel : public std::enable_shared_from_this<SdkPanel> {
 public:
  SdkPanel(std::string name, UiRect frame);
  virtual ~SdkPanel() = default;
  SdkPanel(const SdkPanel&) = delete;
  SdkPanel& operator=(const SdkPanel&) = delete;

  // Where toasts show, and the redraw after a change (none: over the top
  // window of toastHost, and no redraw).
  UiScreen* screen = nullptr;
  // The host its toasts show on while its screen does not show (or when it
  // has none: the user centre lays its account panels into a tab's tree).
  Screens* toastHost = nullptr;
  UiTimerSource* timers = &mainLoopTimerSource();

  UiNode* root() const { return root_; }
  // Adds the panel's nodes to the parent (once; later calls only show it).
  void addTo(UiNode& parent);
  // Shown again after removeFromSuperview.
  void show();
  void removeFromSuperview();
  bool showing() const { return attached_ && !root_->hidden; }

  void toast(const std::string& text);
  // An input check's answer: its fault shows as a toast; true when none.
  bool passes(const std::string& fault);
  // Makes the panel's nodes; they need the panel's shared pointer for their
  // actions, so this runs once the panel is made (makePanel).
  void buildNodes() { build(); }
  void update();
  // The node of that name inside the panel.
  UiNode* find(const std::string& name) const { return root_->find(name); }
  template <typename T>
  T* findAs(const std::string& name) const {
    return dynamic_cast<T*>(root_->find(name));
  }

 protected:
  virtual void build() {}
  template <typename T>
  std::weak_ptr<T> weakSelf() {
    return std::static_pointer_cast<T>(shared_from_this());
  }
  // A node action that reaches the panel only while it lives.
  template <typename T>
  std::function<void(UiNode&)> action(void (T::*method)()) {
    std::weak_ptr<T> weak = weakSelf<T>();
    return [weak, method](UiNode&) {
      if (auto self = weak.lock()) (self.get()->*method)();
    };
  }

  UiTextField* addTextField(const std::string& name, UiRect frame, const std::string& placeholder,
                            bool secure = false);
  UiCheckBox* addCheckBox(const std::string& name, UiRect frame, const std::string& text, bool checked);
  UiNode* addLabel(const std::string& name, UiRect frame, const std::string& text, double fontSize = 15);
  UiNode* addButton(const std::string& name, UiRect frame, const std::string& title,
                    std::function<void(UiNode&)> onTap);

 private:
  std::unique_ptr<UiNode> owned_;
  UiNode* root_ = nullptr;
  bool attached_ = false;
};

// A panel made and built.
template <typename T, typename... Args>
std::shared_ptr<T> makePanel(Args&&... args) {
  auto panel = std::make_shared<T>(std::forward<Args>(args)...);
  panel->buildNodes();
  return panel;
}

// Asks for an SMS code for the count-down button of a panel: on success the
// confirmation shows and the button counts 30 seconds down ("剩余%d秒",
// then "重新获取"); on failure the message shows and the button reads
// "获取验证码" again at once.
inline constexpr int kSmsCodeSeconds = 30;
void requestSmsCode(PublisherParts& parts, SdkPanel& panel, UiCountDownButton& button, const std::string& phone,
                    const std::string& name, const std::string& type);
// The get-code button of the panels and the phone page.
UiCountDownButton* addCodeButton(UiNode& parent, const std::string& name, UiRect frame,
                                   std::function<void(UiNode&)> onTap);

}  // namespace vorel::publisher

/*
 * Gives panels their common base: a root node, helpers that fill it with styled controls, toasts,
 * and the SMS code request. A panel owns its root until the first addTo hands it to the parent
 * node; after that it works through a plain pointer, and showing or removing only flips the hidden
 * flag. Changes reach the player through update(), which needs a screen. Delayed work and replies
 * hold panels weakly, so they may outlast them.
 */
#include "publisher/ui/panel.h"

#include "publisher/core/login_api.h"
#include "publisher/ui/toast.h"

namespace vorel::publisher {

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx: "密码1" is 7
// bytes but gives 3.
size_t typedLength(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::optional<PrefValue> storedValue(const ReplyValue& field) {
  // An empty field becomes no value at all rather than a stored empty string.
  if (field.empty()) return std::nullopt;
  return PrefValue(field.str());
}

UiTimerId runAfter(UiTimerSource& timers, std::chrono::milliseconds delay, std::function<void()> work) {
  // The callback is built before startRepeating returns the id, so both share this slot, which is
  // filled afterwards.
  auto id = std::make_shared<UiTimerId>(0);
  UiTimerSource* source = &timers;
  *id = timers.startRepeating(delay, delay, [id, source, work = std::move(work)] {
    // Cancelling first turns the repeating timer into a single shot, whatever work does next.
    source->cancel(*id);
    work();
  });
  return *id;
}

SdkPanel::SdkPanel(std::string name, UiRect frame) {
  owned_ = makeView(std::move(name), frame, UiColor::white());
  root_ = owned_.get();
}

void SdkPanel::addTo(UiNode& parent) {
  // The root can be handed over just once; a later call, even with another parent, only shows the
  // panel where it already is.
  if (!attached_) {
    parent.add(std::move(owned_));
    attached_ = true;
  }
  show();
}

void SdkPanel::show() {
  root_->hidden = false;
  update();
}

void SdkPanel::removeFromSuperview() {
  // The node stays in its parent's tree, so root_ and the field pointers remain valid and show()
  // can bring the panel back.
  root_->hidden = true;
  update();
}

// With neither host available the text is dropped.
void SdkPanel::toast(const std::string& text) {
  // On the host that shows the panel's screen; once that screen closed, or
  // when the panel has none, on the host it was made with.
  if (screen && screen->host()) Toast::showMessage(*screen->host(), text, screen);
  else if (toastHost) Toast::showMessage(*toastHost, text, screen);
}

bool SdkPanel::passes(const std::string& fault) {
  toast(fault);
  return fault.empty();
}

void SdkPanel::update() {
  if (screen) screen->update();
}

UiTextField* SdkPanel::addTextField(const std::string& name, UiRect frame, const std::string& placeholder,
                                   bool secure) {
  auto field = std::make_unique<UiTextField>(name);
  field->frame = frame;
  field->placeholder = placeholder;
  field->secure = secure;
  field->borderColor = UiColor::rgb(0xdd, 0xdd, 0xdd);
  field->borderWidth = 1;
  field->cornerRadius = 4;
  // Return ends the typing in the field; a panel names the field it moves
  // on to (returnMovesTo), and Return never submits a panel.
  field->returnEndsTyping = true;
  // The tree owns the field; the caller gets a plain pointer that lasts as long as the node.
  return root_->add(std::move(field));
}

UiCheckBox* SdkPanel::addCheckBox(const std::string& name, UiRect frame, const std::string& text, bool checked) {
  auto box = std::make_unique<UiCheckBox>(name);
  box->frame = frame;
  box->text = text;
  box->fontSize = 12;
  box->checked = checked;
  return root_->add(std::move(box));
}

UiNode* SdkPanel::addLabel(const std::string& name, UiRect frame, const std::string& text, double fontSize) {
  return root_->add(makeLabel(name, frame, text, fontSize));
}

UiNode* SdkPanel::addButton(const std::string& name, UiRect frame, const std::string& title,
                           std::function<void(UiNode&)> onTap) {
  UiNode* button = root_->add(makeButton(name, frame, title, std::move(onTap)));
  button->background = UiColor::rgb(0xff, 0x88, 0x00);
  button->textColor = UiColor::white();
  button->cornerRadius = 4;
  button->textAlign = UiNode::Align::Center;
  return button;
}

UiCountDownButton* addCodeButton(UiNode& parent, const std::string& name, UiRect frame,
                                   std::function<void(UiNode&)> onTap) {
  auto button = std::make_unique<UiCountDownButton>(name);
  button->frame = frame;
  button->idleTitle = "获取验证码";
  button->text = button->idleTitle;
  button->countFormat = "剩余%d秒";
  button->fontSize = 13;
  button->textAlign = UiNode::Align::Center;
  button->borderColor = UiColor::rgb(0xff, 0x88, 0x00);
  button->borderWidth = 1;
  button->cornerRadius = 4;
  button->onActivate = std::move(onTap);
  return parent.add(std::move(button));
}

void requestSmsCode(PublisherParts& parts, SdkPanel& panel, UiCountDownButton& button, const std::string& phone,
                    const std::string& name, const std::string& type) {
  std::weak_ptr<SdkPanel> weak = panel.shared_from_this();
  // The node tree owns the button, not the panel object, so its life is watched separately; target
  // may be used only while this token lives.
  std::weak_ptr<void> buttonAlive = button.lifeToken();
  UiCountDownButton* target = &button;
  // While the request is out the button takes no second tap.
  button.enabled = false;
  LoginApi::sendSmsCode(
      parts, phone, name, type,
      [weak, buttonAlive, target](const ReplyModel& response) {
        auto self = weak.lock();
        if (!self || buttonAlive.expired()) return;
        self->toast(response.message.str());
        target->enabled = true;
        // Set before the countdown starts, so the idle title is already the one for asking again.
        target->idleTitle = "重新获取";
        target->startCountDown(kSmsCodeSeconds, *self->timers);
        self->update();
      },
      [weak, buttonAlive, target](const ReplyValue& message) {
        auto self = weak.lock();
        if (!self || buttonAlive.expired()) return;
        self->toast(message.str());
        target->enabled = true;
        // No countdown on this path: the first title returns at once and the user can retry
        // immediately.
        target->idleTitle = "获取验证码";
        target->text = target->idleTitle;
        self->update();
      });
}

}  // namespace vorel::publisher

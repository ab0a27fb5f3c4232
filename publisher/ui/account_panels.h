#pragma once
// The small panels that change the account: bind a phone number, unbind
// it, set a new password by phone and SMS code. The user centre shows them
// on its dimming cover; the password login page shows the reset panel on
// its own, without a cover.
//
// Each checks its input in a fixed order and shows the first fault as a
// toast, sending nothing; a request's refusal shows the server's message
// and a transport failure "服务器错误", and the panel keeps its input.
// Main thread only.

#include <functional>
#include <string>

#include "publisher/ui/panel.h"

namespace vorel::publisher {

// The first failing rule's message, or "" when the input passes.
std::string checkBindPhone(const std::string& phone, const std::string& code);
std::string checkUnbindPhone(const std::string& code);
std::string checkPasswordReset(const std::string& phone, const std::string& password, const std::string& code);
// "138****5678": the first three characters and those from the eighth on.
std::string maskedPhone(const std::string& phone);

// A panel that sits on a cover of its own (the user centre's use): closing
// it removes the cover too.
class CoveredPanel : public SdkPanel {
 public:
  // Its requests go through parts, which outlives the panel.
  CoveredPanel(PublisherParts& parts, std::string name, UiRect frame)
      : SdkPanel(std::move(name), frame), parts_(parts) {
    toastHost = &parts.screens;
  }
  // The cover the panel lies on; null: none.
  UiNode* cover = nullptr;
  bool isShowCover = false;
  // Told each time the panel closes (done or dismissed), after its own
  // handlers ran: a host that laid the panel over its own cover takes that
  // cover away here.
  std::function<void()> onClosed;

 protected:
  // Removes the panel, and the cover when it has one.
  void closePanel();
  PublisherParts& parts_;
};

class BindPhonePanel : public CoveredPanel {
 public:
  static std::shared_ptr<BindPhonePanel> make(PublisherParts& parts);
  explicit BindPhonePanel(PublisherParts& parts);
  // The masked phone number of an accepted bind.
  std::function<void(const std::string& maskedPhone)> onFinished;
  UiTextField* phoneNumberField = nullptr;
  UiTextField* codeField = nullptr;
  UiCountDownButton* codeButton = nullptr;
  void doSendCode();
  bool isOK();
  void doCommit();
  void doClose();

 protected:
  void build() override;
};

class UnbindPhonePanel : public CoveredPanel {
 public:
  static std::shared_ptr<UnbindPhonePanel> make(PublisherParts& parts);
  explicit UnbindPhonePanel(PublisherParts& parts);
  std::function<void()> onFinished;
  UiTextField* codeField = nullptr;
  UiCountDownButton* codeButton = nullptr;
  void doGetCode();
  bool isOK();
  void doCommit();
  void doClose();

 protected:
  void build() override;
};

class PasswordResetPanel : public CoveredPanel {
 public:
  static constexpr std::chrono::milliseconds kCloseDelay{500};
  static std::shared_ptr<PasswordResetPanel> make(PublisherParts& parts);
  explicit PasswordResetPanel(PublisherParts& parts);
  UiTextField* phoneNumberField = nullptr;
  UiTextField* passwordField = nullptr;
  UiTextField* codeField = nullptr;
  UiCountDownButton* codeButton = nullptr;
  UiNode* showPasswordButton = nullptr;
  bool eyeSelected = false;
  void doSendCode();
  bool isOK();
  void doCommit();
  void doClose();
  void togglePasswordShown();

 protected:
  void build() override;
};

}  // namespace vorel::publisher

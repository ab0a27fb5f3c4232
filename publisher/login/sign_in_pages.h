#pragma once
// The sign-in pages of the login window, 300 x 270 points each: account
// and password, phone and SMS code, quick register; and the companion
// app's quick-login button.
//
// A page only checks its input (in a fixed order; the first fault shows as
// a toast and nothing is sent) and hands valid input to the window through
// onSignIn; the window sends the sign-in. Lengths count characters as
// typed: nothing is trimmed and any character counts. The agreement links
// hand (URL, title) to onOpenAgreement. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "publisher/ui/account_panels.h"

namespace vorel {
class RuntimeOptions;
}  // namespace vorel

namespace vorel::publisher {

inline constexpr int kUserAgreementTag = 10;

// The first failing rule's message, or "" when the input passes.
std::string checkPasswordSignIn(const std::string& name, const std::string& password, bool agreed);
std::string checkPhoneSignIn(const std::string& phone, const std::string& code, bool agreed);
std::string checkQuickRegister(const std::string& name, const std::string& password, bool agreed);
// The agreement a link opens: tag 10 the user agreement, any other the
// privacy agreement; (full URL, title).
std::pair<std::string, std::string> agreementFor(int tag, const RuntimeOptions& settings);

// What the three sign-in pages share: the two callbacks, the agreement
// check box and its two links.
class SignInPage : public SdkPanel {
 public:
  // Its requests go through parts, which outlives the page.
  SignInPage(PublisherParts& parts, std::string name, UiRect frame)
      : SdkPanel(std::move(name), frame), parts_(parts) {}
  std::function<void(const std::string& first, const std::string& second)> onSignIn;
  std::function<void(const std::string& url, const std::string& title)> onOpenAgreement;
  UiCheckBox* agreementCheckBox = nullptr;
  // The button that sends the page's request (登录, 注册并登录).
  UiNode* submitButton = nullptr;

  void openTitleLevelPage(int tag);

  // Two presses of the submit button closer than this are one double
  // click: the second sends nothing, even when the first one's answer (a
  // quick refusal) came back in between and made the button live again.
  static constexpr double kDoubleClickSeconds = 0.5;

 protected:
  // Hands the page's input to onSignIn, unless this press is the second
  // half of a double click.
  void submit(const std::string& first, const std::string& second);
  // The check box with its text and the two links, at that height.
  void addAgreement(const std::string& prefix, double y);
  PublisherParts& parts_;

 private:
  // On the page's timer clock; long before any press at first.
  double lastSubmitSeconds_ = -1e9;
};

class PasswordSignInPage : public SignInPage {
 public:
  static std::shared_ptr<PasswordSignInPage> make(PublisherParts& parts);
  explicit PasswordSignInPage(PublisherParts& parts);
  UiTextField* nameField = nullptr;
  UiTextField* passwordField = nullptr;
  // The login window's panel: the reset-password panel goes on it.
  UiNode* loginView = nullptr;
  std::shared_ptr<PasswordResetPanel> passwordResetPanel();

  void logIn();
  void openPasswordReset();
  bool isOK();

 protected:
  void build() override;
  std::shared_ptr<PasswordResetPanel> passwordResetPanel_;
};

class PhoneSignInPage : public SignInPage {
 public:
  static std::shared_ptr<PhoneSignInPage> make(PublisherParts& parts);
  explicit PhoneSignInPage(PublisherParts& parts);
  UiTextField* phoneNumberField = nullptr;
  UiTextField* codeField = nullptr;
  UiCountDownButton* codeButton = nullptr;

  void getCode();
  void logIn();
  bool isOK();

 protected:
  void build() override;
};

class QuickRegisterPage : public SignInPage {
 public:
  static std::shared_ptr<QuickRegisterPage> make(PublisherParts& parts);
  explicit QuickRegisterPage(PublisherParts& parts);
  UiTextField* nameField = nullptr;
  UiTextField* passwordField = nullptr;
  UiNode* showPasswordButton = nullptr;
  bool eyeSelected = false;

  // Asks the server for a free account name for nameField.
  void requestProposedName();
  void registerAndLogIn();
  void togglePasswordShown();
  bool isOK();

 protected:
  void build() override;
};

// Hands the login to the companion box app, or to its web page when the
// app cannot be opened, and marks a quick login as pending so that the
// app's answer is taken when it comes back.
class CompanionLoginButton : public SdkPanel {
 public:
  // The game and channel ids come from the session store, and the app or
  // page opens through the host, of the parts, which outlive the button.
  static std::shared_ptr<CompanionLoginButton> make(PublisherParts& parts);
  explicit CompanionLoginButton(PublisherParts& parts);
  void openCompanionLogin();
  // "tavroBox://quickLogin&<game id>"
  std::string companionUrl();
  // "<box page>?ag=<channel id>"
  std::string companionPageUrl();

 protected:
  void build() override;

 private:
  PublisherParts& parts_;
};

}  // namespace vorel::publisher

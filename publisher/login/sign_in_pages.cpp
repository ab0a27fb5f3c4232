/*
 * Provides the three sign-in pages and the companion-app button, all working through the
 * PublisherParts they are made with. A tap on a page's login button goes through isOK and its
 * check function to submit, which drops a tap that follows the last one too closely and hands the
 * two texts to onSignIn. The owner of the page does the signing in; the pages themselves ask the
 * server for an SMS code or a proposed account name. Since submit and the password reset panel use
 * the page's timers, those must be set before the player can tap.
 */
#include "publisher/login/sign_in_pages.h"

#include <algorithm>

#include "platform/ui/screen_host.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/login_api.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/core/session_store.h"

namespace vorel::publisher {

namespace {
// One size for the three pages, so rows placed for one fit the others: the fields and the login
// button span x 20 to 280, which leaves a margin of 20 on both sides.
constexpr UiRect kPageFrame{0, 0, 300, 270};
constexpr const char* kAgreeFirst = "请确认用户协议";
}  // namespace

// An empty result means the form is good; otherwise it is the message for the first rule that
// fails. Order matters to what the player reads: a 4-character name with an empty password and no
// tick gives the name message, and the agreement comes up only once both fields pass.
std::string checkPasswordSignIn(const std::string& name, const std::string& password, bool agreed) {
  if (typedLength(name) < 6) return "用户名不少于6位";
  if (password.empty()) return "请输入密码";
  if (!agreed) return kAgreeFirst;
  return {};
}

// Here the agreement is the first rule: with the box unticked, a 10-digit number gives the
// agreement message, and the number is reported after the box is ticked.
std::string checkPhoneSignIn(const std::string& phone, const std::string& code, bool agreed) {
  if (!agreed) return kAgreeFirst;
  if (typedLength(phone) != 11) return "请检查手机号";
  if (code.empty()) return "输入验证码";
  return {};
}

// Stricter on the password than checkPasswordSignIn: one of length 5 is refused when registering
// but may be sent when signing in.
std::string checkQuickRegister(const std::string& name, const std::string& password, bool agreed) {
  if (!agreed) return kAgreeFirst;
  if (typedLength(name) < 6) return "用户名不少于6位";
  if (typedLength(password) < 6) return "密码不能少于6位";
  return {};
}

// Address first, then title. LoginWindow::showAgreement takes them the other way round, and as
// both are strings the compiler will not notice a mix-up.
std::pair<std::string, std::string> agreementFor(int tag, const RuntimeOptions& settings) {
  if (tag == kUserAgreementTag) return {apiUrl(apipath::kUserAgreementPage, settings), "用户协议"};
  return {apiUrl(apipath::kPrivacyPolicyPage, settings), "隐私协议"};
}

// ---- shared

void SignInPage::openTitleLevelPage(int tag) {
  auto [url, title] = agreementFor(tag, parts_.settings);
  if (onOpenAgreement) onOpenAgreement(url, title);
}

// Expects texts that have already passed the page's check. A form refused by isOK does not get
// here, so the player can correct it and tap again without waiting.
void SignInPage::submit(const std::string& first, const std::string& second) {
  const double now = timers->seconds();
  // A dropped tap leaves lastSubmitSeconds_ alone, so the wait runs from the last accepted tap and
  // quick tapping cannot stretch it.
  if (now - lastSubmitSeconds_ < kDoubleClickSeconds) return;
  // Set before the callback runs, so a submit made from inside onSignIn already counts as a
  // repeat.
  lastSubmitSeconds_ = now;
  if (onSignIn) onSignIn(first, second);
}

void SignInPage::addAgreement(const std::string& prefix, double y) {
  // The check box and the two links side by side across the 300-point
  // page, each wide enough for its whole title in the size 12 font.
  agreementCheckBox = addCheckBox(prefix + ".protocolBtn", {4, y, 130, 24}, "我已阅读并同意", false);
  agreementCheckBox->fontSize = 12;
  std::weak_ptr<SignInPage> weak = weakSelf<SignInPage>();
  struct Link {
    const char* name;
    const char* title;
    int tag;
    double x;
  };
  // Each link starts where its neighbour ends: 134 + 82 = 216 and 216 + 82 = 298, which leaves 2
  // points of the page's 300.
  for (Link link : {Link{".userAgreement", "《用户协议》", kUserAgreementTag, 134},
                    Link{".privacyAgreement", "《隐私协议》", kUserAgreementTag + 1, 216}}) {
    // The handler stays with the button after the loop has moved on, hence its own copy of the
    // tag. It holds the page weakly, so the page and its button do not keep each other alive.
    UiNode* node = addButton(prefix + link.name, {link.x, y, 82, 24}, link.title, [weak, tag = link.tag](UiNode&) {
      if (auto self = weak.lock()) self->openTitleLevelPage(tag);
    });
    node->background = UiColor::clear();
    node->textColor = UiColor::rgb(0x33, 0x77, 0xff);
    node->fontSize = 12;
  }
}

// ---- password

std::shared_ptr<PasswordSignInPage> PasswordSignInPage::make(PublisherParts& parts) {
  return makePanel<PasswordSignInPage>(parts);
}

PasswordSignInPage::PasswordSignInPage(PublisherParts& parts) : SignInPage(parts, "PasswordSignInPage", kPageFrame) {}

void PasswordSignInPage::build() {
  nameField = addTextField("pwd.nameF", {20, 20, 260, 40}, "请输入账号");
  // The last account signed in is offered again.
  nameField->text = parts_.session.userName();
  passwordField = addTextField("pwd.pwdF", {20, 75, 260, 40}, "请输入密码", true);
  nameField->returnMovesTo = passwordField->name;
  UiNode* forget =
      addButton("pwd.forgetBtn", {200, 120, 80, 24}, "忘记密码?", action(&PasswordSignInPage::openPasswordReset));
  forget->background = UiColor::clear();
  forget->textColor = UiColor::rgb(0x99, 0x99, 0x99);
  forget->fontSize = 12;
  addAgreement("pwd", 150);
  submitButton = addButton("pwd.loginBtn", {20, 200, 260, 44}, "登录", action(&PasswordSignInPage::logIn));
}

// One panel serves every opening. Its screen and timers are copied from the page when it is made,
// so a later change to the page's own does not reach it.
std::shared_ptr<PasswordResetPanel> PasswordSignInPage::passwordResetPanel() {
  if (!passwordResetPanel_) {
    passwordResetPanel_ = PasswordResetPanel::make(parts_);
    passwordResetPanel_->screen = screen;
    passwordResetPanel_->timers = timers;
    // Shown on the login panel itself: closing leaves the panel alone.
    passwordResetPanel_->isShowCover = false;
  }
  return passwordResetPanel_;
}

// Does nothing until loginView is set. The height is adjusted after the panel is added and takes
// the larger of the two, so a form taller than the login panel is not cut short.
void PasswordSignInPage::openPasswordReset() {
  if (!loginView) return;
  auto panel = passwordResetPanel();
  panel->addTo(*loginView);
  // It reaches down over the whole login panel: the companion-app strip
  // under the pages would otherwise show beneath its form.
  panel->root()->frame.height = std::max(panel->root()->frame.height, loginView->frame.height);
}

bool PasswordSignInPage::isOK() {
  return passes(checkPasswordSignIn(nameField->text, passwordField->text, agreementCheckBox->checked));
}

void PasswordSignInPage::logIn() {
  if (isOK()) submit(nameField->text, passwordField->text);
}

// ---- phone

std::shared_ptr<PhoneSignInPage> PhoneSignInPage::make(PublisherParts& parts) {
  return makePanel<PhoneSignInPage>(parts);
}

PhoneSignInPage::PhoneSignInPage(PublisherParts& parts) : SignInPage(parts, "PhoneSignInPage", kPageFrame) {}

void PhoneSignInPage::build() {
  phoneNumberField = addTextField("phone.phoneF", {20, 20, 260, 40}, "请输入手机号");
  codeField = addTextField("phone.codeF", {20, 75, 150, 40}, "请输入验证码");
  phoneNumberField->returnMovesTo = codeField->name;
  codeButton = addCodeButton(*root(), "phone.codeBtn", {180, 75, 100, 40}, action(&PhoneSignInPage::getCode));
  addAgreement("phone", 150);
  submitButton = addButton("phone.loginBtn", {20, 200, 260, 44}, "登录", action(&PhoneSignInPage::logIn));
}

// Tests the number alone, since neither the code nor the agreement is needed to ask for an SMS.
// The length rule is the one checkPhoneSignIn applies at login.
void PhoneSignInPage::getCode() {
  if (typedLength(phoneNumberField->text) != 11) {
    toast("请检查手机号");
    return;
  }
  requestSmsCode(parts_, *this, *codeButton, phoneNumberField->text, "", LoginApi::kCodePhoneLogin);
}

bool PhoneSignInPage::isOK() {
  return passes(checkPhoneSignIn(phoneNumberField->text, codeField->text, agreementCheckBox->checked));
}

void PhoneSignInPage::logIn() {
  if (isOK()) submit(phoneNumberField->text, codeField->text);
}

// ---- quick register

std::shared_ptr<QuickRegisterPage> QuickRegisterPage::make(PublisherParts& parts) {
  return makePanel<QuickRegisterPage>(parts);
}

QuickRegisterPage::QuickRegisterPage(PublisherParts& parts) : SignInPage(parts, "QuickRegisterPage", kPageFrame) {}

void QuickRegisterPage::build() {
  nameField = addTextField("random.nameF", {20, 20, 260, 40}, "请输入账号");
  passwordField = addTextField("random.pwdF", {20, 75, 210, 40}, "请设置密码", true);
  nameField->returnMovesTo = passwordField->name;
  showPasswordButton =
      addButton("random.eyeBtn", {240, 75, 40, 40}, "显示", action(&QuickRegisterPage::togglePasswordShown));
  addAgreement("random", 150);
  submitButton = addButton("random.loginBtn", {20, 200, 260, 44}, "注册并登录", action(&QuickRegisterPage::registerAndLogIn));
}

// The reply may come after the page has gone, hence the weak hold. Status 1 in "z" means "b" is
// put in the name field, over anything typed meanwhile; other replies and network errors change
// nothing, and the player can still type a name.
void QuickRegisterPage::requestProposedName() {
  std::weak_ptr<QuickRegisterPage> weak = weakSelf<QuickRegisterPage>();
  parts_.senders.scrambled.postScrambled(
      apipath::kQuickRegister, {{"z", parts_.session.appID()}},
      [weak](ReplyDocument reply) {
        auto self = weak.lock();
        if (!self || replyStatus(reply, "z") != 1) return;
        self->nameField->text = ReplyValue::fromJson(replyMember(reply.get(), "b")).str();
        self->update();
      },
      [](const UrlError&) {});
}

// eyeSelected means the password can be read, so secure is its opposite. The label offers the next
// action: "隐藏" while it is readable, "显示" while it is masked.
void QuickRegisterPage::togglePasswordShown() {
  eyeSelected = !eyeSelected;
  passwordField->secure = !eyeSelected;
  showPasswordButton->text = eyeSelected ? "隐藏" : "显示";
  update();
}

bool QuickRegisterPage::isOK() {
  return passes(checkQuickRegister(nameField->text, passwordField->text, agreementCheckBox->checked));
}

void QuickRegisterPage::registerAndLogIn() {
  if (isOK()) submit(nameField->text, passwordField->text);
}

// ---- companion app

std::shared_ptr<CompanionLoginButton> CompanionLoginButton::make(PublisherParts& parts) {
  return makePanel<CompanionLoginButton>(parts);
}

CompanionLoginButton::CompanionLoginButton(PublisherParts& parts)
    : SdkPanel("CompanionLoginButton", {0, 0, 300, 30}), parts_(parts) {}

void CompanionLoginButton::build() {
  root()->background = UiColor::clear();
  UiNode* button =
      addButton("quick.boxBtn", {80, 2, 140, 26}, "盒子快捷登录", action(&CompanionLoginButton::openCompanionLogin));
  button->fontSize = 13;
}

// For a game id of 12 the address is the scheme followed by "quickLogin&12".
std::string CompanionLoginButton::companionUrl() {
  return std::string(kCompanionAppScheme) + "quickLogin&" + parts_.session.gameID();
}

std::string CompanionLoginButton::companionPageUrl() {
  return companionAppPageUrl(parts_.settings) + "?ag=" + parts_.session.channelId();
}

// quickLogin.begin comes first because opening an address can take the player out of the game. If
// the app's address is not openable, or opening it fails, the companion app's page is opened
// instead, with the channel id in its "ag" parameter.
void CompanionLoginButton::openCompanionLogin() {
  parts_.quickLogin.begin();
  Screens& screens = parts_.screens;
  std::string app = companionUrl();
  if (screens.isOpenableUrl(app) && screens.openUrl(app)) return;
  screens.openUrl(companionPageUrl());
}

}  // namespace vorel::publisher

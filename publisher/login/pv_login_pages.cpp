/*
 * Builds the password, phone-code and quick-register pages of the login panel, and the strip that
 * signs in through the companion app. A page's login button runs isOK, which puts the field texts
 * and the agreement box through one of the free pvCheck functions; when no rule is broken, the two
 * texts go to loginBlock. The pages do not send the sign-in themselves: the requests they make are
 * for an SMS code and for a proposed account name. Link and reply callbacks hold the page weakly,
 * so they do nothing once it is gone.
 */
#include "publisher/login/pv_login_pages.h"

#include <algorithm>

#include "platform/ui/screen_host.h"
#include "publisher/core/pv_api_paths.h"
#include "publisher/core/pv_login_api.h"
#include "publisher/core/pv_quick_login_request.h"
#include "publisher/core/pv_senders.h"
#include "publisher/core/share_vale.h"

namespace vorel::publisher {

namespace {
// Shared by the three sign-in pages. Their login button sits at y 200 and is 44 high, so it ends
// at 244 and leaves 26 points below it.
constexpr UiRect kPageFrame{0, 0, 300, 270};
constexpr const char* kAgreeFirst = "请确认用户协议";
}  // namespace

// Returns the message for the first rule broken, or an empty string when the form may be sent. The
// agreement is looked at last: the name "abc" with nothing else filled in gives the message about
// the name. The password only has to be non-empty here; the minimum of 6 applies in
// pvCheckQuickRegister.
std::string pvCheckPasswordLogin(const std::string& name, const std::string& password, bool agreed) {
  if (pvTextLength(name) < 6) return "用户名不少于6位";
  if (password.empty()) return "请输入密码";
  if (!agreed) return kAgreeFirst;
  return {};
}

// The agreement is looked at first, so with the box unticked a short number is not reported yet.
// The number is judged by its length, 11, and not by its characters.
std::string pvCheckPhoneLogin(const std::string& phone, const std::string& code, bool agreed) {
  if (!agreed) return kAgreeFirst;
  if (pvTextLength(phone) != 11) return "请检查手机号";
  if (code.empty()) return "输入验证码";
  return {};
}

std::string pvCheckQuickRegister(const std::string& name, const std::string& password, bool agreed) {
  if (!agreed) return kAgreeFirst;
  if (pvTextLength(name) < 6) return "用户名不少于6位";
  if (pvTextLength(password) < 6) return "密码不能少于6位";
  return {};
}

// The pair is address first, title second, the order protocolBlock takes them in. Any tag other
// than kUserAgreementTag gives the privacy policy.
std::pair<std::string, std::string> pvAgreementFor(int tag) {
  if (tag == kUserAgreementTag) return {pvApiURL(pvpath::kAgreementXieyi), "用户协议"};
  return {pvApiURL(pvpath::kUserYinsi), "隐私协议"};
}

// ---- shared

void PVLoginPage::goToWebVc(int tag) {
  auto [url, title] = pvAgreementFor(tag);
  if (protocolBlock) protocolBlock(url, title);
}

void PVLoginPage::addAgreement(const std::string& prefix, double y) {
  // The check box and the two links side by side across the 300-point
  // page, each wide enough for its whole title in the size 12 font.
  protocolBtn = addCheckBox(prefix + ".protocolBtn", {4, y, 130, 24}, "我已阅读并同意", false);
  protocolBtn->fontSize = 12;
  std::weak_ptr<PVLoginPage> weak = weakSelf<PVLoginPage>();
  struct Link {
    const char* name;
    const char* title;
    int tag;
    double x;
  };
  // The row is laid edge to edge: the box ends at 4 + 130 = 134, the first link at 134 + 82 = 216,
  // the second at 298. Widening one means moving those to its right.
  for (Link link : {Link{".userAgreement", "《用户协议》", kUserAgreementTag, 134},
                    Link{".privacyAgreement", "《隐私协议》", kUserAgreementTag + 1, 216}}) {
    // The tag is copied because link lasts for one turn of the loop. A strong hold on the page
    // here would let its own button keep it alive.
    UiNode* node = addButton(prefix + link.name, {link.x, y, 82, 24}, link.title, [weak, tag = link.tag](UiNode&) {
      if (auto self = weak.lock()) self->goToWebVc(tag);
    });
    node->background = UiColor::clear();
    node->textColor = UiColor::rgb(0x33, 0x77, 0xff);
    node->fontSize = 12;
  }
}

// ---- password

std::shared_ptr<PVPwdLoginView> PVPwdLoginView::make() {
  return pvMakePanel<PVPwdLoginView>();
}

PVPwdLoginView::PVPwdLoginView() : PVLoginPage("PVPwdLoginView", kPageFrame) {}

void PVPwdLoginView::build() {
  nameF = addTextField("pwd.nameF", {20, 20, 260, 40}, "请输入账号");
  // The last account signed in is offered again.
  nameF->text = ShareVale::sharedInstance()->userName();
  pwdF = addTextField("pwd.pwdF", {20, 75, 260, 40}, "请输入密码", true);
  // The link goes by node name, so pwdF has to be made before this line.
  nameF->returnMovesTo = pwdF->name;
  UiNode* forget = addButton("pwd.forgetBtn", {200, 120, 80, 24}, "忘记密码?", action(&PVPwdLoginView::forgetPwd));
  forget->background = UiColor::clear();
  forget->textColor = UiColor::rgb(0x99, 0x99, 0x99);
  forget->fontSize = 12;
  addAgreement("pwd", 150);
  addButton("pwd.loginBtn", {20, 200, 260, 44}, "登录", action(&PVPwdLoginView::loginBtnClick));
}

// Made at the first call and kept, so a later call returns the same panel. It takes the page's
// screen and timers at that moment, so both must be set on the page by then.
std::shared_ptr<PVSuForgetView> PVPwdLoginView::forgetView() {
  if (!forgetView_) {
    forgetView_ = PVSuForgetView::make();
    forgetView_->screen = screen;
    forgetView_->timers = timers;
    // Shown on the login panel itself: closing leaves the panel alone.
    forgetView_->isShowCover = false;
  }
  return forgetView_;
}

// Without a loginView the tap does nothing. The height is raised but not cut: a panel of 270 over
// a login view of 330 becomes 330, while a taller one keeps its own.
void PVPwdLoginView::forgetPwd() {
  if (!loginView) return;
  auto panel = forgetView();
  panel->addTo(*loginView);
  // It reaches down over the whole login panel: the companion-app strip
  // under the pages would otherwise show beneath its form.
  panel->root()->frame.height = std::max(panel->root()->frame.height, loginView->frame.height);
}

bool PVPwdLoginView::isOK() {
  return passes(pvCheckPasswordLogin(nameF->text, pwdF->text, protocolBtn->checked));
}

void PVPwdLoginView::loginBtnClick() {
  if (isOK() && loginBlock) loginBlock(nameF->text, pwdF->text);
}

// ---- phone

std::shared_ptr<PVPhoneLoginView> PVPhoneLoginView::make() {
  return pvMakePanel<PVPhoneLoginView>();
}

PVPhoneLoginView::PVPhoneLoginView() : PVLoginPage("PVPhoneLoginView", kPageFrame) {}

void PVPhoneLoginView::build() {
  phoneF = addTextField("phone.phoneF", {20, 20, 260, 40}, "请输入手机号");
  codeF = addTextField("phone.codeF", {20, 75, 150, 40}, "请输入验证码");
  phoneF->returnMovesTo = codeF->name;
  codeBtn = pvAddCodeButton(*root(), "phone.codeBtn", {180, 75, 100, 40}, action(&PVPhoneLoginView::getCode));
  addAgreement("phone", 150);
  addButton("phone.loginBtn", {20, 200, 260, 44}, "登录", action(&PVPhoneLoginView::loginBtnClick));
}

// A code can be asked for with the agreement still unticked; the box is checked when the player
// logs in.
void PVPhoneLoginView::getCode() {
  if (pvTextLength(phoneF->text) != 11) {
    toast("请检查手机号");
    return;
  }
  pvRequestSmsCode(*this, *codeBtn, phoneF->text, "", PVLoginAPI::kCodePhoneLogin);
}

bool PVPhoneLoginView::isOK() {
  return passes(pvCheckPhoneLogin(phoneF->text, codeF->text, protocolBtn->checked));
}

void PVPhoneLoginView::loginBtnClick() {
  if (isOK() && loginBlock) loginBlock(phoneF->text, codeF->text);
}

// ---- quick register

std::shared_ptr<PVRandomLoginView> PVRandomLoginView::make() {
  return pvMakePanel<PVRandomLoginView>();
}

PVRandomLoginView::PVRandomLoginView() : PVLoginPage("PVRandomLoginView", kPageFrame) {}

void PVRandomLoginView::build() {
  nameF = addTextField("random.nameF", {20, 20, 260, 40}, "请输入账号");
  pwdF = addTextField("random.pwdF", {20, 75, 210, 40}, "请设置密码", true);
  nameF->returnMovesTo = pwdF->name;
  eyeBtn = addButton("random.eyeBtn", {240, 75, 40, 40}, "显示", action(&PVRandomLoginView::showOrHidePwd));
  addAgreement("random", 150);
  addButton("random.loginBtn", {20, 200, 260, 44}, "注册并登录", action(&PVRandomLoginView::doLoginBtnClick));
}

// A reply counts when its "z" is 1, and its "b" then replaces whatever the name field holds. On
// any other status or a network error the field stays as it is and the player is told nothing.
void PVRandomLoginView::requestProposedName() {
  std::weak_ptr<PVRandomLoginView> weak = weakSelf<PVRandomLoginView>();
  NetWorkManager::sharedInstance().PostCouponURL(
      pvpath::kLoginOneRegister, {{"z", ShareVale::sharedInstance()->appID()}},
      [weak](PVReply reply) {
        auto self = weak.lock();
        if (!self || pvStatus(reply, "z") != 1) return;
        self->nameF->text = PVField::fromJson(pvMember(reply.get(), "b")).str();
        self->update();
      },
      [](const UrlError&) {});
}

// The button names what the next tap will do, so it reads "隐藏" while the password can be seen.
void PVRandomLoginView::showOrHidePwd() {
  eyeSelected = !eyeSelected;
  pwdF->secure = !eyeSelected;
  eyeBtn->text = eyeSelected ? "隐藏" : "显示";
  update();
}

bool PVRandomLoginView::isOK() {
  return passes(pvCheckQuickRegister(nameF->text, pwdF->text, protocolBtn->checked));
}

void PVRandomLoginView::doLoginBtnClick() {
  if (isOK() && loginBlock) loginBlock(nameF->text, pwdF->text);
}

// ---- companion app

std::shared_ptr<PVQuickLoginView> PVQuickLoginView::make() {
  return pvMakePanel<PVQuickLoginView>();
}

PVQuickLoginView::PVQuickLoginView() : PVPanel("PVQuickLoginView", {0, 0, 300, 30}) {}

void PVQuickLoginView::build() {
  root()->background = UiColor::clear();
  UiNode* button = addButton("quick.boxBtn", {80, 2, 140, 26}, "盒子快捷登录", action(&PVQuickLoginView::doBtnClick));
  button->fontSize = 13;
}

std::string PVQuickLoginView::companionUrl() {
  return std::string(PVBoxScheme) + "quickLogin&" + ShareVale::sharedInstance()->gameID();
}

std::string PVQuickLoginView::companionPageUrl() {
  return PVBoxDownloadURL() + "?ag=" + ShareVale::sharedInstance()->chanelid();
}

// The request is begun before anything is opened, so it is under way whichever address is used.
// The download page opens both when the app's address cannot be opened and when opening it fails.
void PVQuickLoginView::doBtnClick() {
  PVQuickLoginRequest::begin();
  Screens& screens = Screens::shared();
  std::string app = companionUrl();
  if (screens.isOpenableUrl(app) && screens.openUrl(app)) return;
  screens.openUrl(companionPageUrl());
}

}  // namespace vorel::publisher

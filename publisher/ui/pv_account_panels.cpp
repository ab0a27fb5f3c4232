/*
 * Builds three small account forms: bind a phone, unbind it, and set a new password by SMS code.
 * In each, the code button goes to pvRequestSmsCode, while commit runs isOK first, so a failed
 * check toasts and nothing is sent. sendPanelRequest then posts the fields and hands the reply
 * back only while the panel lives. Acceptance ends in doClose, which empties the fields before
 * closePanel takes the form away; a refusal only toasts, leaving the form and its input for
 * another try.
 */
#include "publisher/ui/pv_account_panels.h"

#include "publisher/core/pv_api_paths.h"
#include "publisher/core/pv_login_api.h"
#include "publisher/core/pv_senders.h"
#include "publisher/core/share_vale.h"

namespace vorel::publisher {

namespace {

constexpr UiRect kPanelFrame{0, 0, 300, 310};

// A panel request: status "a" 1 is accepted, "b" is the server's message.
void sendPanelRequest(const std::shared_ptr<PVPanel>& panel, const char* path, PVParameters parameters,
                      std::function<void(PVPanel&, bool accepted, const std::string& message)> done) {
  std::weak_ptr<PVPanel> weak = panel;
  NetWorkManager::sharedInstance().PostCouponURL(
      path, parameters,
      [weak, done](PVReply reply) {
        // self owns the panel for the whole call, so done may close it, or make its host drop it,
        // without the panel being destroyed midway.
        auto self = weak.lock();
        if (!self) return;
        done(*self, pvStatus(reply, "a") == 1, PVField::fromJson(pvMember(reply.get(), "b")).str());
      },
      [weak](const UrlError&) {
        // A failed request ends here: done is not called, so the form stays open as it was.
        if (auto self = weak.lock()) self->toast(kServerError);
      });
}

}  // namespace

// Returns the first fault in the order of the form's fields, or an empty string when there is
// none. The code is checked only for being there; whether it is right is the server's answer.
std::string pvCheckBind(const std::string& phone, const std::string& code) {
  if (pvTextLength(phone) != 11) return "请输入正确的手机号";
  if (code.empty()) return "请输入验证码";
  return {};
}

std::string pvCheckUnbind(const std::string& code) { return code.empty() ? "请输入验证码" : std::string(); }

// One fault at a time: with a good phone, a five-character password and no code, only the password
// is reported. Six characters are enough.
std::string pvCheckReset(const std::string& phone, const std::string& password, const std::string& code) {
  if (pvTextLength(phone) != 11) return "请输入正确的手机号";
  if (pvTextLength(password) < 6) return "密码不少于6位";
  if (code.empty()) return "请输入验证码";
  return {};
}

// Keeps the first three bytes and whatever follows the seventh: "12345678901" gives "123****8901".
// A text of seven bytes or fewer has no tail, so "12345" gives "123****".
std::string pvMaskedPhone(const std::string& phone) {
  // By bytes: a phone text that passed the check is 11 characters, and a
  // shorter one keeps what it has instead of reading past its end.
  std::string head = phone.substr(0, std::min<size_t>(3, phone.size()));
  std::string tail = phone.size() > 7 ? phone.substr(7) : std::string();
  return head + "****" + tail;
}

// onClosed comes last, so the host is told once the cover is hidden and the panel is already out
// of its parent.
void PVCoveredPanel::closePanel() {
  if (isShowCover && cover) cover->hidden = true;
  removeFromSuperview();
  if (onClosed) onClosed();
}

// ---- bind

std::shared_ptr<PVSuBangView> PVSuBangView::make() {
  return pvMakePanel<PVSuBangView>();
}

PVSuBangView::PVSuBangView() : PVCoveredPanel("PVSuBangView", kPanelFrame) { isShowCover = true; }

void PVSuBangView::build() {
  addLabel("bang.title", {0, 10, 300, 30}, "绑定手机", 18)->textAlign = UiNode::Align::Center;
  numF = addTextField("bang.numF", {20, 60, 260, 40}, "请输入手机号");
  codeF = addTextField("bang.codeF", {20, 115, 150, 40}, "请输入验证码");
  // returnMovesTo takes the target's name, so codeF has to be made before this line.
  numF->returnMovesTo = codeF->name;
  codeBtn = pvAddCodeButton(*root(), "bang.codeBtn", {180, 115, 100, 40}, action(&PVSuBangView::doSendCode));
  addButton("bang.commitBtn", {20, 180, 260, 44}, "确认绑定", action(&PVSuBangView::doCommit));
  addButton("bang.closeBtn", {260, 5, 35, 30}, "×", action(&PVSuBangView::doClose));
}

void PVSuBangView::doSendCode() {
  pvRequestSmsCode(*this, *codeBtn, numF->text, "", PVLoginAPI::kCodeBindPhone);
}

bool PVSuBangView::isOK() {
  return passes(pvCheckBind(numF->text, codeF->text));
}

void PVSuBangView::doCommit() {
  if (!isOK()) return;
  auto share = ShareVale::sharedInstance();
  // Copied now because the reply comes later: the field may have been edited or emptied by then,
  // and backBlock must get the number that was sent.
  std::string phone = numF->text;
  sendPanelRequest(shared_from_this(), pvpath::kSdkhomeBdtel,
                   {{"username", share->userName()},
                    {"tel", phone},
                    {"newcode", codeF->text},
                    {"cpsId", share->chanelid()},
                    {"appid", share->appID()}},
                   [phone](PVPanel& panel, bool accepted, const std::string& message) {
                     // The cast holds because the panel handed to sendPanelRequest is this one; a
                     // callback reused for another panel type would break it.
                     auto& self = static_cast<PVSuBangView&>(panel);
                     if (!accepted) {
                       self.toast(message);
                       return;
                     }
                     // Runs before doClose, so the host has the masked number by the time onClosed
                     // tells it that the panel went.
                     if (self.backBlock) self.backBlock(pvMaskedPhone(phone));
                     self.doClose();
                   });
}

// Both the close button and a successful bind end here. The fields are emptied so that the same
// panel starts blank if it is shown again.
void PVSuBangView::doClose() {
  numF->text.clear();
  codeF->text.clear();
  closePanel();
}

// ---- unbind

std::shared_ptr<PVSuJieView> PVSuJieView::make() {
  return pvMakePanel<PVSuJieView>();
}

PVSuJieView::PVSuJieView() : PVCoveredPanel("PVSuJieView", kPanelFrame) { isShowCover = true; }

void PVSuJieView::build() {
  addLabel("jie.title", {0, 10, 300, 30}, "解绑手机", 18)->textAlign = UiNode::Align::Center;
  codeF = addTextField("jie.codeF", {20, 70, 150, 40}, "请输入验证码");
  codeBtn = pvAddCodeButton(*root(), "jie.codeBtn", {180, 70, 100, 40}, action(&PVSuJieView::doGetCode));
  addButton("jie.commitBtn", {20, 140, 260, 44}, "确认解绑", action(&PVSuJieView::doCommit));
  addButton("jie.closeBtn", {260, 5, 35, 30}, "×", action(&PVSuJieView::doClose));
}

void PVSuJieView::doGetCode() {
  // This form has no phone field, so the code is asked for by the stored user name with the phone
  // left empty; bind and reset do the reverse.
  pvRequestSmsCode(*this, *codeBtn, "", ShareVale::sharedInstance()->userName(), PVLoginAPI::kCodeUnbindPhone);
}

bool PVSuJieView::isOK() {
  return passes(pvCheckUnbind(codeF->text));
}

// Follows the bind commit, but the account is named by its user name alone, and backBlock is
// called without a number.
void PVSuJieView::doCommit() {
  if (!isOK()) return;
  auto share = ShareVale::sharedInstance();
  sendPanelRequest(shared_from_this(), pvpath::kSdkhomeJiebang,
                   {{"code", codeF->text},
                    {"username", share->userName()},
                    {"cpsId", share->chanelid()},
                    {"appid", share->appID()}},
                   [](PVPanel& panel, bool accepted, const std::string& message) {
                     auto& self = static_cast<PVSuJieView&>(panel);
                     if (!accepted) {
                       self.toast(message);
                       return;
                     }
                     if (self.backBlock) self.backBlock();
                     self.doClose();
                   });
}

void PVSuJieView::doClose() {
  codeF->text.clear();
  closePanel();
}

// ---- reset password

std::shared_ptr<PVSuForgetView> PVSuForgetView::make() {
  return pvMakePanel<PVSuForgetView>();
}

PVSuForgetView::PVSuForgetView() : PVCoveredPanel("PVSuForgetView", kPanelFrame) {}

void PVSuForgetView::build() {
  addLabel("forget.title", {0, 10, 300, 30}, "找回密码", 18)->textAlign = UiNode::Align::Center;
  numF = addTextField("forget.numF", {20, 55, 260, 40}, "请输入手机号");
  pwdF = addTextField("forget.pwdF", {20, 105, 210, 40}, "请输入新密码", true);
  eyeBtn = addButton("forget.eyeBtn", {240, 105, 40, 40}, "显示", action(&PVSuForgetView::showPwdOrHide));
  codeF = addTextField("forget.codeF", {20, 155, 150, 40}, "请输入验证码");
  numF->returnMovesTo = pwdF->name;
  pwdF->returnMovesTo = codeF->name;
  codeBtn = pvAddCodeButton(*root(), "forget.codeBtn", {180, 155, 100, 40}, action(&PVSuForgetView::doSendCode));
  addButton("forget.commitBtn", {20, 220, 260, 44}, "确认修改", action(&PVSuForgetView::doCommit));
  addButton("forget.closeBtn", {260, 5, 35, 30}, "×", action(&PVSuForgetView::doClose));
}

void PVSuForgetView::doSendCode() {
  pvRequestSmsCode(*this, *codeBtn, numF->text, "", PVLoginAPI::kCodeResetPassword);
}

bool PVSuForgetView::isOK() {
  return passes(pvCheckReset(numF->text, pwdF->text, codeF->text));
}

void PVSuForgetView::doCommit() {
  if (!isOK()) return;
  sendPanelRequest(shared_from_this(), pvpath::kSdkhomeForgetpassword,
                   {{"phone", numF->text}, {"yzm", codeF->text}, {"password", pwdF->text}},
                   [](PVPanel& panel, bool accepted, const std::string& message) {
                     // Shown for both outcomes, since here the message is also the confirmation;
                     // the other two panels toast only a refusal.
                     panel.toast(message);
                     if (!accepted) return;
                     // The server's message shows a moment before the panel goes.
                     std::weak_ptr<PVPanel> weak = panel.shared_from_this();
                     // The delay starts only on acceptance. The timer holds the panel weakly, so a
                     // panel destroyed during the wait is not closed a second time.
                     pvRunAfter(*panel.timers, kCloseDelay, [weak] {
                       if (auto self = weak.lock()) static_cast<PVSuForgetView&>(*self).doClose();
                     });
                   });
}

void PVSuForgetView::doClose() {
  numF->text.clear();
  pwdF->text.clear();
  codeF->text.clear();
  closePanel();
}

// The button names what the next tap does: while the password is readable (eyeSelected true,
// secure false) it says "隐藏", otherwise "显示". build() starts the field secure with "显示", so label
// and field must change together here.
void PVSuForgetView::showPwdOrHide() {
  eyeSelected = !eyeSelected;
  pwdF->secure = !eyeSelected;
  eyeBtn->text = eyeSelected ? "隐藏" : "显示";
  update();
}

}  // namespace vorel::publisher

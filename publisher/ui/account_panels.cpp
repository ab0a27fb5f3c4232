/*
 * Builds three phone and password panels and carries their input to the server. A commit tap runs
 * a plain check function through passes(), and only clean input reaches sendPanelRequest. Its
 * reply comes back to a callback that either toasts the refusal or finishes the panel. Finishing
 * and the × button share doClose, which empties the fields and ends in CoveredPanel::closePanel.
 * The field pointers are set in build(), so the other methods need it to have run first.
 */
#include "publisher/ui/account_panels.h"

#include "publisher/core/api_paths.h"
#include "publisher/core/login_api.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/core/session_store.h"

namespace vorel::publisher {

namespace {

// Shared by the three panels; full-width rows run from x 20 to 280, leaving 20 points on either
// side of the 300.
constexpr UiRect kPanelFrame{0, 0, 300, 310};

// A panel request: status "a" 1 is accepted, "b" is the server's message.
void sendPanelRequest(PublisherParts& parts, const std::shared_ptr<SdkPanel>& panel, const char* path,
                      RequestParameters parameters,
                      std::function<void(SdkPanel&, bool accepted, const std::string& message)> done) {
  // The request does not keep the panel alive; a reply that arrives after the panel is gone is
  // dropped.
  std::weak_ptr<SdkPanel> weak = panel;
  parts.senders.scrambled.postScrambled(
      path, parameters,
      [weak, done](ReplyDocument reply) {
        // The locked pointer holds the panel until done returns, even if a handler called from it
        // lets go of the last other reference.
        auto self = weak.lock();
        if (!self) return;
        // Any status but 1 counts as a refusal, and done gets the message in both cases.
        done(*self, replyStatus(reply, "a") == 1, ReplyValue::fromJson(replyMember(reply.get(), "b")).str());
      },
      [weak](const UrlError&) {
        // done does not run here, so the panel stays open and the user can commit again.
        if (auto self = weak.lock()) self->toast(kServerError);
      });
}

}  // namespace

// The phone is judged before the code: ten characters with an empty code give the phone message,
// not the code one.
std::string checkBindPhone(const std::string& phone, const std::string& code) {
  if (typedLength(phone) != 11) return "请输入正确的手机号";
  if (code.empty()) return "请输入验证码";
  return {};
}

std::string checkUnbindPhone(const std::string& code) { return code.empty() ? "请输入验证码" : std::string(); }

// Lengths are in characters, not bytes: "密码123" takes 9 bytes but counts as 5, so it is refused as
// too short.
std::string checkPasswordReset(const std::string& phone, const std::string& password, const std::string& code) {
  if (typedLength(phone) != 11) return "请输入正确的手机号";
  if (typedLength(password) < 6) return "密码不少于6位";
  if (code.empty()) return "请输入验证码";
  return {};
}

std::string maskedPhone(const std::string& phone) {
  // By bytes: a phone text that passed the check is 11 characters, and a
  // shorter one keeps what it has instead of reading past its end.
  std::string head = phone.substr(0, std::min<size_t>(3, phone.size()));
  // substr throws when its start lies past the end, so short texts skip it: "12345" becomes
  // "123****", while "12345678" becomes "123****8".
  std::string tail = phone.size() > 7 ? phone.substr(7) : std::string();
  return head + "****" + tail;
}

// The cover is hidden first because removeFromSuperview updates the screen, which then shows both
// changes together. onClosed comes last, so its listener finds the panel already hidden.
void CoveredPanel::closePanel() {
  if (isShowCover && cover) cover->hidden = true;
  removeFromSuperview();
  if (onClosed) onClosed();
}

// ---- bind

std::shared_ptr<BindPhonePanel> BindPhonePanel::make(PublisherParts& parts) {
  return makePanel<BindPhonePanel>(parts);
}

BindPhonePanel::BindPhonePanel(PublisherParts& parts) : CoveredPanel(parts, "BindPhonePanel", kPanelFrame) {
  // Has no effect until a host also sets cover, which starts as null; closePanel tests both.
  isShowCover = true;
}

void BindPhonePanel::build() {
  addLabel("bang.title", {0, 10, 300, 30}, "绑定手机", 18)->textAlign = UiNode::Align::Center;
  phoneNumberField = addTextField("bang.numF", {20, 60, 260, 40}, "请输入手机号");
  codeField = addTextField("bang.codeF", {20, 115, 150, 40}, "请输入验证码");
  // Return finds the next field by node name, so this must follow the creation of codeField.
  phoneNumberField->returnMovesTo = codeField->name;
  codeButton = addCodeButton(*root(), "bang.codeBtn", {180, 115, 100, 40}, action(&BindPhonePanel::doSendCode));
  addButton("bang.commitBtn", {20, 180, 260, 44}, "确认绑定", action(&BindPhonePanel::doCommit));
  addButton("bang.closeBtn", {260, 5, 35, 30}, "×", action(&BindPhonePanel::doClose));
}

void BindPhonePanel::doSendCode() {
  // The bind code is requested by the typed number with an empty account name; unbinding does the
  // reverse.
  requestSmsCode(parts_, *this, *codeButton, phoneNumberField->text, "", LoginApi::kCodeBindPhone);
}

bool BindPhonePanel::isOK() {
  // Also shows the fault as a toast, so calling this is not a silent test.
  return passes(checkBindPhone(phoneNumberField->text, codeField->text));
}

void BindPhonePanel::doCommit() {
  if (!isOK()) return;
  SessionStore& session = parts_.session;
  // Copied at commit time: the field can be edited or cleared while the request is out, and
  // onFinished must report the number that was sent.
  std::string phone = phoneNumberField->text;
  sendPanelRequest(parts_, shared_from_this(), apipath::kBindPhone,
                   {{"username", session.userName()},
                    {"tel", phone},
                    {"newcode", codeField->text},
                    {"cpsId", session.channelId()},
                    {"appid", session.appID()}},
                   [phone](SdkPanel& panel, bool accepted, const std::string& message) {
                     // The cast holds because sendPanelRequest hands back the very panel that was
                     // passed to it above.
                     auto& self = static_cast<BindPhonePanel&>(panel);
                     if (!accepted) {
                       self.toast(message);
                       return;
                     }
                     // Runs before doClose, so the listener has the result before onClosed tells
                     // of the closing.
                     if (self.onFinished) self.onFinished(maskedPhone(phone));
                     self.doClose();
                   });
}

// Closing only hides the panel, so the fields are emptied here; otherwise the same panel shown
// again would still hold the old number and code.
void BindPhonePanel::doClose() {
  phoneNumberField->text.clear();
  codeField->text.clear();
  closePanel();
}

// ---- unbind

std::shared_ptr<UnbindPhonePanel> UnbindPhonePanel::make(PublisherParts& parts) {
  return makePanel<UnbindPhonePanel>(parts);
}

UnbindPhonePanel::UnbindPhonePanel(PublisherParts& parts) : CoveredPanel(parts, "UnbindPhonePanel", kPanelFrame) {
  isShowCover = true;
}

void UnbindPhonePanel::build() {
  addLabel("jie.title", {0, 10, 300, 30}, "解绑手机", 18)->textAlign = UiNode::Align::Center;
  codeField = addTextField("jie.codeF", {20, 70, 150, 40}, "请输入验证码");
  codeButton = addCodeButton(*root(), "jie.codeBtn", {180, 70, 100, 40}, action(&UnbindPhonePanel::doGetCode));
  addButton("jie.commitBtn", {20, 140, 260, 44}, "确认解绑", action(&UnbindPhonePanel::doCommit));
  addButton("jie.closeBtn", {260, 5, 35, 30}, "×", action(&UnbindPhonePanel::doClose));
}

void UnbindPhonePanel::doGetCode() {
  // No phone is typed in this panel; the session's user name goes in its place.
  requestSmsCode(parts_, *this, *codeButton, "", parts_.session.userName(),
                 LoginApi::kCodeUnbindPhone);
}

bool UnbindPhonePanel::isOK() {
  return passes(checkUnbindPhone(codeField->text));
}

void UnbindPhonePanel::doCommit() {
  if (!isOK()) return;
  SessionStore& session = parts_.session;
  // The code travels as "code" here, as "newcode" when binding and as "yzm" when resetting; the
  // keys are not interchangeable between the calls.
  sendPanelRequest(parts_, shared_from_this(), apipath::kUnbindPhone,
                   {{"code", codeField->text},
                    {"username", session.userName()},
                    {"cpsId", session.channelId()},
                    {"appid", session.appID()}},
                   [](SdkPanel& panel, bool accepted, const std::string& message) {
                     auto& self = static_cast<UnbindPhonePanel&>(panel);
                     if (!accepted) {
                       self.toast(message);
                       return;
                     }
                     // As with binding, the result is told first and the closing after it.
                     if (self.onFinished) self.onFinished();
                     self.doClose();
                   });
}

void UnbindPhonePanel::doClose() {
  codeField->text.clear();
  closePanel();
}

// ---- reset password

std::shared_ptr<PasswordResetPanel> PasswordResetPanel::make(PublisherParts& parts) {
  return makePanel<PasswordResetPanel>(parts);
}

// Leaves isShowCover false, so closePanel touches no cover for this panel.
PasswordResetPanel::PasswordResetPanel(PublisherParts& parts)
    : CoveredPanel(parts, "PasswordResetPanel", kPanelFrame) {}

void PasswordResetPanel::build() {
  addLabel("forget.title", {0, 10, 300, 30}, "找回密码", 18)->textAlign = UiNode::Align::Center;
  phoneNumberField = addTextField("forget.numF", {20, 55, 260, 40}, "请输入手机号");
  passwordField = addTextField("forget.pwdF", {20, 105, 210, 40}, "请输入新密码", true);
  showPasswordButton =
      addButton("forget.eyeBtn", {240, 105, 40, 40}, "显示", action(&PasswordResetPanel::togglePasswordShown));
  codeField = addTextField("forget.codeF", {20, 155, 150, 40}, "请输入验证码");
  phoneNumberField->returnMovesTo = passwordField->name;
  // Return leads from phone to password to code; the code field names no successor, so Return
  // there just ends the typing.
  passwordField->returnMovesTo = codeField->name;
  codeButton = addCodeButton(*root(), "forget.codeBtn", {180, 155, 100, 40}, action(&PasswordResetPanel::doSendCode));
  addButton("forget.commitBtn", {20, 220, 260, 44}, "确认修改", action(&PasswordResetPanel::doCommit));
  addButton("forget.closeBtn", {260, 5, 35, 30}, "×", action(&PasswordResetPanel::doClose));
}

void PasswordResetPanel::doSendCode() {
  requestSmsCode(parts_, *this, *codeButton, phoneNumberField->text, "", LoginApi::kCodeResetPassword);
}

bool PasswordResetPanel::isOK() {
  return passes(checkPasswordReset(phoneNumberField->text, passwordField->text, codeField->text));
}

void PasswordResetPanel::doCommit() {
  if (!isOK()) return;
  // Unlike binding and unbinding, nothing from the session is sent; the typed number, code and new
  // password are the whole request.
  sendPanelRequest(parts_, shared_from_this(), apipath::kResetPassword,
                   {{"phone", phoneNumberField->text}, {"yzm", codeField->text}, {"password", passwordField->text}},
                   [](SdkPanel& panel, bool accepted, const std::string& message) {
                     // Shown for acceptance and refusal alike; only acceptance goes on to close
                     // the panel.
                     panel.toast(message);
                     if (!accepted) return;
                     // The server's message shows a moment before the panel goes.
                     std::weak_ptr<SdkPanel> weak = panel.shared_from_this();
                     // The fields keep their text for these 500 ms, as doClose is what empties
                     // them. The timer holds the panel weakly and does nothing if it is gone by
                     // then.
                     runAfter(*panel.timers, kCloseDelay, [weak] {
                       if (auto self = weak.lock()) static_cast<PasswordResetPanel&>(*self).doClose();
                     });
                   });
}

void PasswordResetPanel::doClose() {
  phoneNumberField->text.clear();
  passwordField->text.clear();
  codeField->text.clear();
  closePanel();
}

// The button names what the next tap does: the first tap sets eyeSelected, makes the password
// readable and changes the title to "隐藏".
void PasswordResetPanel::togglePasswordShown() {
  eyeSelected = !eyeSelected;
  passwordField->secure = !eyeSelected;
  showPasswordButton->text = eyeSelected ? "隐藏" : "显示";
  update();
}

}  // namespace vorel::publisher

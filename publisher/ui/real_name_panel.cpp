/*
 * Collects a name and an ID number, submits them and passes the outcome to the session and the
 * host. setLoginData decides whether the form may be closed, and needs the nodes that build()
 * makes. A successful submit and an uncovered close both call onDone before closePanel, which is
 * how the host learns that it can go on.
 */
#include "publisher/ui/real_name_panel.h"

#include "platform/ui/screen_host.h"
#include "publisher/core/login_api.h"
#include "publisher/core/session_store.h"

namespace vorel::publisher {

// Checks only that both are given; judging the ID number itself is left to the server.
std::string checkRealName(const std::string& name, const std::string& idNumber) {
  if (name.empty()) return "请输入姓名";
  if (idNumber.empty()) return "请输入身份证号";
  return {};
}

std::shared_ptr<RealNamePanel> RealNamePanel::make(PublisherParts& parts) {
  return makePanel<RealNamePanel>(parts);
}

RealNamePanel::RealNamePanel(PublisherParts& parts) : CoveredPanel(parts, "RealNamePanel", {0, 0, 300, 310}) {}

void RealNamePanel::build() {
  addLabel("realName.title", {0, 10, 300, 30}, "实名认证", 18)->textAlign = UiNode::Align::Center;
  UiNode* note = addLabel("realName.note", {20, 42, 260, 36}, "根据国家规定，游戏用户需进行实名认证", 12);
  note->maxLines = 0;
  nameField = addTextField("realName.nameF", {20, 85, 260, 40}, "请输入姓名");
  codeField = addTextField("realName.codeF", {20, 135, 260, 40}, "请输入身份证号");
  nameField->returnMovesTo = codeField->name;
  addButton("realName.detailBtn", {20, 180, 120, 24}, "防沉迷系统详情", action(&RealNamePanel::showDetail))->background =
      UiColor::clear();
  addButton("realName.receiveBtn", {160, 180, 120, 24}, "实名奖励领取", action(&RealNamePanel::doReceive))->background =
      UiColor::clear();
  for (const char* link : {"realName.detailBtn", "realName.receiveBtn"}) {
    UiNode* node = find(link);
    node->textColor = UiColor::rgb(0x33, 0x77, 0xff);
    node->fontSize = 12;
  }
  // The two buttons fill the 300-wide panel evenly: 15 + 127.5 + 15 + 127.5 + 15, which puts the
  // commit button at 157.5.
  closeButton = addButton("realName.closeBtn", {15, 240, 127.5, 44}, "关闭", action(&RealNamePanel::doClose));
  closeButton->background = UiColor::white();
  closeButton->textColor = UiColor::rgb(0x99, 0x99, 0x99);
  closeButton->borderColor = UiColor::rgb(0x99, 0x99, 0x99);
  closeButton->borderWidth = 1;
  commitButton =
      addButton("realName.commitBtn", {commitButtonX, 240, 127.5, 44}, "提交", action(&RealNamePanel::doCommit));
}

void RealNamePanel::setLoginData(const LoginResult& data) {
  loginData_ = data;
  hasLoginData_ = true;
  closeButton->hidden = data.realNameRequired;
  commitButtonX = data.realNameRequired ? 15 : 157.5;
  // Alone, the commit button takes the width both buttons share.
  commitButton->frame.x = commitButtonX;
  // 270 runs from 15 to 285, the right edge the button also has at 157.5 with width 127.5.
  commitButton->frame.width = data.realNameRequired ? 270 : 127.5;
  update();
}

bool RealNamePanel::isOK() {
  return passes(checkRealName(nameField->text, codeField->text));
}

void RealNamePanel::doCommit() {
  if (!isOK()) return;
  std::weak_ptr<RealNamePanel> weak = weakSelf<RealNamePanel>();
  LoginApi::submitRealName(
      parts_,
      nameField->text, codeField->text,
      [weak](const RealNameResult& result) {
        auto self = weak.lock();
        if (!self) return;
        // The session and the kept login data are updated before onDone, so a host that reads them
        // there sees the new status.
        self->parts_.session.setRealNameStatus(storedValue(result.realNameStatus));
        if (self->hasLoginData_) {
          self->loginData_.realNameRequired = result.realNameRequired;
          self->loginData_.timeLimit = result.timeLimit;
          self->loginData_.realNameStatus = result.realNameStatus;
        }
        if (self->onDone) self->onDone();
        self->nameField->text.clear();
        self->codeField->text.clear();
        // Closes directly instead of through doClose, which would call onDone a second time on a
        // panel without a cover.
        self->closePanel();
      },
      [weak](const ReplyValue& message) {
        if (auto self = weak.lock()) self->toast(message.str());
      });
}

void RealNamePanel::doClose() {
  nameField->text.clear();
  codeField->text.clear();
  // Without a cover, closing also counts as done, so the host's flow continues; with one, the
  // panel just goes away.
  if (!isShowCover && onDone) onDone();
  closePanel();
}

void RealNamePanel::showDetail() {
  if (goToDetail) goToDetail();
}

void RealNamePanel::doReceive() {
  std::string box = parts_.session.gameBoxUrl;
  if (!box.empty()) parts_.screens.openUrl(box);
}

std::shared_ptr<CentreRealNamePanel> CentreRealNamePanel::make(PublisherParts& parts) {
  return makePanel<CentreRealNamePanel>(parts);
}

void CentreRealNamePanel::setLoginData(const LoginResult& data) {
  RealNamePanel::setLoginData(data);
  // Must follow the base call, which sets this flag from realNameRequired and would show the
  // button again when the check is optional.
  closeButton->hidden = true;
}

}  // namespace vorel::publisher

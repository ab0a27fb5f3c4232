/*
 * Builds the notice panel and fills in its text; the close button only calls onNoticeHidden, so
 * the panel stays up until that callback takes it away.
 */
#include "publisher/login/login_notice.h"

namespace vorel::publisher {

std::shared_ptr<LoginNotice> LoginNotice::make(UiRect frame) {
  return makePanel<LoginNotice>(frame);
}

LoginNotice::LoginNotice(UiRect frame) : SdkPanel("LoginNotice", frame) {}

void LoginNotice::build() {
  const UiRect frame = root()->frame;
  root()->cornerRadius = 8;
  addLabel("notice.title", {0, 10, frame.width, 30}, "公告", 18)->textAlign = UiNode::Align::Center;
  // In a frame 400 high the text ends at 330 and the button starts at 340.
  textView = addLabel("notice.textView", {20, 50, frame.width - 40, frame.height - 120}, "", 14);
  textView->maxLines = 0;
  addButton("notice.closeBtn", {frame.width / 2 - 60, frame.height - 60, 120, 40}, "关闭",
            action(&LoginNotice::closeNotice));
}

void LoginNotice::setText(const std::string& text) {
  textView->text = text;
  update();
}

void LoginNotice::closeNotice() {
  if (onNoticeHidden) onNoticeHidden(*this);
}

}  // namespace vorel::publisher

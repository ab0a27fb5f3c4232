/*
 * Lays out the notice panel (title, text, close button) to fit the frame it is given, and reports
 * the close tap to its owner.
 */
#include "publisher/login/pv_notice_vc.h"

namespace vorel::publisher {

std::shared_ptr<PVNoticeVC> PVNoticeVC::make(UiRect frame) {
  return pvMakePanel<PVNoticeVC>(frame);
}

PVNoticeVC::PVNoticeVC(UiRect frame) : PVPanel("PVNoticeVC", frame) {}

void PVNoticeVC::build() {
  const UiRect frame = root()->frame;
  root()->cornerRadius = 8;
  addLabel("notice.title", {0, 10, frame.width, 30}, "公告", 18)->textAlign = UiNode::Align::Center;
  // In a frame 400 high the text runs from 50 to 330 and the button from 340 to 380.
  textView = addLabel("notice.textView", {20, 50, frame.width - 40, frame.height - 120}, "", 14);
  textView->maxLines = 0;
  addButton("notice.closeBtn", {frame.width / 2 - 60, frame.height - 60, 120, 40}, "关闭",
            action(&PVNoticeVC::doCloseBtnClick));
}

void PVNoticeVC::setText(const std::string& text) {
  textView->text = text;
  update();
}

void PVNoticeVC::doCloseBtnClick() {
  if (noticeHiddenBlock) noticeHiddenBlock(*this);
}

}  // namespace vorel::publisher

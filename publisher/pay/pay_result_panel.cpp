/*
 * Builds the result panel's nodes and passes the two button presses to the owner's handlers with
 * the stored payError and payStatus. The node tree belongs to whoever takes the cover from
 * makeCover; this object keeps plain pointers into it, so makeCover comes first and the tree must
 * stay alive while the panel is used. Before makeCover, show and setStatusText do nothing.
 */
#include "publisher/pay/pay_result_panel.h"

#include "platform/ui/ui_color.h"

namespace vorel::publisher {

namespace {
constexpr double kPanelWidth = 280, kPanelHeight = 160;
}

std::unique_ptr<UiNode> PayResultPanel::makeCover(UiSize size) {
  auto cover = makeView("coverView", {0, 0, size.width, size.height}, UiColor::black(0.2));
  cover->hidden = true;
  auto panel = makeView("PayResultPanel",
                        {(size.width - kPanelWidth) / 2, (size.height - kPanelHeight) / 2, kPanelWidth, kPanelHeight},
                        UiColor::white());
  panel->cornerRadius = 5;
  auto status = makeLabel("statusL", {10, 30, kPanelWidth - 20, 40}, "", 18);
  status->textAlign = UiNode::Align::Center;
  statusLabel_ = panel->add(std::move(status));
  // The button lives in the node tree, which may outlast this object; the expired token then keeps
  // the press from touching a dead this.
  auto back = makeButton("doCancel", {20, 100, 110, 40}, "返回游戏", [this, life = std::weak_ptr<int>(life_)](UiNode&) {
    if (!life.expired()) doCancel();
  });
  back->background = colorFromHexString("#AAAAAA");
  back->textColor = UiColor::white();
  back->cornerRadius = 5;
  panel->add(std::move(back));
  auto apply = makeButton("doGo", {150, 100, 110, 40}, "申请返利", [this, life = std::weak_ptr<int>(life_)](UiNode&) {
    if (!life.expired()) doGo();
  });
  apply->background = colorFromHexString("#6137E7");
  apply->textColor = UiColor::white();
  apply->cornerRadius = 5;
  panel->add(std::move(apply));
  panel_ = cover->add(std::move(panel));
  cover_ = cover.get();
  return cover;
}

void PayResultPanel::setStatusText(const std::string& text) {
  if (statusLabel_) statusLabel_->text = text;
}

void PayResultPanel::show() {
  if (!cover_) return;
  // doCancel hides the panel alone, so showing the cover without this would leave an empty dimmed
  // page on the next attempt.
  panel_->hidden = false;
  cover_->hidden = false;
}

void PayResultPanel::removeCover() {
  if (cover_) cover_->hidden = true;
}

void PayResultPanel::doCancel() {
  // Without a handler the panel stays up, since nobody would take the cover away.
  if (!onBackToGame) return;
  if (panel_) panel_->hidden = true;
  // The block may end the screen that holds the panel: call a copy.
  Handler block = onBackToGame;
  block(payError, payStatus);
}

void PayResultPanel::doGo() {
  if (!onApply) return;
  Handler block = onApply;
  block(payError, payStatus);
}

}  // namespace vorel::publisher

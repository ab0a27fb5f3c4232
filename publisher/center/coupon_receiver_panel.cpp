/*
 * Shows a list of sub-accounts and claims a coupon for the one picked. loadData fills dataSource_,
 * select stores an index into it, and doGet turns that index back into the record's id for the
 * request. reload is the one place that writes the grid, so each change to dataSource_ or
 * selected_ is followed by it. Handlers inside the view hold the panel weakly, while the two
 * requests hold it strongly until they are answered.
 */
#include "publisher/center/coupon_receiver_panel.h"

#include "publisher/center/row_values.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/core/session_store.h"
#include "publisher/ui/toast.h"

namespace vorel::publisher {

// Read afresh from cid at each call, so loadData and doGet choose matching endpoints only if cid
// is set before loadData and then left alone. A cid of "0" means all coupons, "35" means that one
// coupon.
bool CouponReceiverPanel::allCoupons() const { return ReplyValue::text(cid).intValue() == 0; }

// The caller owns the returned tree; screen_ and view_ are plain pointers into things owned
// elsewhere. The panel must already be held by a shared_ptr, or weak_from_this gives an empty
// pointer and the taps do nothing.
std::unique_ptr<UiNode> CouponReceiverPanel::makeView(UiScreen& screen) {
  screen_ = &screen;
  auto root = vorel::makeView("CouponReceiverPanel", {0, 0, 300, 320}, UiColor::white());
  root->cornerRadius = 10;
  view_ = root.get();
  auto title = makeLabel("titleL", {0, 10, 300, 24}, "选择领取的小号", 16);
  title->textAlign = UiNode::Align::Center;
  root->add(std::move(title));
  auto grid = std::make_unique<UiList>("collectionView");
  grid->frame = {16, 44, 268, 210};
  // 210 of height at 50 a row shows four full rows and part of a fifth.
  grid->rowHeight = 50;
  std::weak_ptr<CouponReceiverPanel> weak = weak_from_this();
  grid->onSelectRow = [weak](UiList&, size_t row) {
    if (auto self = weak.lock()) self->select(row);
  };
  root->add(std::move(grid));
  root->add(makeButton("closeBtn", {16, 266, 126, 40}, "取消", [weak](UiNode&) {
    if (auto self = weak.lock()) self->doClose();
  }));
  root->add(makeButton("getBtn", {158, 266, 126, 40}, "领取", [weak](UiNode&) {
    if (auto self = weak.lock()) self->doGet();
  }));
  return root;
}

// Rebuilds the rows from scratch, since the tick is part of a row's text. With selected_ at 1, the
// second row alone gets it. Before makeView there is no grid and nothing is drawn, though
// dataSource_ keeps its records.
void CouponReceiverPanel::reload() {
  auto* grid = view_ ? view_->findAs<UiList>("collectionView") : nullptr;
  if (!grid) return;
  grid->rows.clear();
  for (size_t i = 0; i < dataSource_.size(); ++i) {
    std::string mark = selected_ && *selected_ == i ? "\u2713 " : "";
    grid->rows.push_back({mark + valueMember(dataSource_[i], "nickname").str(),
                          valueMember(dataSource_[i], "status").str(), ""});
  }
  if (screen_) screen_->update();
}

void CouponReceiverPanel::loadData() {
  SessionStore& session = parts_.session;
  auto self = shared_from_this();
  parts_.senders.form.postForm(
      allCoupons() ? apipath::kAllCouponsReceivers : apipath::kCouponReceivers,
      {{"username", session.userName()}, {"cid", cid}, {"gid", session.gameID()}},
      [self](ReplyDocument reply) {
        if (replyStatus(reply, "a") != 1) {
          Toast::showMessage(self->parts_.screens, ReplyValue::fromJson(replyMember(reply.get(), "b")).str(), self->screen_);
          return;
        }
        // The pick is a position, not an id: kept across a new list, it could point at a different
        // sub-account. Both are therefore cleared together, and a reply whose "c" is no array
        // leaves an empty grid.
        self->dataSource_.clear();
        self->selected_.reset();
        if (const rapidjson::Value* list = replyMember(reply.get(), "c"); list && list->IsArray()) {
          for (const auto& row : list->GetArray()) self->dataSource_.push_back(ReplyValue::fromJson(&row));
        }
        self->reload();
      },
      [self](const UrlError&) { Toast::showMessage(self->parts_.screens, kServerError, self->screen_); });
}

void CouponReceiverPanel::select(size_t index) {
  // An index past the end is ignored and the earlier pick stays.
  if (index >= dataSource_.size()) return;
  selected_ = index;
  reload();
}

void CouponReceiverPanel::doGet() {
  // This test also guards the lookup of the picked record's id further down.
  if (!selected_ || *selected_ >= dataSource_.size()) {
    Toast::showMessage(parts_.screens, kPickFirst, screen_);
    return;
  }
  SessionStore& session = parts_.session;
  RequestParameters parameters{{"cid", cid},
                          {"username", session.userName()},
                          {"xiaohao_id", valueMember(dataSource_[*selected_], "id").str()}};
  // A cid of 0 names no game, so the game id goes along for the claim of all coupons; a single
  // coupon is claimed without it.
  if (allCoupons()) parameters["gid"] = session.gameID();
  auto self = shared_from_this();
  parts_.senders.scrambled.postScrambled(
      allCoupons() ? apipath::kReceiveAllCoupons : apipath::kReceiveCoupon, parameters,
      [self](ReplyDocument reply) {
        if (!reply) {
          Toast::showMessage(self->parts_.screens, kServerError, self->screen_);
          return;
        }
        // Over the top window: the panel may be gone by the time it shows.
        Toast::showMessage(self->parts_.screens, ReplyValue::fromJson(replyMember(reply.get(), "b")).str());
        // With another status the panel stays open with its list and pick, so the player can try
        // again.
        if (replyStatus(reply, "a") == 1) self->doClose();
      },
      [self](const UrlError&) { Toast::showMessage(self->parts_.screens, kServerError, self->screen_); });
}

void CouponReceiverPanel::doClose() {
  selected_.reset();
  dataSource_.clear();
  reload();
  // Comes last because the owner drops the view here, and reload above still needs the grid.
  if (onClose) onClose();
}

}  // namespace vorel::publisher

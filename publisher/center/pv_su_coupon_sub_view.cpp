/*
 * Lets the user pick one account from a grid and claim a coupon for it. loadData fills
 * dataSource_, select records an index into it, and doGet sends the account at that index; changes
 * to either are followed by reload, which redraws the grid. Requests hold the panel strongly until
 * they end, while the controls hold it weakly. makeView comes first, since it sets the screen and
 * the view the other steps use.
 */
#include "publisher/center/pv_su_coupon_sub_view.h"

#include "publisher/center/pv_su_fields.h"
#include "publisher/core/pv_api_paths.h"
#include "publisher/core/pv_senders.h"
#include "publisher/core/share_vale.h"
#include "publisher/ui/ltb_message.h"

namespace vorel::publisher {

// A cid that reads as 0 means all coupons, which switches both request paths and adds the game id
// to the claim.
bool PVSuCouponSubView::allCoupons() const { return PVField::text(cid).intValue() == 0; }

std::unique_ptr<UiNode> PVSuCouponSubView::makeView(UiScreen& screen) {
  screen_ = &screen;
  // The qualifier is needed because this method's own name hides the free function. The caller
  // owns the returned tree; view_ only borrows it.
  auto root = vorel::makeView("PVSuCouponSubView", {0, 0, 300, 320}, UiColor::white());
  root->cornerRadius = 10;
  view_ = root.get();
  auto title = makeLabel("titleL", {0, 10, 300, 24}, "选择领取的小号", 16);
  title->textAlign = UiNode::Align::Center;
  root->add(std::move(title));
  auto grid = std::make_unique<UiList>("collectionView");
  grid->frame = {16, 44, 268, 210};
  grid->rowHeight = 50;
  std::weak_ptr<PVSuCouponSubView> weak = weak_from_this();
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

void PVSuCouponSubView::reload() {
  auto* grid = view_ ? view_->findAs<UiList>("collectionView") : nullptr;
  if (!grid) return;
  grid->rows.clear();
  for (size_t i = 0; i < dataSource_.size(); ++i) {
    // selected_ is optional so that index 0 can be told from no choice; the mark goes on the row
    // whose index equals it.
    std::string mark = selected_ && *selected_ == i ? "\u2713 " : "";
    grid->rows.push_back({mark + pvFieldMember(dataSource_[i], "nickname").str(),
                          pvFieldMember(dataSource_[i], "status").str(), ""});
  }
  if (screen_) screen_->update();
}

void PVSuCouponSubView::loadData() {
  auto share = ShareVale::sharedInstance();
  auto self = shared_from_this();
  LTBVodNetTool::sharedTool().PostWithURLString(
      allCoupons() ? pvpath::kSdkdetailxiaoAllRecord : pvpath::kSdkdetailxiaoRecord,
      {{"username", share->userName()}, {"cid", cid}, {"gid", share->gameID()}},
      [self](PVReply reply) {
        if (pvStatus(reply, "a") != 1) {
          LTBMessage::showMessage(PVField::fromJson(pvMember(reply.get(), "b")).str(), self->screen_);
          return;
        }
        self->dataSource_.clear();
        // The old index would point at a different account in the new list, so the choice is
        // dropped with the rows. A refused reply returns earlier and leaves both as they were.
        self->selected_.reset();
        if (const rapidjson::Value* list = pvMember(reply.get(), "c"); list && list->IsArray()) {
          for (const auto& row : list->GetArray()) self->dataSource_.push_back(PVField::fromJson(&row));
        }
        self->reload();
      },
      [self](const UrlError&) { LTBMessage::showMessage(kServerError, self->screen_); });
}

void PVSuCouponSubView::select(size_t index) {
  if (index >= dataSource_.size()) return;
  selected_ = index;
  reload();
}

void PVSuCouponSubView::doGet() {
  // The range test protects the lookup of the account id below, which indexes dataSource_
  // directly.
  if (!selected_ || *selected_ >= dataSource_.size()) {
    LTBMessage::showMessage(kPickFirst, screen_);
    return;
  }
  auto share = ShareVale::sharedInstance();
  PVParameters parameters{{"cid", cid},
                          {"username", share->userName()},
                          {"xiaohao_id", pvFieldMember(dataSource_[*selected_], "id").str()}};
  if (allCoupons()) parameters["gid"] = share->gameID();
  auto self = shared_from_this();
  NetWorkManager::sharedInstance().PostCouponURL(
      allCoupons() ? pvpath::kSdkdetailxiaoGetcouponall : pvpath::kSdkdetailxiaoGetcoupon, parameters,
      [self](PVReply reply) {
        if (!reply) {
          LTBMessage::showMessage(kServerError, self->screen_);
          return;
        }
        // Over the top window: the panel may be gone by the time it shows.
        LTBMessage::showMessage(PVField::fromJson(pvMember(reply.get(), "b")).str());
        // Only status 1 closes the panel. After a refusal the rows and the choice stay, so the
        // user can try again or pick another account.
        if (pvStatus(reply, "a") == 1) self->doClose();
      },
      [self](const UrlError&) { LTBMessage::showMessage(kServerError, self->screen_); });
}

void PVSuCouponSubView::doClose() {
  selected_.reset();
  dataSource_.clear();
  reload();
  // This runs last, once the panel is emptied. The close button and the claim reply both hold a
  // shared pointer during the call, so the panel lasts until it returns even if onClose drops its
  // owner's reference.
  if (onClose) onClose();
}

}  // namespace vorel::publisher

#pragma once
// Coupons ("抵扣券") of the user centre. The coupon centre ("抵扣券领取",
// CouponCentre) lists the coupons the chosen sub-account can still receive
// for this game, in one page; a tap receives one (its row then goes), and
// getAllCoupons receives all (the list empties). Its bar button pushes "我的
// 抵扣券" (MyCouponsScreen): the coupons held, paged, in three tabs by status
// ("1" usable, "2" used, "0" unusable). Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ui_motion.h"
#include "publisher/center/paged_list_screen.h"
#include "publisher/center/coupon_receiver_panel.h"

namespace vorel::publisher {

// What a coupon row shows.
struct CouponRow {
  std::string moneyText, minimumSpendText, detailText, timeText, nameText;
  std::string background;  // the row's picture in the SDK bundle
  static constexpr double kCentreHeight = 110;
  static constexpr double kMineHeight = 100;
  static CouponRow centre(const ReplyValue& model);
  static CouponRow mine(const ReplyValue& model, const std::string& status);
  // The row, that wide: the background picture ("bgPic") under the amount
  // on its left part ("moneyL", "manL") and the texts on its right; the
  // picture is a file of the application's bundle folder `bundle`.
  std::shared_ptr<UiNode> centreView(const std::string& bundle, double width) const;
  std::shared_ptr<UiNode> mineView(const std::string& bundle, double width) const;
};

class CouponCentre : public PagedListScreen {
 public:
  using PagedListScreen::PagedListScreen;
  static constexpr const char* kTitle = "抵扣券领取";
  void pushOnto(UiScreen& screen);
  // A received coupon takes no row.
  static bool isReceived(const ReplyValue& model);
  void getCoupon(size_t index);
  void getAllCoupons();
  void goToBox();
  void openMyCoupons();
  // Receiving for another sub-account than the chosen one: the picker
  // panel over the list, for one coupon or ("0") all of them.
  void showSubPicker(const std::string& cid);
  CouponReceiverPanel* picker() const { return picker_.get(); }

 protected:
  void sendPageRequest(int32_t pagecode, PageDone done) override;
  std::optional<PageReply> acceptPage(const ReplyDocument& reply, bool header) override;
  UiListRow rowFor(const ReplyValue& row) override;
  bool rowShown(const ReplyValue& row) override { return !isReceived(row); }
  void didSelectModel(size_t index) override { getCoupon(index); }

 private:
  std::shared_ptr<CouponReceiverPanel> picker_;
};

class MyCouponsScreen : public PagedListScreen {
 public:
  using PagedListScreen::PagedListScreen;
  static constexpr const char* kTitle = "我的抵扣券";
  static const std::vector<std::string>& statusFilters();
  void pushOnto(UiScreen& screen);
  // A tab of the top strip chosen (from 0); the chosen one again does nothing.
  void showStatusTab(size_t tab);
  const std::string& status() const { return status_; }

 protected:
  void sendPageRequest(int32_t pagecode, PageDone done) override;
  std::optional<PageReply> acceptPage(const ReplyDocument& reply, bool header) override;
  UiListRow rowFor(const ReplyValue& row) override;

 private:
  std::string status_ = "1";
  size_t tab_ = 0;
  // The underline slides to the chosen tab in a quarter second.
  UiMotions motions_;
};

}  // namespace vorel::publisher

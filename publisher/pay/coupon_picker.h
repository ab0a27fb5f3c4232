#pragma once
// The coupon picker of the pay centre: the amount-off coupons the player
// holds for this game and this order amount, as the server lists them.
// Only a coupon the server marks available ("av" is "1") can be chosen; the
// choice goes back to the pay centre, which does the arithmetic. A refused
// or failed list request leaves the list empty without a message.
// Laid over the pay centre as a screen of its own, dissolving in and out;
// each row's use button takes its coupon. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "platform/ui/ui_screen.h"
#include "publisher/core/publisher_parts.h"

namespace vorel::publisher {

// One coupon; numbers of the reply become texts.
struct PickableCoupon {
  std::string gamename, cid, coupon_name, pay_money, coupon_money, av_time, av, gid;
  static PickableCoupon fromReply(const rapidjson::Value* item);
  bool available() const { return av == "1"; }
  // "专用券" for a game's own coupon, "通用券" for a general one.
  std::string kindText() const;
};

class CouponPicker : public std::enable_shared_from_this<CouponPicker> {
 public:
  static constexpr const char* kTitle = "选择抵扣券";
  static constexpr double kRowHeight = 100;

  // The list is asked for through parts, which outlives the picker.
  explicit CouponPicker(PublisherParts& parts) : parts_(parts) {}

  std::string money;  // the order amount
  std::function<void(const PickableCoupon& coupon)> onCouponChosen;
  std::vector<PickableCoupon> dataSource;

  // Shows the picker and loads the list.
  std::shared_ptr<UiScreen> present(UiSize size);
  void loadData();
  // The row's button: an available coupon goes to onCouponChosen and the
  // picker closes; any other row does nothing.
  void chooseRow(size_t row);
  void doCancel();
  // Opens the companion box's web page, then closes.
  void goToGameBox();

  UiList* tableView() const { return tableView_; }
  UiScreen* screen() const { return screen_.get(); }

 private:
  PublisherParts& parts_;
  void reloadRows();
  std::shared_ptr<UiScreen> screen_;
  UiList* tableView_ = nullptr;
};

}  // namespace vorel::publisher

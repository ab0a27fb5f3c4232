/*
 * Takes one order of the game from the check of its amount to a single reported outcome. open
 * builds and shows the page, then loads the pay ways; the choice of way, subsidy and coupon
 * recomputes order.payMoney. doPay records the order with payOrders and branches: balances are
 * answered directly, while Alipay and WeChat payments are confirmed by polling the server.
 * attemptOpen_ and orderNumber tell late answers from current ones, and whoever ends an attempt
 * clears the flag before closing the screen. The outcome reaches the game through payOrders, by
 * settle or askServer, so it does not depend on this object staying alive.
 */
#include "publisher/pay/pay_centre.h"

#include <cstdarg>
#include <cstdio>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/screen_host.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/pay_api.h"
#include "publisher/core/session_store.h"
#include "publisher/core/order_number.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/core/sdk_bundle.h"
#include "publisher/pay/pay_money.h"
#include "publisher/ui/floating_button.h"
#include "publisher/ui/toast.h"

namespace vorel::publisher {

namespace {

constexpr const char* kChooseCoupon = "选择抵扣券";
constexpr const char* kNoCoupon = "不可使用";
constexpr const char* kPurple = "#6137E7";
constexpr const char* kGrey = "#969696";
constexpr const char* kPaying = "支付中...";
constexpr const char* kPaid = "支付成功";
constexpr const char* kPayFailed = "支付失败";
// A balance payment whose reply was lost: the server is asked.
constexpr const char* kChecking = "支付确认中...";
constexpr double kWidth = 375, kHeight = 667;

// Output is cut at 255 bytes, so this serves short number texts; product names and server messages
// are joined as strings instead.
std::string strf(const char* format, ...) {
  char buf[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

// A factor the server sends; a missing or non-positive one is no discount
// (a missing factor must not make the order free).
double factorOf(const rapidjson::Value* data, const char* key) {
  // "0.85" stays 0.85, while "0" or a negative text becomes 1.
  double value = paymoney::floatValue(ReplyValue::fromJson(replyMember(data, key)).str());
  return value > 0 ? value : 1;
}

// Unlike factorOf this lets zero through, since an empty balance is a real value.
double floatOf(const rapidjson::Value* data, const char* key) {
  return paymoney::floatValue(ReplyValue::fromJson(replyMember(data, key)).str());
}

const char* iconOf(int style) {
  switch (style) {
    case PayCentre::kStyleCoin: return "melbix_pay_ptbIcon.png";
    case PayCentre::kStyleVoucher: return "melbix_pay_djqIcon.png";
    case PayCentre::kStyleAlipay:
    case PayCentre::kStyleAlipayOther: return "melbix_pay_alipayIcon.png";
    case PayCentre::kStyleWx:
    case PayCentre::kStyleWxOther: return "melbix_pay_wxIcon.png";
    case PayCentre::kStyleStarCoin: return "pv_tabbar_xin.png";
    // The style comes from the server as a bare number, so an unknown one can get here; reloadRows
    // then leaves the row without an image.
    default: return "";
  }
}

}  // namespace

// The bridge, button, parts and timers are kept as references and must outlive the pay centre; the
// two callbacks are owned by it.
PayCentre::PayCentre(PaymentProviderBridge& payments, FloatingButton& floatingButton, PublisherParts& parts,
                     Success success, Failure failure, UiTimerSource& timers)
    : payments_(payments),
      floatingButton_(floatingButton),
      parts_(parts),
      success_(std::move(success)),
      failure_(std::move(failure)),
      timers_(timers) {}

std::shared_ptr<PayCentre> PayCentre::open(PaymentProviderBridge& payments, FloatingButton& floatingButton,
                                           PublisherParts& parts, const std::shared_ptr<PayCentre>& earlier,
                                           const PayRequest& request, Success success, Failure failure,
                                           UiTimerSource& timers) {
  const std::string& money = request.money;
  // "1.2.3" passes a check of characters alone but is no amount to pay.
  if (!paymoney::isAmount(money)) {
    Toast::showMessage(parts.screens, "金额格式异常");
    return nullptr;
  }
  // One payment at a time: an earlier pay centre goes without a word.
  if (earlier) {
    // Closing the screen leads to the earlier centre's screenClosed, which passes an order still
    // under way to payOrders, so its outcome is not lost when a new payment replaces it.
    earlier->pause();
    if (earlier->screen_ && earlier->screen_->showing()) earlier->screen_->close();
  }
  // The shared_ptr has to own the object before buildPage runs, because that calls weak_from_this
  // and shared_from_this.
  std::shared_ptr<PayCentre> centre(
      new PayCentre(payments, floatingButton, parts, std::move(success), std::move(failure), timers));
  // Filled by position, so it must follow the order of the fields. The three amounts start equal,
  // as neither a coupon nor a discount applies yet, and the empty optional stands for no coupon.
  centre->order = {request.roleId, request.serverId,    money,        money, money, request.attach,
                   request.productName, request.productDesc, std::nullopt, request.gameOrderId};
  // Has to follow the closing of an earlier centre, whose screenClosed may show the button again.
  floatingButton.hide();
  centre->buildPage();
  parts.screens.show(centre->screen_);
  // Shows product and price before the pay ways arrive; loadData calls it again once the reply has
  // brought the discount.
  centre->initUI();
  centre->loadData();
  return centre;
}

// Null until buildPage has set root_. The callers use the result unchecked, so a node renamed in
// buildPage has to be renamed in each of them too.
UiNode* PayCentre::node(const std::string& name) const { return root_ ? root_->find(name) : nullptr; }

void PayCentre::buildPage() {
  // The page a phone's 375 x 667 under the navigation bar.
  screen_ = std::make_shared<UiScreen>("PayCentre", UiSize{kWidth, kHeight + UiScreen::kNavigationBarHeight});
  screen_->title = "支付";
  screen_->background = UiColor::rgb(250, 250, 250);
  // Presented over the game as the user centre is: up from the bottom.
  screen_->slides = true;
  auto root = makeView("PayCentre", {0, 0, kWidth, kHeight}, UiColor::rgb(250, 250, 250));
  std::weak_ptr<PayCentre> weak = weak_from_this();
  // Turns a member function into a button handler. It holds the centre weakly, because the centre
  // owns the screen that holds the buttons.
  auto act = [weak](void (PayCentre::*step)()) {
    return [weak, step](UiNode&) {
      if (auto self = weak.lock()) (self.get()->*step)();
    };
  };
  auto name = makeLabel("productNameL", {15, 12, kWidth - 30, 26}, "", 17);
  name->bold = true;
  root->add(std::move(name));
  auto price = makeLabel("moneyL", {15, 44, 150, 22}, "", 14);
  price->textColor = colorFromHexString("#999999");
  price->strikethrough = true;
  root->add(std::move(price));
  auto pay = makeLabel("realMoneyL", {170, 44, 110, 22}, "", 17);
  pay->textColor = colorFromHexString("#FF4A4A");
  pay->bold = true;
  root->add(std::move(pay));
  root->add(makeLabel("discountL", {280, 44, 85, 22}, "", 14));
  auto subsidy = makeView("subsidyView", {0, 74, kWidth, kSubsidyRowHeight}, UiColor::white());
  subsidy->add(makeButton("subsidyButton", {15, 6, 150, 30}, "百亿补贴", act(&PayCentre::toggleSubsidy)));
  subsidy->add(makeLabel("subsidyDiscountText", {180, 6, kWidth - 195, 30}, "", 14));
  root->add(std::move(subsidy));
  // The y of 0 is a placeholder: layout places this button and the list below it, depending on
  // whether the subsidy row shows.
  auto coupon = makeButton("couponBtn", {15, 0, kWidth - 30, 36}, kChooseCoupon, act(&PayCentre::goToCoupons));
  coupon->background = UiColor::white();
  root->add(std::move(coupon));
  auto list = std::make_unique<UiList>("tableView");
  list->rowHeight = kRowHeight;
  list->onSelectRow = [weak](UiList&, size_t row) {
    if (auto self = weak.lock()) self->selectRow(row);
  };
  root->add(std::move(list));
  auto payButton = makeButton("payBtn", {15, kHeight - 64, kWidth - 30, 44}, "立即支付", act(&PayCentre::doPay));
  payButton->background = colorFromHexString(kPurple);
  payButton->textColor = UiColor::white();
  payButton->cornerRadius = 5;
  payButton->textAlign = UiNode::Align::Center;
  root->add(std::move(payButton));
  auto hud = std::make_unique<UiLoadingView>("hud");
  hud->frame = {(kWidth - 80) / 2, kHeight / 2 - 80, 80, 80};
  hud->background = UiColor::black(0.6);
  hud->cornerRadius = 8;
  hud->hidden = true;
  hud_ = root->add(std::move(hud));
  root->add(notice_.makeCover({kWidth, kHeight}));
  notice_.onBackToGame = [weak](const std::optional<PaymentError>& error, const std::string& status) {
    if (auto self = weak.lock()) self->report(error, status);
  };
  // self stays locked over both calls: report can close the screen and with it end the screen's
  // hold on this centre, while openRebate still reads parts_.
  notice_.onApply = [weak](const std::optional<PaymentError>& error, const std::string& status) {
    auto self = weak.lock();
    if (!self) return;
    self->report(error, status);
    self->openRebate();
  };
  // Taken before the move into the page below, after which the unique_ptr is empty.
  root_ = root.get();
  UiPage& page = screen_->push("充值中心", std::move(root));
  page.showsBackButton = true;
  page.titleImagePath = sdkbundle::imageFile(parts_.folders.bundle(), "melbix_pay_titleIcon.png");
  page.onBack = [weak] {
    if (auto self = weak.lock()) self->popAction();
    return true;
  };
  // The screen keeps its controller while it shows.
  screen_->onClose = [self = shared_from_this()](UiScreen&) { self->screenClosed(); };
  // This call and layout find their nodes through root_, so they have to come after it is set.
  setCouponTitle(kChooseCoupon, kPurple);
  layout();
}

void PayCentre::layout() {
  UiNode* subsidy = node("subsidyView");
  subsidy->hidden = !subsidyOffered;
  // Without the subsidy the coupon button moves up into the hidden row's place: it sits at 74 + 8
  // = 82 and, being 36 high, puts the list at 82 + 36 + 8 = 126.
  double y = subsidyOffered ? subsidy->frame.bottom() + 8 : subsidy->frame.y + 8;
  UiNode* coupon = node("couponBtn");
  coupon->frame.y = y;
  UiNode* list = node("tableView");
  list->frame = {0, coupon->frame.bottom() + 8, kWidth, dataSource.size() * kRowHeight};
}

// The mark of the chosen way is part of the row's title, so a new selection needs a rebuild. The
// screen is not updated here; both callers go on to initUI or showPayWay, which do that.
void PayCentre::reloadRows() {
  auto* list = static_cast<UiList*>(node("tableView"));
  list->rows.clear();
  for (size_t i = 0; i < dataSource.size(); ++i) {
    const PayWay& way = dataSource[i];
    UiListRow row;
    row.title = std::string(i == selectedIndex ? "\u25C9 " : "\u25CB ") + way.name;
    switch (way.style) {
      // The format has no decimals: a balance of 12.6 is shown as 13. The figure is for display
      // and no payment is worked out from it.
      case kStyleCoin: row.detail = strf("（余额:%.f平台币）", coinBalance); break;
      case kStyleVoucher: row.detail = strf("（余额:%.f元）", voucherBalance); break;
      case kStyleStarCoin: row.detail = strf("（余额:%.f元）", starCoinBalance); break;
      default: break;
    }
    const char* icon = iconOf(way.style);
    row.imagePath = *icon ? sdkbundle::imageFile(parts_.folders.bundle(), icon) : "";
    list->rows.push_back(std::move(row));
  }
  // The list's height follows the number of rows, so the layout has to be redone after each
  // rebuild.
  layout();
}

void PayCentre::initUI() {
  node("productNameL")->text = order.productName;
  node("moneyL")->text = order.money + "元";
  // If no product can be formed, the undiscounted price stands.
  order.payMoney = paymoney::times(order.money, discount).value_or(order.money);
  node("realMoneyL")->text = order.payMoney + "元";
  // 折 counts tenths of the price: a factor of 0.85 reads 8.5折 and no discount reads 10.0折.
  node("discountL")->text = strf("（%.1f折）", discount * 10);
  if (screen_) screen_->update();
}

void PayCentre::loadData() {
  SessionStore& session = parts_.session;
  // The short keys belong to this request alone: "z" carries the app here but the user name in
  // CouponPicker::loadData, so the two sets cannot be shared.
  RequestParameters p{
      {"zz", session.userName()}, {"z", session.appID()}, {"b", session.gameID()}, {"bb", session.channelId()}};
  std::weak_ptr<PayCentre> weak = weak_from_this();
  showHud();
  parts_.senders.scrambled.postScrambled(
      apipath::kPayWays, p,
      [weak](ReplyDocument reply) {
        auto self = weak.lock();
        // A reply that comes after the screen has closed is dropped. Past this check the indicator
        // is hidden first, so that no outcome below leaves it turning.
        if (!self || !self->screen_->showing()) return;
        self->hideHud();
        if (replyStatus(reply, "code") != 1) {
          Toast::showMessage(self->parts_.screens, ReplyValue::fromJson(replyMember(reply.get(), "msg")).str(), self->screen_.get());
          return;
        }
        const rapidjson::Value* data = replyMember(reply.get(), "data");
        if (!data || !data->IsArray()) {
          Toast::showMessage(self->parts_.screens, "数据格式错误", self->screen_.get());
          return;
        }
        self->dataSource.clear();
        for (const auto& item : data->GetArray()) {
          PayWay way;
          way.style = static_cast<int>(ReplyValue::fromJson(replyMember(&item, "z")).intValue());
          way.name = ReplyValue::fromJson(replyMember(&item, "b")).str();
          way.offersSubsidy = ReplyValue::fromJson(replyMember(&item, "c")).intValue() == 1;
          self->dataSource.push_back(way);
        }
        // The balances, factors and subsidy flags sit beside "data" at the top of the reply, not
        // inside its entries.
        const rapidjson::Value* doc = reply.get();
        self->voucherBalance = floatOf(doc, "djq");
        self->coinBalance = floatOf(doc, "ttb");
        self->starCoinBalance = floatOf(doc, "starcoin");
        self->discount = factorOf(doc, "discount");
        self->subsidyDiscount = factorOf(doc, "b_discount");
        self->finalDiscount = self->discount;
        self->subsidyOffered = ReplyValue::fromJson(replyMember(doc, "billion")).boolValue();
        self->subsidyTakesCoupon = ReplyValue::fromJson(replyMember(doc, "coupon")).boolValue();
        // Shows the part taken off: a factor of 0.7 reads 30%, and a missing factor, taken as 1,
        // reads 0%.
        self->node("subsidyDiscountText")->text = strf("优惠%.f%%", (1 - self->subsidyDiscount) * 100);
        self->reloadRows();
        self->initUI();
        // This runs on a later turn of the main loop, so the centre and its list are checked
        // again. The row is selected first because toggleSubsidy looks at the selected way; an
        // offered subsidy thus starts switched on if the first way supports it, and otherwise the
        // player gets the message.
        RunLoop::main().post([weak] {
          auto self = weak.lock();
          if (!self || self->dataSource.empty()) return;
          self->selectRow(0);
          if (self->subsidyOffered) self->toggleSubsidy();
        });
      },
      [weak](const UrlError&) {
        auto self = weak.lock();
        if (!self || !self->screen_->showing()) return;
        self->hideHud();
        Toast::showMessage(self->parts_.screens, "服务器错误", self->screen_.get());
      });
}

void PayCentre::selectRow(size_t row) {
  // Also covers a tap while no pay ways are loaded.
  if (row >= dataSource.size()) return;
  selectedIndex = row;
  reloadRows();
  showPayWay(dataSource[row].style, dataSource[row].offersSubsidy);
}

void PayCentre::toggleSubsidy() {
  // The range test also covers an empty list. Past this check the way is known to offer the
  // subsidy, which is why true is passed below.
  if (selectedIndex >= dataSource.size() || !dataSource[selectedIndex].offersSubsidy) {
    Toast::showMessage(parts_.screens, "当前支付不支持百亿补贴", screen_.get());
    return;
  }
  subsidySelected = !subsidySelected;
  showPayWay(dataSource[selectedIndex].style, true);
}

void PayCentre::setCouponTitle(const std::string& title, const char* color) {
  UiNode* coupon = node("couponBtn");
  coupon->text = title;
  coupon->textColor = colorFromHexString(color);
}

// Reprices the order for a pay way and the current subsidy choice. order.couponMoney is the price
// after the coupon and order.payMoney is that times finalDiscount: an order of 100 with a coupon
// of 20 and a factor of 0.8 gives 80, then 64.
void PayCentre::showPayWay(int style, bool offersSubsidy) {
  payStyle = style;
  // Moving to a way without the subsidy clears the player's choice, so the test below falls
  // through to the ordinary discount.
  if (!offersSubsidy && subsidySelected) {
    Toast::showMessage(parts_.screens, "该支付不支持百亿补贴", screen_.get());
    subsidySelected = false;
  }
  if (subsidySelected && offersSubsidy) {
    finalDiscount = subsidyDiscount;
    if (subsidyTakesCoupon) {
      isShowCoupon = true;
    } else {
      isShowCoupon = false;
      setCouponTitle(kNoCoupon, kGrey);
      // The coupon's id and its reduction go together. With the id alone removed, the amount would
      // stay reduced by a coupon that the order no longer names.
      order.couponId.reset();
      order.couponMoney = order.money;
    }
  } else {
    isShowCoupon = true;
    finalDiscount = discount;
  }
  // Only the "not usable" title is replaced, so the title of a chosen coupon survives a change of
  // pay way. The test reads the label itself, which makes kNoCoupon a state as well as a text.
  if (isShowCoupon && !order.couponId && node("couponBtn")->text == kNoCoupon) setCouponTitle(kChooseCoupon, kPurple);
  order.payMoney = paymoney::times(order.couponMoney, finalDiscount).value_or(order.couponMoney);

  std::string listPrice, toPay;
  if (style == kStyleCoin) {
    listPrice = strf("%.f平台币", paymoney::coins(order.money));
    // The same rounding helper as in doPay, so the label shows the number of coins that will be
    // sent; the voucher branch below does likewise with wholeRoundedUp.
    toPay = strf("%lld平台币", static_cast<long long>(paymoney::coinsRoundedUp(order.payMoney)));
  } else if (style == kStyleVoucher || style == kStyleStarCoin) {
    listPrice = order.money + "元";
    toPay = strf("%lld元", static_cast<long long>(paymoney::wholeRoundedUp(order.payMoney)));
  } else {
    listPrice = order.money + "元";
    toPay = order.payMoney + "元";
  }
  node("realMoneyL")->text = toPay;
  node("discountL")->text = strf("（%.1f折）", finalDiscount * 10);
  node("moneyL")->text = listPrice;
  UiNode* subsidyButton = node("subsidyButton");
  subsidyButton->text = subsidySelected ? "\u2611 百亿补贴" : "\u2610 百亿补贴";
  if (screen_) screen_->update();
}

void PayCentre::goToCoupons() {
  // False only while a subsidy that takes no coupons is switched on, as showPayWay decides.
  if (!isShowCoupon) {
    Toast::showMessage(parts_.screens, "百亿补贴不支持抵扣券", screen_.get());
    return;
  }
  // The factor is settled before the picker opens, because couponChosen multiplies by
  // finalDiscount without working it out again.
  bool subsidyApplies =
      subsidySelected && selectedIndex < dataSource.size() && dataSource[selectedIndex].offersSubsidy;
  finalDiscount = subsidyApplies ? subsidyDiscount : discount;
  coupons_ = std::make_shared<CouponPicker>(parts_);
  // The picker gets the full order amount, before any coupon or discount.
  coupons_->money = order.money;
  std::weak_ptr<PayCentre> weak = weak_from_this();
  coupons_->onCouponChosen = [weak](const PickableCoupon& coupon) {
    if (auto self = weak.lock()) self->couponChosen(coupon);
  };
  coupons_->present(screen_ ? screen_->pageSize() : UiSize{kWidth, kHeight});
}

void PayCentre::couponChosen(const PickableCoupon& coupon) {
  // Subtracts from the full price and not from order.couponMoney, so a second choice replaces the
  // first coupon instead of adding to it. If no difference can be formed, the order stays as it
  // was.
  std::optional<std::string> left = paymoney::minus(order.money, coupon.coupon_money);
  if (!left) {
    logMessage(LOG_WARNING, "pay centre: a coupon without a usable value; not applied");
    return;
  }
  order.couponId = coupon.cid;
  setCouponTitle("满" + coupon.pay_money + "减" + coupon.coupon_money, kPurple);
  // A coupon of 30 on an order of 20 leaves -10, which must not go on as the price.
  order.couponMoney = paymoney::atLeastZero(*left);
  order.payMoney = paymoney::atLeastZero(paymoney::times(order.couponMoney, finalDiscount).value_or("0"));
  node("realMoneyL")->text =
      payStyle == kStyleCoin
          ? strf("%lld平台币", static_cast<long long>(paymoney::coinsRoundedUp(order.payMoney)))
          : order.payMoney + "元";
  if (screen_) screen_->update();
}

// The button is off while an attempt runs: each press of it makes a new order number, so a second
// press would start a second order.
void PayCentre::setPayButtonEnabled(bool enabled) {
  node("payBtn")->enabled = enabled;
  if (screen_) screen_->update();
}

bool PayCentre::hudShowing() const { return hud_ && !hud_->hidden; }

void PayCentre::showHud() {
  hud_->hidden = false;
  hud_->start(timers_);
  if (screen_) screen_->update();
}

// One path can come here twice: when the provider's wait runs out, providerAnswered hides the
// indicator and checkWithTheServer hides it again.
void PayCentre::hideHud() {
  hud_->stop();
  hud_->hidden = true;
  if (screen_) screen_->update();
}

void PayCentre::waitForProvider() {
  if (providerTimer_) timers_.cancel(providerTimer_);
  std::weak_ptr<PayCentre> weak = weak_from_this();
  // A copy of the number, so that the tick can tell whether a newer attempt has begun since.
  std::string attempt = orderNumber;
  providerTimer_ = timers_.startRepeating(providerWait, providerWait, [weak, attempt] {
    auto self = weak.lock();
    if (!self) return;
    // Cancels the timer before anything else, so that this repeating timer acts once only.
    self->providerAnswered();
    if (!self->attemptOpen_ || self->orderNumber != attempt) return;
    // The provider's app never came back, but the player may have paid
    // in it: only the server can say the order failed.
    self->checkWithTheServer();
  });
}

void PayCentre::providerAnswered() {
  if (providerTimer_) timers_.cancel(providerTimer_);
  // Zero stands for no timer, here as in pause and screenClosed.
  providerTimer_ = 0;
  hideHud();
}

void PayCentre::doPay() {
  bool balance = payStyle == kStyleCoin || payStyle == kStyleVoucher || payStyle == kStyleStarCoin;
  bool alipay = payStyle == kStyleAlipay || payStyle == kStyleAlipayOther;
  bool wx = payStyle == kStyleWx || payStyle == kStyleWxOther;
  // A style this code does not know ends here, before an order is recorded or the button is turned
  // off.
  if (!balance && !alipay && !wx) return;
  setPayButtonEnabled(false);
  orderNumber = ordernumber::make();
  // Stays set until one path ends the attempt: a balance reply, a refused order, the panel's
  // buttons or the closing of the screen.
  attemptOpen_ = true;
  // Recorded before its request leaves: whatever closes the screen or ends
  // the program, the game hears of this order once.
  parts_.payOrders.sent({orderNumber, parts_.session.userName(), order.money, order.cpExtend, order.gameOrderId},
                        [success = success_, failure = failure_, money = order.money](
                            bool paid, const std::string& message, const std::string& code) {
                          // Works on copies of the callbacks and the amount, not on the centre, so
                          // it can still run when the centre is gone. Either callback may be
                          // empty, and both are given the order's full price, not the discounted
                          // one.
                          if (paid) {
                            if (success) success(message, money);
                          } else if (failure) {
                            failure(message, code, money);
                          }
                        });
  showHud();
  PayApi::PayOrder o;
  o.money = order.money;
  // The amount after coupon and discount; the balance branches below replace it with a rounded
  // whole number.
  o.realMoney = order.payMoney;
  o.cid = order.couponId;
  o.sb = subsidySelected ? "1" : "0";
  o.orderNumber = orderNumber;
  o.discount = strf("%.2f", finalDiscount);
  o.roleId = order.roleId;
  o.serverId = order.serverId;
  o.productName = order.productName;
  o.productDesc = order.productDesc;
  o.cpExtend = order.cpExtend;
  std::weak_ptr<PayCentre> weak = weak_from_this();
  // A balance reply may come after the screen closed: the order is settled
  // all the same.
  auto onBalanceFailed = [weak, &parts = parts_, number = orderNumber](const std::string& message,
                                                                        const std::string& code) {
    auto self = weak.lock();
    // The page may be used only if the centre is alive, this very attempt is still open and the
    // screen shows. Otherwise the outcome goes straight to payOrders, through the captured parts
    // and number, which do not need the centre.
    bool shown = self && self->attemptOpen_ && self->orderNumber == number && self->screen_->showing();
    if (code == PayApi::kNoReplyCode) {
      // No usable reply: the server may have taken the money all the same.
      if (shown) {
        self->checkWithTheServer();
      } else {
        parts.payOrders.askServer(parts, number);
      }
    } else if (shown) {
      self->balanceFailed(message, code);
    } else {
      parts.payOrders.settle(number, false, message, code);
    }
  };
  auto onBalancePaid = [weak, &parts = parts_, number = orderNumber](const std::string& message) {
    auto self = weak.lock();
    // The same test as for a failure; a payment that no longer has its page is still settled as
    // paid.
    if (self && self->attemptOpen_ && self->orderNumber == number && self->screen_->showing()) {
      self->balanceSucceeded(message);
    } else {
      parts.payOrders.settle(number, true, message);
    }
  };
  auto onOrderFailed = [weak](const std::string& message) {
    if (auto self = weak.lock()) self->orderFailed(message);
  };
  switch (payStyle) {
    case kStyleCoin:
      // For coins both the price and the amount due are converted; the voucher and star coin
      // branch keeps the price and rounds only the amount due.
      o.money = strf("%lld", static_cast<long long>(paymoney::coinsRoundedUp(order.money)));
      o.realMoney = strf("%lld", static_cast<long long>(paymoney::coinsRoundedUp(order.payMoney)));
      PayApi::payWithCoins(
          parts_, o,
          [onBalancePaid](const CoinPayResult& model) { onBalancePaid(model.message.str()); },
          onBalanceFailed);
      return;
    case kStyleVoucher:
    case kStyleStarCoin: {
      o.realMoney = strf("%lld", static_cast<long long>(paymoney::wholeRoundedUp(order.payMoney)));
      auto done = [onBalancePaid](const DiscountPayWay& model) { onBalancePaid(model.message.str()); };
      if (payStyle == kStyleVoucher) {
        PayApi::payWithVouchers(parts_, o, done, onBalanceFailed);
      } else {
        PayApi::payWithStarCoins(parts_, o, done, onBalanceFailed);
      }
      return;
    }
    default: break;
  }
  if (alipay) {
    // The two Alipay styles differ only in the path they order through.
    const char* path = payStyle == kStyleAlipay ? apipath::kAlipayAppPay : apipath::kAlipayAppPayOther;
    PayApi::orderAlipayAppPay(
        parts_, o, path,
        [weak](const AlipayInfo& info) {
          auto self = weak.lock();
          if (!self) return;
          PaymentProviderBridge& plug = self->payments_;
          plug.setAlipayInfo(info);
          plug.setPayWay(0);
          // Must come before the bridge's doPay: its callback drops an answer when no wait is
          // running, which would include one that came at once.
          self->waitForProvider();
          std::string attempt = self->orderNumber;
          plug.doPay([weak, attempt](unsigned, const std::string& status, const std::optional<PaymentError>& error) {
            auto self = weak.lock();
            // An answer after the wait ran out belongs to no attempt.
            if (!self || !self->waitingForProvider() || self->orderNumber != attempt) return;
            self->providerAnswered();
            if (!error) {
              // The provider's app says paid; only the server can say so.
              self->waitForConfirmation();
            } else {
              // The attempt stays open behind the panel; report settles it when the player presses
              // one of the panel's buttons.
              self->showPanel(error, status, status);
            }
          });
        },
        onOrderFailed);
    return;
  }
  const char* path = payStyle == kStyleWx ? apipath::kWechatWebPay : apipath::kWechatWebPayOther;
  PayApi::orderWechatWebPay(
      parts_, o, path,
      [weak](const NotifyServer& model) {
        auto self = weak.lock();
        if (!self || !self->screen_->showing()) return;
        // The page shows its own indicator.
        self->hideHud();
        self->webPay_ = std::make_shared<WebPayPage>(self->parts_.screens, self->parts_.settings, self->parts_.bus);
        self->webPay_->url = model.url.str();
        self->webPay_->sendsReferer = true;
        self->webPay_->title = "微信支付";
        self->webPay_->onPaid = [weak](WebPayPage& page) {
          auto self = weak.lock();
          if (!self) return;
          self->setPayButtonEnabled(true);
          // The web page goes first, since the panel that waitForConfirmation shows lies on the
          // pay page beneath it.
          page.pop();
          self->waitForConfirmation();
        };
        self->webPay_->pushOnto(*self->screen_);
      },
      onOrderFailed);
}

void PayCentre::balanceSucceeded(const std::string& message) {
  // Cleared before popAction closes the screen; with the flag still set, screenClosed would ask
  // the server about an order whose answer is known.
  attemptOpen_ = false;
  hideHud();
  // The screen closes first: the game's handler may open the next order.
  std::string number = orderNumber;
  PublisherParts& parts = parts_;
  popAction();
  parts.payOrders.settle(number, true, message);
}

// Unlike a success this keeps the page open and turns the button back on, so the player can try
// again or choose another way; the next press gets a new order number.
void PayCentre::balanceFailed(const std::string& message, const std::string& code) {
  attemptOpen_ = false;
  hideHud();
  Toast::showMessage(parts_.screens, message, screen_.get());
  setPayButtonEnabled(true);
  parts_.payOrders.settle(orderNumber, false, message, code);
}

// Leaves attemptOpen_ set, because the poll started below accepts a confirmation only for an open
// attempt.
void PayCentre::checkWithTheServer() {
  hideHud();
  setPayButtonEnabled(true);
  // An order sent whose answer never came (a lost balance reply, a
  // provider's app that did not return): the panel holds the failure until
  // the server confirms the order, as for a provider's payment; the player
  // sees it is being checked.
  showPanel(PaymentError{kPayFailed, 1, ""}, kPayFailed, kChecking);
  loadTimer();
}

void PayCentre::orderFailed(const std::string& message) {
  hideHud();
  setPayButtonEnabled(true);
  // This message is not shown as a failure: it leads to the paid panel. The attempt stays open
  // there, and report or screenClosed settles it as paid.
  if (message == "11") {
    payWithFree();
    return;
  }
  attemptOpen_ = false;
  Toast::showMessage(parts_.screens, message, screen_.get());
  // The player has seen the server's own message; the game gets this fixed text and code instead.
  parts_.payOrders.settle(orderNumber, false, "无法通知服务器", "3");
}

void PayCentre::payWithFree() { showPanel(std::nullopt, kPaid, kPaid); }

// No error means paid, and report and screenClosed rely on that. status is what the game is told,
// shown only what the player reads: checkWithTheServer passes kPayFailed as the one and kChecking
// as the other.
void PayCentre::showPanel(const std::optional<PaymentError>& error, const std::string& status, const std::string& shown) {
  notice_.payError = error;
  notice_.payStatus = status;
  notice_.setStatusText(shown);
  notice_.show();
  if (screen_) screen_->update();
}

// The panel holds a failure from the start, though its text says the payment is under way. Only a
// confirmation in loadTimer replaces it, so silence from the server never counts as paid.
void PayCentre::waitForConfirmation() {
  showPanel(PaymentError{kPayFailed, 1, ""}, kPayFailed, kPaying);
  loadTimer();
}

void PayCentre::loadTimer() {
  // Stops an earlier poll, so that no more than one timer runs.
  pause();
  // The tick tests for less than zero before it counts down, so starting at one less gives exactly
  // kPollRequests requests: with 3 the counter goes 2, 1, 0, and the fourth tick stops the poll.
  pollLeft_ = kPollRequests - 1;
  std::weak_ptr<PayCentre> weak = weak_from_this();
  std::string attempt = orderNumber;
  // The delay of zero makes the first question go out without waiting a whole interval.
  timer_ = timers_.startRepeating(std::chrono::milliseconds(0), kPollInterval, [weak, attempt] {
    auto self = weak.lock();
    if (!self) return;
    if (self->pollLeft_ < 0) {
      // This tick comes one interval after the last request, which gives that request time to be
      // answered. An answer later still is accepted while the attempt is open.
      self->pause();
      // No confirmation came: the panel no longer says it is paying.
      if (self->notice_.showing() && self->notice_.payError) self->notice_.setStatusText(kPayFailed);
      if (self->screen_) self->screen_->update();
      return;
    }
    ++self->pollSent_;
    --self->pollLeft_;
    // The order number lets the server confirm this order, not merely a
    // recent payment of the account.
    PayApi::queryOrder(
        self->parts_, attempt,
        [weak, attempt](bool paid) {
          auto self = weak.lock();
          // Several requests can be under way together, and one may be answered after the player
          // has left or begun another order; those answers are dropped here.
          if (!self || !paid || !self->attemptOpen_ || self->orderNumber != attempt) return;
          self->showPanel(std::nullopt, kPaid, kPaid);
          self->pause();
        },
        [] { logMessage(LOG_WARNING, "pay centre: no answer to the order's state"); });
  });
}

// May be called with no poll running. The provider's timer is separate and is not touched.
void PayCentre::pause() {
  if (timer_) timers_.cancel(timer_);
  timer_ = 0;
}

void PayCentre::report(const std::optional<PaymentError>& error, const std::string& status) {
  notice_.removeCover();
  // Remembered before the flag is cleared, since it decides below whether there is still anything
  // to report.
  bool open = attemptOpen_;
  // Left while the server is still being asked: it goes on asking after
  // the screen, and its answer is the outcome.
  bool unconfirmed = error && polling();
  // Cleared before popAction, or screenClosed would handle the same order a second time. The
  // polling state has to be read before that call too, because screenClosed stops the poll.
  attemptOpen_ = false;
  std::string number = orderNumber;
  PublisherParts& parts = parts_;
  UiTimerSource& timers = timers_;
  popAction();
  // Once per finished attempt, whichever button ends it.
  if (!open) return;
  // An error held while the poll runs is only provisional, so the order is passed on for more
  // asking. Without a running poll the panel's state is final: no error settles as paid, an error
  // as failed.
  if (unconfirmed) {
    parts.payOrders.askServer(parts, number, timers);
  } else {
    parts.payOrders.settle(number, !error, status, "1");
  }
}

void PayCentre::openRebate() {
  std::string app = std::string(kCompanionAppScheme) + kCompanionRebatePath;
  // The companion app is preferred; if its scheme cannot be opened, its web page is used, with the
  // channel in the query.
  if (parts_.screens.isOpenableUrl(app)) {
    parts_.screens.openUrl(app);
  } else {
    parts_.screens.openUrl(companionAppPageUrl(parts_.settings) + "?ag=" + parts_.session.channelId());
  }
}

void PayCentre::popAction() {
  order.couponMoney.clear();
  order.payMoney.clear();
  order.couponId.reset();
  if (!screen_) return;
  // With another page above the pay page this steps back one page only; the screen closes when the
  // pay page is the last one left.
  if (screen_->pages().size() > 1) {
    if (webPay_) {
      webPay_->pop();
      webPay_.reset();
    } else {
      screen_->pop();
      screen_->update();
    }
    return;
  }
  if (screen_->showing()) screen_->close();
}

void PayCentre::screenClosed() {
  // Already false when a balance reply or report has ended the attempt, so those paths are not
  // settled again here.
  if (attemptOpen_) {
    // Closed by Escape, the window's close or the back button while an
    // order was under way: a payment the panel shows confirmed is told;
    // any other is asked of the server.
    attemptOpen_ = false;
    // The panel holds no error only once the order counts as paid, even if the player has not
    // pressed its button yet.
    if (notice_.showing() && !notice_.payError) {
      parts_.payOrders.settle(orderNumber, true, notice_.payStatus);
    } else {
      parts_.payOrders.askServer(parts_, orderNumber, timers_);
    }
  }
  // This poll ends with the screen; an unanswered order has been passed to askServer above,
  // together with the timers it needs.
  pause();
  if (providerTimer_) timers_.cancel(providerTimer_);
  providerTimer_ = 0;
  if (webPay_) webPay_->pop();
  webPay_.reset();
  // Brings back the button that open hid, unless the session keeps it hidden.
  if (!parts_.session.floatingButtonHidden) floatingButton_.show();
}

}  // namespace vorel::publisher

#pragma once
// The pay centre: the screen on which the player pays one game order. It
// asks the server which pay ways this game offers and what the player holds,
// shows the product, the list price, the discount and the optional subsidy
// ("百亿补贴"), lets the player pick a coupon, and pays:
//   - from a balance (platform coins 1, vouchers 4, star coins 10): one
//     request; the server's answer is the outcome;
//   - through the payment provider's app (5, 31): an order request, then the
//     provider through the payment bridge;
//   - through WeChat pay in a web page (6, 32): an order request, the web pay
//     page, then the poll of the order state.
// Amounts are decimal texts in yuan (pay_money.h); one yuan is ten coins.
//
// What the provider's app or the pay page says is never taken as proof: a
// provider or page payment is reported successful only after the server
// confirms the order through the poll ("Pay/getUserSuccess", at once, then
// every 2 seconds, 31 requests at most); until then the result panel reads
// "支付中..." and holds the failure "支付失败".
//
// Every attempt's order is recorded with the parts' unsettled orders before
// its request leaves, and its outcome goes to the two callbacks given at
// entry exactly once: when the player leaves the result panel (or at once
// for a balance payment). Whatever else ends the screen while an order is
// under way (Escape, the window's close, the back button, a new entry), a
// payment the panel shows confirmed is reported paid, and any other order
// is asked of the server after the screen, as is one the player leaves
// while the panel still waits for the server. A balance payment whose reply
// is lost (time-out, no reply) is no failure: the panel says
// "支付确认中..." and the poll asks for the order. The poll ends with the
// screen; a poll that ran out says "支付失败" on the panel.
//
// While the pay ways load and while an attempt waits for its order or for
// the provider's app, a waiting indicator shows. The provider's app gets
// providerWait to answer: after that its order is no failure either (the
// player may have paid in the app all the same): as for a lost balance
// reply the panel says "支付确认中..." and the poll's answer is the
// outcome; a late answer of the app is ignored. Main thread only; the poll
// runs on the timer source given at entry (a manual one in tests).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ui_screen.h"
#include "platform/ui/ui_timer.h"
#include "publisher/core/pay_request.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/pay/coupon_picker.h"
#include "publisher/pay/pay_result_panel.h"
#include "publisher/pay/payment_provider_bridge.h"
#include "publisher/pay/web_pay_page.h"
#include "publisher/ui/floating_button.h"

namespace vorel::publisher {

class PayCentre : public std::enable_shared_from_this<PayCentre> {
 public:
  using Success = std::function<void(const std::string& message, const std::string& money)>;
  using Failure = std::function<void(const std::string& message, const std::string& code, const std::string& money)>;

  static constexpr int kPollRequests = 31;
  static constexpr std::chrono::milliseconds kProviderWait{120000};
  static constexpr std::chrono::milliseconds kPollInterval{2000};
  static constexpr double kRowHeight = 50;
  static constexpr double kSubsidyRowHeight = 42;

  // Pay styles.
  enum : int {
    kStyleCoin = 1,
    kStyleVoucher = 4,
    kStyleAlipay = 5,
    kStyleWx = 6,
    kStyleStarCoin = 10,
    kStyleAlipayOther = 31,
    kStyleWxOther = 32
  };

  struct PayWay {
    int style = 0;             // "z"
    std::string name;          // "b"
    bool offersSubsidy = false;  // "c" is 1
  };

  // The order being paid; a new entry replaces it.
  struct Order {
    std::string roleId, serverId, money, couponMoney, payMoney, cpExtend, productName, productDesc;
    std::optional<std::string> couponId;
    std::string gameOrderId;  // kept with the unsettled order for the game
  };

  // The only entry. An amount that is no decimal number is refused with the
  // toast "金额格式异常" (nothing is reported); otherwise the screen shows
  // and loads its pay ways. Alipay orders go through the given bridge and
  // every request through parts; both outlive the screen. One payment at
  // a time: the pay centre the opener opened before (null for none) goes
  // without a word.
  static std::shared_ptr<PayCentre> open(PaymentProviderBridge& payments, FloatingButton& floatingButton,
                                         PublisherParts& parts, const std::shared_ptr<PayCentre>& earlier,
                                         const PayRequest& request, Success success, Failure failure,
                                         UiTimerSource& timers = mainLoopTimerSource());

  Order order;
  std::vector<PayWay> dataSource;
  int payStyle = 0;
  size_t selectedIndex = 0;
  double voucherBalance = 0, coinBalance = 0, starCoinBalance = 0;
  double discount = 1, subsidyDiscount = 1, finalDiscount = 1;
  bool subsidyOffered = false;
  bool subsidyTakesCoupon = false;
  bool isShowCoupon = true;
  bool subsidySelected = false;
  // The client order number of the attempt under way.
  std::string orderNumber;
  // How long the provider's app has to answer an attempt started after
  // this is set (tests shorten it).
  std::chrono::milliseconds providerWait = kProviderWait;

  // Steps of the screen (the user's acts go through the nodes).
  void loadData();
  void initUI();
  void selectRow(size_t row);
  void showPayWay(int style, bool offersSubsidy);
  void toggleSubsidy();
  void goToCoupons();
  void couponChosen(const PickableCoupon& coupon);
  void doPay();
  void payWithFree();
  void loadTimer();
  void pause();
  bool polling() const { return timer_ != 0; }
  bool hudShowing() const;
  bool waitingForProvider() const { return providerTimer_ != 0; }
  int pollRequestsSent() const { return pollSent_; }
  void popAction();

  UiScreen* screen() const { return screen_.get(); }
  PayResultPanel& noticeView() { return notice_; }
  std::shared_ptr<CouponPicker> couponPicker() const { return coupons_; }
  std::shared_ptr<WebPayPage> webPayPage() const { return webPay_; }
  // The first page's node of that name.
  UiNode* node(const std::string& name) const;

 private:
  PayCentre(PaymentProviderBridge& payments, FloatingButton& floatingButton, PublisherParts& parts, Success success,
            Failure failure, UiTimerSource& timers);
  void buildPage();
  void layout();
  void reloadRows();
  void setPayButtonEnabled(bool enabled);
  void showHud();
  void hideHud();
  void waitForProvider();
  void providerAnswered();
  void setCouponTitle(const std::string& title, const char* color);
  std::string amountToPayText() const;
  void showPanel(const std::optional<PaymentError>& error, const std::string& status, const std::string& shown);
  void waitForConfirmation();
  void report(const std::optional<PaymentError>& error, const std::string& status);
  void balanceSucceeded(const std::string& message);
  void balanceFailed(const std::string& message, const std::string& code);
  void checkWithTheServer();
  void orderFailed(const std::string& message);
  void openRebate();
  void screenClosed();

  PaymentProviderBridge& payments_;
  FloatingButton& floatingButton_;
  PublisherParts& parts_;
  Success success_;
  Failure failure_;
  UiTimerSource& timers_;
  std::shared_ptr<UiScreen> screen_;
  UiNode* root_ = nullptr;
  PayResultPanel notice_;
  std::shared_ptr<CouponPicker> coupons_;
  std::shared_ptr<WebPayPage> webPay_;
  UiTimerId timer_ = 0;
  UiTimerId providerTimer_ = 0;
  UiLoadingView* hud_ = nullptr;
  int pollLeft_ = 0;
  int pollSent_ = 0;
  // The attempt whose outcome the player has not been told yet.
  bool attemptOpen_ = false;
};

}  // namespace vorel::publisher

/*
 * Builds the coin purchase page, keeps the chosen amount and pay way, and starts the payment. Taps
 * and typing change priceIndex and alipayChosen, showSelection redraws the marks from them, and
 * doPay works out the final amount before asking for an order. Alipay orders then go to the
 * payment bridge and WeChat orders to a web page. Both ways end in paySuccess, which adds no coins
 * itself but asks the server for the balance. pushOnto must run first, since the other steps look
 * up widgets in the tree it builds.
 */
#include "publisher/pay/coin_top_up.h"

#include <cstdio>
#include <cstdlib>

#include "platform/foundation/run_loop.h"
#include "platform/ui/screen_host.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/pay_api.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/core/session_store.h"
#include "publisher/core/text_checks.h"
#include "publisher/pay/payment_provider_bridge.h"
#include "publisher/ui/toast.h"
#include "publisher/ui/screen_pictures.h"

namespace vorel::publisher {

namespace {
constexpr const char* kPurple = "#6137E7";
}

// Position matters here: priceIndex, the button names "price0" to "price5" and the default amount
// "10" at index 0 all rely on this order.
const std::vector<std::string>& CoinTopUp::priceOptions() {
  static const std::vector<std::string> prices = {"10", "30", "50", "100", "500", "1000"};
  return prices;
}

void CoinTopUp::pushOnto(UiScreen* owner) {
  if (!owner) {
    // Its page a phone's 375 x 667 under the navigation bar.
    ownScreen_ = std::make_shared<UiScreen>("CoinTopUp", UiSize{375, 667 + UiScreen::kNavigationBarHeight});
    ownScreen_->title = "平台币充值";
    ownScreen_->slides = true;
    owner = ownScreen_.get();
    // The handler does nothing when called; its capture is what keeps the controller alive after
    // the caller lets go of it.
    ownScreen_->onClose = [self = shared_from_this()](UiScreen&) {};
  }
  screen_ = owner;
  double width = owner->size.width;
  auto root = makeView("CoinTopUp", {0, 0, width, owner->pageSize().height}, UiColor::rgb(250, 250, 250));
  std::weak_ptr<CoinTopUp> weak = weak_from_this();
  auto icon = std::make_unique<UiImage>("iconView");
  icon->frame = {15, 15, 50, 50};
  setGameIcon(parts_.pictures, *icon, pageValues.count("avatar") ? pageValues["avatar"] : "", "pv_noPic.png",
                        [weak] {
                          if (auto self = weak.lock(); self && self->screen_) self->screen_->update();
                        });
  root->add(std::move(icon));
  root->add(makeLabel("nameL", {75, 15, width - 90, 24}, parts_.session.userName(), 16));
  root->add(
      makeLabel("coinBalance", {75, 42, width - 90, 22}, pageValues.count("money") ? pageValues["money"] : "", 15));
  auto prices = makeView("priceView", {15, 80, width - 30, 100}, UiColor::white());
  // Three buttons share a row with four gaps of 10, hence the 40. On a 375 wide screen the white
  // box is 345 wide and each button about 101.7.
  double w = (width - 30 - 40) / 3;
  for (size_t i = 0; i < priceOptions().size(); ++i) {
    // The remainder gives the column and the whole-number division the row: index 4 lands in
    // column 1, row 1, so its top is at 10 + 45 = 55.
    auto button = makeButton("price" + std::to_string(i), {10 + (i % 3) * (w + 10), 10 + (i / 3) * 45.0, w, 35},
                             priceOptions()[i] + "元", [weak, i](UiNode&) {
                               if (auto self = weak.lock()) self->selectPrice(static_cast<int>(i));
                             });
    button->borderWidth = 1;
    button->cornerRadius = 5;
    button->textAlign = UiNode::Align::Center;
    prices->add(std::move(button));
  }
  root->add(std::move(prices));
  auto field = std::make_unique<UiTextField>("priceF");
  field->frame = {15, 190, width - 30, 36};
  field->placeholder = "其他金额";
  // Only the first edit after a button was chosen has to drop that choice; with priceIndex already
  // -1 there is nothing to redraw.
  field->onChange = [weak](UiNode&) {
    if (auto self = weak.lock(); self && self->priceIndex >= 0) self->textFieldDidBeginEditing();
  };
  root->add(std::move(field));
  root->add(makeButton("aliView", {15, 240, width - 30, 44}, "支付宝", [weak](UiNode&) {
    if (auto self = weak.lock()) self->choosePayWay(true);
  }));
  root->add(makeButton("wxView", {15, 290, width - 30, 44}, "微信", [weak](UiNode&) {
    if (auto self = weak.lock()) self->choosePayWay(false);
  }));
  auto pay = makeButton("payBtn", {15, 350, width - 30, 44}, "立即充值", [weak](UiNode&) {
    if (auto self = weak.lock()) self->doPay();
  });
  pay->background = colorFromHexString(kPurple);
  pay->textColor = UiColor::white();
  pay->textAlign = UiNode::Align::Center;
  root->add(std::move(pay));
  // The raw pointer is taken before the move, after which the page owns the tree. node() searches
  // through it, so it has to be set before showSelection runs.
  root_ = root.get();
  UiPage& page = owner->push("平台币充值", std::move(root));
  page.showsBackButton = true;
  // On a screen given by the caller, the page's back handler holds the controller, so the
  // controller lives as long as that handler does.
  if (!ownScreen_) page.onBack = [self = shared_from_this()] { return false; };
  showSelection();
  if (ownScreen_) parts_.screens.show(ownScreen_);
  // Nothing has been paid yet; this call just replaces the balance passed in by the opener with a
  // fresh one from the server.
  paySuccess();
}

// Redraws everything from priceIndex and alipayChosen. With priceIndex at -1 no button matches, so
// all six get the grey border.
void CoinTopUp::showSelection() {
  for (size_t i = 0; i < priceOptions().size(); ++i) {
    UiNode* button = node("price" + std::to_string(i));
    button->borderColor = static_cast<int>(i) == priceIndex ? colorFromHexString(kPurple) : UiColor::rgb(220, 220, 220);
  }
  node("aliView")->text = std::string(alipayChosen ? "\u25C9 " : "\u25CB ") + "支付宝";
  node("wxView")->text = std::string(alipayChosen ? "\u25CB " : "\u25C9 ") + "微信";
  if (screen_) screen_->update();
}

void CoinTopUp::selectPrice(int index) {
  if (index < 0 || index >= static_cast<int>(priceOptions().size())) return;
  // Emptying the field keeps one source for the amount: either a button or the typed text, not
  // both.
  node("priceF")->text.clear();
  priceIndex = index;
  money = priceOptions()[index];
  showSelection();
}

void CoinTopUp::textFieldDidBeginEditing() {
  // The money value is left alone here, because doPay reads the field again when a typed amount is
  // in use.
  priceIndex = -1;
  showSelection();
}

void CoinTopUp::choosePayWay(bool alipay) {
  alipayChosen = alipay;
  showSelection();
}

void CoinTopUp::doPay() {
  if (priceIndex >= 0) {
    money = priceOptions()[priceIndex];
  } else {
    const std::string& typed = node("priceF")->text;
    // strtod stops at the first character it cannot use and would read "1.2.3" as 1.2, so the
    // isNumber test is needed beside it. Writing the range test as !(value > 0) turns away NaN as
    // well.
    double value = std::strtod(typed.c_str(), nullptr);
    // A typed amount must be a positive decimal ("1.2.3" or "0" buys nothing).
    if (!textcheck::isNumber(typed) || !(value > 0)) {
      Toast::showMessage(parts_.screens, "请输入有效金额", screen_);
      return;
    }
    char buf[64];
    // A typed amount is sent with one decimal, so "25" becomes "25.0", while a button's amount
    // goes out as listed, such as "50".
    std::snprintf(buf, sizeof buf, "%.1f", value);
    money = buf;
  }
  std::weak_ptr<CoinTopUp> weak = weak_from_this();
  if (alipayChosen) {
    PayApi::buyCoinsByAlipay(
        parts_, money,
        [weak, &plug = payments_](const AlipayInfo& info) {
          // The pay way and the order details are stored in the bridge first, because doPay takes
          // neither as an argument.
          plug.setPayWay(0);
          plug.setAlipayInfo(info);
          plug.doPay([weak](unsigned, const std::string& status, const std::optional<PaymentError>&) {
            auto self = weak.lock();
            if (!self) return;
            Toast::showMessage(self->parts_.screens, status, self->screen_);
            // The balance shows what the server holds, whatever the
            // provider's app said.
            if (status == PaymentProviderBridge::kPaidMessage) self->paySuccess();
          });
        },
        [weak](const std::string& message) {
          if (auto self = weak.lock()) Toast::showMessage(self->parts_.screens, message, self->screen_);
        });
    return;
  }
  PayApi::buyCoinsByWeChat(
      parts_, money,
      [weak](const NotifyServer& model) {
        auto self = weak.lock();
        if (!self || !self->screen_) return;
        // Held in a member so the web page object outlives this callback; a later WeChat payment
        // replaces it. Its fields are filled in before pushOnto shows it.
        self->webPay_ = std::make_shared<WebPayPage>(self->parts_.screens, self->parts_.settings, self->parts_.bus);
        self->webPay_->url = model.url.str();
        self->webPay_->sendsReferer = true;
        self->webPay_->title = "微信支付";
        self->webPay_->onPaid = [weak](WebPayPage& page) {
          // The web page is closed before the controller is looked up, so it goes away even if the
          // top-up no longer exists.
          page.pop();
          if (auto self = weak.lock()) self->paySuccess();
        };
        self->webPay_->pushOnto(*self->screen_);
      },
      [weak](const std::string& message) {
        if (auto self = weak.lock()) Toast::showMessage(self->parts_.screens, message, self->screen_);
      });
}

void CoinTopUp::paySuccess() {
  std::weak_ptr<CoinTopUp> weak = weak_from_this();
  // Posting makes the request start from the main loop instead of inside the payment callback or
  // pushOnto that called this.
  RunLoop::main().post([weak] {
    if (auto self = weak.lock()) self->fetchCoinBalance();
  });
}

void CoinTopUp::fetchCoinBalance() {
  SessionStore& session = parts_.session;
  std::weak_ptr<CoinTopUp> weak = weak_from_this();
  parts_.senders.scrambled.postScrambled(
      apipath::kCoinBalance, {{"z", session.appID()}, {"b", session.userName()}},
      [weak](ReplyDocument reply) {
        auto self = weak.lock();
        // The key "z" has two meanings: the app id in the request, the status in the reply. A
        // status other than 1, like a failed request, leaves the last balance on show.
        if (!self || replyStatus(reply, "z") != 1) return;
        std::string balance = ReplyValue::fromJson(replyMember(reply.get(), "b")).str();
        self->node("coinBalance")->text = balance;
        if (self->screen_) self->screen_->update();
        if (self->onBalanceChanged) self->onBalanceChanged(balance);
      },
      [](const UrlError&) {});
}

void installCoinTopUp(PaymentProviderBridge& payments, PublisherParts& parts) {
  parts.topUp.install([&payments, &parts](UiScreen& owner, TopUpRequest request) {
    // Each opening gets its own controller. The local pointer ends with this handler, and the back
    // handler set in pushOnto keeps the object from then on.
    auto topUp = std::make_shared<CoinTopUp>(payments, parts);
    // The values must be in place before pushOnto, which reads the avatar and first balance while
    // building the page.
    topUp->pageValues = std::move(request.pageValues);
    topUp->onBalanceChanged = std::move(request.onBalanceChanged);
    topUp->pushOnto(&owner);
  });
}

}  // namespace vorel::publisher

#pragma once
// The platform-coin top-up ("平台币充值"): the player buys coins for the
// account outside any game order. Six fixed amounts or a typed one,
// Alipay (through the payment bridge) or WeChat (through the web pay page),
// then the balance is asked again; the balance shown is always the
// server's, which is how the player sees whether coins arrived. The Mine
// tab of the user centre opens it from the platform-coin balance. Main
// thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ui_screen.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/pay/payment_provider_bridge.h"
#include "publisher/pay/web_pay_page.h"

namespace vorel::publisher {

class CoinTopUp : public std::enable_shared_from_this<CoinTopUp> {
 public:
  // Alipay goes through the given bridge and the requests through parts;
  // both outlive the screen.
  CoinTopUp(PaymentProviderBridge& payments, PublisherParts& parts) : payments_(payments), parts_(parts) {}

  static const std::vector<std::string>& priceOptions();  // "10" ... "1000"

  // Given by the opener: "avatar" and "money" (the balance shown first).
  std::map<std::string, std::string> pageValues;
  // Told each fresh balance.
  std::function<void(const std::string& balance)> onBalanceChanged;

  std::string money = "10";
  bool alipayChosen = true;
  // Index into priceOptions of the chosen amount button; -1 while a typed
  // amount is used.
  int priceIndex = 0;

  // Pushes the screen onto the owner's screen (or shows a screen of its
  // own when none is given) and refreshes the balance. The pushed page
  // keeps the controller until it is popped.
  void pushOnto(UiScreen* owner);
  void selectPrice(int index);
  void textFieldDidBeginEditing();
  void choosePayWay(bool alipay);
  void doPay();
  void paySuccess();
  void fetchCoinBalance();

  UiScreen* screen() const { return screen_; }
  UiNode* node(const std::string& name) const { return root_ ? root_->find(name) : nullptr; }
  std::shared_ptr<WebPayPage> webPayPage() const { return webPay_; }

 private:
  void showSelection();
  PaymentProviderBridge& payments_;
  PublisherParts& parts_;
  std::shared_ptr<UiScreen> ownScreen_;
  UiScreen* screen_ = nullptr;
  UiNode* root_ = nullptr;
  std::shared_ptr<WebPayPage> webPay_;
};

// Makes the user centre open the top-up (parts.topUp) from now on, its
// Alipay orders going through the given bridge and its requests through
// parts (the bridge lasts while the centre can open it).
void installCoinTopUp(PaymentProviderBridge& payments, PublisherParts& parts);

}  // namespace vorel::publisher

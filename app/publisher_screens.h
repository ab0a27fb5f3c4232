#pragma once
// The publisher SDK's screens as the application opens them: the pay
// centre is the real one (publisher/pay); the login window is the stand-in
// when one is configured, and otherwise the SDK's own (publisher/login).
// With the stand-in
// screens configured the stand-in pay centre answers instead, unless the
// settings ask for the real one beside the stand-in login. Main thread only.

#include <memory>

#include "publisher/core/publisher_parts.h"
#include "publisher/pay/payment_provider_bridge.h"
#include "publisher/sdk/screen_opener.h"
#include "publisher/ui/floating_button.h"

namespace vorel {

namespace publisher {
class LoginWindow;
class PayCentre;
}  // namespace publisher

class StandInScreens;

class PublisherScreens : public publisher::ScreenOpener {
 public:
  // standIns: null for none; standInPay: the stand-ins also answer payments.
  // The pay centre's Alipay orders go through payments, which outlives this.
  // The floating button goes while the screens show and comes back after.
  // The screens' requests go through parts, which outlives this.
  PublisherScreens(std::shared_ptr<StandInScreens> standIns, bool standInPay, publisher::PaymentProviderBridge& payments,
                   publisher::FloatingButton& floatingButton, publisher::PublisherParts& parts)
      : standIns_(std::move(standIns)), standInPay_(standInPay), payments_(payments),
        floatingButton_(floatingButton), parts_(parts) {}

  void openLoginWindow(LoginSuccess success, LoginFailure failure) override;
  void openPayCentre(const publisher::PayRequest& request, PaySuccess success, PayFailure failure) override;

  int payCentresOpened() const { return payCentres_; }
  // The SDK's own login window opened last, while it shows (a new one
  // replaces it), or null.
  std::shared_ptr<publisher::LoginWindow> loginWindow() const;
  // The pay centre opened last, while it lives (a new one replaces it).
  std::shared_ptr<publisher::PayCentre> payCentre() const { return payCentre_.lock(); }

 private:
  std::shared_ptr<StandInScreens> standIns_;
  bool standInPay_;
  publisher::PaymentProviderBridge& payments_;
  publisher::FloatingButton& floatingButton_;
  publisher::PublisherParts& parts_;
  int payCentres_ = 0;
  std::weak_ptr<publisher::LoginWindow> loginWindow_;
  std::weak_ptr<publisher::PayCentre> payCentre_;
};

}  // namespace vorel

#pragma once
// Stand-ins of the publisher SDK's login window and pay centre, for the
// demo road and end-to-end runs until the real screens exist: the login
// signs in at the publisher API with a configured account (a real request
// through the account API), keeps the account as the signed-in one and
// shows the floating button, the pay centre
// answers at once. Each answers
// as configured: succeed, fail, or cancel (nothing, as when the player
// backs out). Main thread only.

#include <memory>
#include <string>

#include "platform/channel/channel_sdk.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/sdk/screen_opener.h"
#include "publisher/ui/floating_button.h"

namespace vorel {

class StandInScreens : public publisher::ScreenOpener, public std::enable_shared_from_this<StandInScreens> {
 public:
  // floatingButton: shown after a login, as the login window does; the
  // login goes through parts. Both outlive this.
  StandInScreens(channel::Outcome outcome, std::string account, std::string password,
                 publisher::FloatingButton& floatingButton, publisher::PublisherParts& parts)
      : outcome_(outcome), account_(std::move(account)), password_(std::move(password)),
        floatingButton_(floatingButton), parts_(parts) {}

  void openLoginWindow(LoginSuccess success, LoginFailure failure) override;
  void openPayCentre(const publisher::PayRequest& request, PaySuccess success, PayFailure failure) override;

  int loginWindowsOpened() const { return loginWindows_; }
  int payCentresOpened() const { return payCentres_; }

 private:
  channel::Outcome outcome_;
  std::string account_;
  std::string password_;
  publisher::FloatingButton& floatingButton_;
  publisher::PublisherParts& parts_;
  int loginWindows_ = 0;
  int payCentres_ = 0;
};

}  // namespace vorel

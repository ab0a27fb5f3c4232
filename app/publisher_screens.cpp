#include "app/publisher_screens.h"

#include "app/stand_in_screens.h"
#include "platform/foundation/log.h"
#include "publisher/login/login_window.h"
#include "publisher/pay/pay_centre.h"

namespace vorel {

void PublisherScreens::openLoginWindow(LoginSuccess success, LoginFailure failure) {
  if (standIns_) {
    standIns_->openLoginWindow(std::move(success), std::move(failure));
    return;
  }
  loginWindow_ = publisher::LoginWindow::open(
      floatingButton_, parts_, loginWindow_.lock(),
      [success](const std::string& loginTime, const std::string& userName, const std::string& sign,
                const std::string& realNameStatus) {
        if (success) success({loginTime, userName, sign, realNameStatus});
      },
      [failure](const std::string& message, const std::string& code) {
        if (failure) failure(message, code);
      });
}

std::shared_ptr<publisher::LoginWindow> PublisherScreens::loginWindow() const {
  auto window = loginWindow_.lock();
  // A window that is gone and one that lives but is no longer shown both give null.
  return window && window->shown() ? window : nullptr;
}

void PublisherScreens::openPayCentre(const publisher::PayRequest& request, PaySuccess success, PayFailure failure) {
  if (standIns_ && standInPay_) {
    standIns_->openPayCentre(request, std::move(success), std::move(failure));
    return;
  }
  ++payCentres_;
  auto opened = publisher::PayCentre::open(payments_, floatingButton_, parts_, payCentre_.lock(), request,
                                          std::move(success), std::move(failure));
  // A refused amount leaves the one before open.
  if (opened) payCentre_ = opened;
}

}  // namespace vorel

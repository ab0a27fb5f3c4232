#include "app/publisher_screens.h"

#include "app/stand_in_screens.h"
#include "publisher/pay/pv_pay_vc.h"
#include "rt2/core/util/log.h"

namespace vorel {

void PublisherScreens::openLoginWindow(LoginSuccess success, LoginFailure failure) {
  if (standIns_) {
    standIns_->openLoginWindow(std::move(success), std::move(failure));
    return;
  }
  logMessage(LOG_ERROR, "the login window is not available in this build");
  if (failure) failure("登录窗口不可用", "501");
}

void PublisherScreens::openPayCentre(const publisher::PVPayRequest& request, PaySuccess success, PayFailure failure) {
  if (standIns_ && standInPay_) {
    standIns_->openPayCentre(request, std::move(success), std::move(failure));
    return;
  }
  ++payCentres_;
  publisher::PVPayVC::loadToPayVC(request.roleId, request.serverId, request.money, request.attach,
                                  request.productName, request.productDesc, std::move(success), std::move(failure));
}

}  // namespace vorel

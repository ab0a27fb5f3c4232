#include "app/stand_in_screens.h"

#include "platform/foundation/log.h"
#include "publisher/core/pv_login_api.h"
#include "publisher/core/share_vale.h"
#include "publisher/ui/ltb_helper_btn.h"

namespace vorel {

using channel::Outcome;

void StandInScreens::openLoginWindow(LoginSuccess success, LoginFailure failure) {
  ++loginWindows_;
  logMessage(LOG_INFO, "stand-in login window opened");
  if (outcome_ == Outcome::Cancel) return;
  if (outcome_ == Outcome::Fail) {
    if (failure) failure("登录失败", "1");
    return;
  }
  publisher::PVLoginAPI::LonginWithUsername(
      account_, password_,
      [success](const publisher::LoginResult& result) {
        // As the login window does: the account becomes the signed-in one,
        // and the floating button comes up over the game.
        publisher::ShareVale::sharedInstance()->setUserName(result.userName.str());
        publisher::LTBHelperBtn::show();
        if (success) {
          success({result.sinceTime.str(), result.userName.str(), result.sign.str(), result.rzStatus.str()});
        }
      },
      [failure](const publisher::PVField& message, const publisher::PVField& code) {
        if (failure) failure(message.str(), code.str());
      });
}

void StandInScreens::openPayCentre(const publisher::PVPayRequest& request, PaySuccess success, PayFailure failure) {
  ++payCentres_;
  logMessage(LOG_INFO, "stand-in pay centre opened for %s yuan", request.money.c_str());
  if (outcome_ == Outcome::Cancel) return;
  if (outcome_ == Outcome::Fail) {
    if (failure) failure("支付失败", "0", request.money);
    return;
  }
  if (success) success("支付成功", request.money);
}

}  // namespace vorel

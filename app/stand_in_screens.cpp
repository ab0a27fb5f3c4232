#include "app/stand_in_screens.h"

#include "platform/foundation/log.h"
#include "publisher/core/login_api.h"
#include "publisher/core/session_store.h"
#include "publisher/ui/floating_button.h"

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
  publisher::LoginApi::loginWithPassword(
      parts_, account_, password_,
      [success, failure, weak = weak_from_this(), &session = parts_.session](const publisher::LoginResult& result) {
        // As the login window does: the account becomes the signed-in one,
        // and the floating button comes up over the game (while the
        // application that owns it is there) and tells a logout in the
        // user centre to the one who asked for the login.
        session.setUserName(result.userName.str());
        if (auto self = weak.lock()) {
          self->floatingButton_.show();
          self->floatingButton_.onLoginFailure = failure;
        }
        if (success) {
          success({result.sinceTime.str(), result.userName.str(), result.sign.str(), result.realNameStatus.str()});
        }
      },
      [failure](const publisher::ReplyValue& message, const publisher::ReplyValue& code) {
        if (failure) failure(message.str(), code.str());
      });
}

void StandInScreens::openPayCentre(const publisher::PayRequest& request, PaySuccess success, PayFailure failure) {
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

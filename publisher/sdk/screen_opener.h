#pragma once
// The one seam through which the SDK facade opens its two big screens, the
// login window and the pay centre. The screens themselves live behind it;
// until one is installed (SdkFacade::setScreenOpener) the facade answers
// every request with a failure it can report, and tests install an opener
// of their own to drive every branch. Main thread only.

#include <functional>
#include <string>

#include "publisher/core/pay_request.h"

namespace vorel::publisher {

// What a finished sign-in hands back: all texts as the account API gave them.
struct LoginOutcome {
  std::string loginTime, userName, sign, realNameStatus;
};

class ScreenOpener {
 public:
  using LoginSuccess = std::function<void(const LoginOutcome& outcome)>;
  // (message, code text); may be called several times while the window is
  // open, and with "-9" when the user logs out later.
  using LoginFailure = std::function<void(const std::string& message, const std::string& code)>;
  // (message, amount)
  using PaySuccess = std::function<void(const std::string& message, const std::string& amount)>;
  // (message, code text, amount); nothing at all when the player backs out.
  using PayFailure =
      std::function<void(const std::string& message, const std::string& code, const std::string& amount)>;

  virtual ~ScreenOpener() = default;
  virtual void openLoginWindow(LoginSuccess success, LoginFailure failure) = 0;
  virtual void openPayCentre(const PayRequest& request, PaySuccess success, PayFailure failure) = 0;
};

}  // namespace vorel::publisher

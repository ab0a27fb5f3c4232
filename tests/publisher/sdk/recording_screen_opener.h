#pragma once
// A login window and pay centre for tests: it records what was opened and
// keeps the callbacks, so a test answers each request as it likes.

#include <string>
#include <vector>

#include "publisher/sdk/screen_opener.h"

namespace vorel::publisher::test {

class RecordingScreenOpener : public ScreenOpener {
 public:
  void openLoginWindow(LoginSuccess success, LoginFailure failure) override {
    loginSuccess = std::move(success);
    loginFailure = std::move(failure);
    ++loginWindows;
  }
  void openPayCentre(const PayRequest& request, PaySuccess success, PayFailure failure) override {
    payRequests.push_back(request);
    paySuccess = std::move(success);
    payFailure = std::move(failure);
  }

  int loginWindows = 0;
  LoginSuccess loginSuccess;
  LoginFailure loginFailure;
  std::vector<PayRequest> payRequests;
  PaySuccess paySuccess;
  PayFailure payFailure;
};

}  // namespace vorel::publisher::test

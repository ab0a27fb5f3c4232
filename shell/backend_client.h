#pragma once
// The operator backend client: the signed login that binds the channel
// user to the operator's account and hands the account data to the game
// ("loginToJS"), the signed pay order, and the unsigned update-list query.
//
// The backend's base address and the signing key are settings: the
// options "shell.backendUrl" and "shell.signKey" of the application's
// settings replace the built-in defaults when set. One client is made where the program is assembled
// and handed to the shell's parts. Main thread.

#include <functional>
#include <string>

#include "platform/foundation/paths.h"
#include "shell/backend_text.h"

namespace vorel {

class BackendRequestSender;
class OverlayPresenter;
class RuntimeFacade;
class RuntimeOptions;
class UserRecord;

class BackendClient {
 public:
  // A login stores the account name in the user record of the folders;
  // the requests go through the sender; the settings are the application's;
  // failures alert on the presenter (the record, the sender, the settings
  // and the presenter outlive the client).
  BackendClient(const AppFolders& folders, UserRecord& user, BackendRequestSender& requests,
                const RuntimeOptions& settings, OverlayPresenter& presenter)
      : folders_(folders), user_(user), requests_(requests), settings_(settings), presenter_(presenter) {}

  static constexpr const char* kLoginPath = "/api/login";
  // What the player reads when a login is refused or its request fails.
  static constexpr const char* kLoginFailedMessage = "登录失败了";
  static constexpr const char* kOrderPath = "/api/quick/order";
  static constexpr const char* kHotPath = "/api/hot";
  static constexpr const char* kGameId = "13";

  // The backend's base address (no trailing "/") and the signing key that
  // the settings name.
  static std::string baseUrl(const RuntimeOptions& settings);
  static std::string signKey(const RuntimeOptions& settings);

  // The facade that receives "loginToJS".
  void setNative(RuntimeFacade* native);
  // Where "loginToJS" goes instead of a facade (embedding hosts, tests).
  void setExternalCaller(std::function<void(const std::string& name, const std::string& value)> caller);

  // Signs the parameters, adds "deviceid" and "gameid" (not signed) and
  // posts them; a reply with code 1 and a data object stores the account
  // name and sends the data to the game; other replies alert "登录失败了";
  // a transport failure does nothing.
  void login(const BackendParameters& parameters);
  // Signs and posts the order; success gets the operator's order id; other
  // replies alert "生成订单失败了"; a transport failure calls failure with
  // the error's user-info text.
  void pay(const BackendParameters& parameters, std::function<void(const std::string& orderId)> success,
           std::function<void(const std::string& message)> failure);
  // The parameters plus "sign".
  BackendParameters withSignature(const BackendParameters& parameters) const;
  // The signature of the parameters: MD5 of the escaped key + sorted text.
  std::string signatureFor(const BackendParameters& parameters) const;
  // Posts the parameters unsigned to the update list; logs the reply.
  void getVersion(const BackendParameters& parameters);

 private:
  const AppFolders folders_;
  UserRecord& user_;
  BackendRequestSender& requests_;
  const RuntimeOptions& settings_;
  OverlayPresenter& presenter_;
  std::function<void(const std::string&, const std::string&)> caller_;
};

}  // namespace vorel

#pragma once
// The one entry of the publisher SDK, called only by the channel adapter:
// start-up, the login window, the logout and role reports, the pay centre,
// the URLs with which the payment provider and the companion app come back
// into the application, and the orientations the application allows.
// The application makes one where it assembles the SDK and hands it to the
// channel adapter; it holds the SDK's start-up. Main thread only;
// callbacks come on the main run loop.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "publisher/core/publisher_parts.h"
#include "publisher/sdk/screen_opener.h"
#include "publisher/sdk/sdk_start_up.h"
#include "publisher/ui/floating_button.h"

namespace vorel::publisher {

class SdkFacade {
 public:
  // Codes of the login failure callback besides the server's own.
  static constexpr int kLoginUpdateRequired = -10;  // "SDK需要更新"
  static constexpr int kLoginLoggedOut = -9;        // "注销" in the user centre
  static constexpr int kLoginUnanswered = 501;
  static constexpr int kLoginCancelled = -11;       // the player closed the window
  static constexpr int kNotSignedIn = -12;          // a payment after a logout, before a sign-in
  static constexpr int kBadAmount = -13;            // a payment whose amount is not a price
  static constexpr const char* kBadAmountMessage = "金额格式异常";

  // The payment provider's return: "MelbixAliPayScheme" + the game id.
  static constexpr const char* kReturnSchemePrefix = "MelbixAliPayScheme";
  // The companion app's quick-login return carries this in its host.
  static constexpr const char* kQuickLoginMarker = "MELBIX_QUICK";
  static constexpr const char* kSendQuickLoginNotification = "SendQuickLogin";

  // The floating button a logout takes away; the reports and the start-up
  // go through parts. Both outlive the facade.
  SdkFacade(FloatingButton& floatingButton, PublisherParts& parts)
      : floatingButton_(floatingButton), parts_(parts), startUp_(parts) {}
  SdkFacade(const SdkFacade&) = delete;
  SdkFacade& operator=(const SdkFacade&) = delete;

  SdkStartUp& startUp() { return startUp_; }
  // The application's folders (the bundle holds the channel's settings).
  const AppFolders& folders() const { return parts_.folders; }

  // What opens the login window and the pay centre. Null: none (the
  // default; requests then fail with "501").
  void setScreenOpener(std::shared_ptr<ScreenOpener> opener) { screenOpener_ = std::move(opener); }

  void didFinishLaunching();

  // success(login time, account name, sign, real-name status);
  // failure(code, message), possibly several times.
  void openLoginWindow(
      std::function<void(const std::string& time, const std::string& name, const std::string& sign,
                         const std::string& realNameStatus)> success,
      std::function<void(int code, const std::string& message)> failure);

  // Hides the floating button, stops its online-time report, tells the
  // server and marks the session logged out.
  void logOut();

  // Refused locally with 2 when a role value is missing; else the server's
  // answer: 1 accepted, 0 refused or unanswered.
  void reportRole(const std::string& roleId, const std::string& roleName, const std::string& roleLevel,
                  const std::string& zoneId, const std::string& zoneName, const std::string& attach,
                  std::function<void(int status)> block);

  // Opens the pay centre; its failure code text reaches the caller as a
  // number. Refused (the player told, failed at once) while no account is
  // signed in and for money that is not a price.
  // Decimal money of at least one cent (channel::payAmountCents).
  static bool isPrice(const std::string& money);
  void openPayCentre(const PayRequest& request,
                     std::function<void(const std::string& message, const std::string& amount)> success,
                     std::function<void(const std::string& message, int code, const std::string& amount)> failed);

  // What a returning URL is for.
  enum class ReturnKind { Ignored, PaymentResult, QuickLogin };
  // Handles a returning URL: a payment result goes to the payment provider's
  // result handler, a quick-login return stores the account. Never logs the
  // URL itself (it may carry a password).
  ReturnKind handleOpenURL(const std::string& url);
  // Where the outcomes of orders sent in an earlier run go (asked about at
  // the next sign-in of their account): the order as it was kept (the
  // channel's and the game's order ids, the amount) and whether it was
  // paid. Null: they are dropped.
  void setRecoveredPaymentHandler(std::function<void(const UnsettledOrder& order, bool paid)> handler);
  // Where payment results go (the Alipay bridge); without one they are
  // dropped with a log line.
  void setPaymentResultHandler(std::function<void(const std::string& url)> handler);

  // The mask for the application's declared orientations (entries such as
  // "UIInterfaceOrientationPortrait"): portrait and landscape 26, portrait
  // only 2, otherwise 24.
  static int supportedInterfaceOrientations(const std::vector<std::string>& declared);

 private:
  FloatingButton& floatingButton_;
  PublisherParts& parts_;
  SdkStartUp startUp_;
  std::shared_ptr<ScreenOpener> screenOpener_;
  std::function<void(const std::string& url)> paymentResultHandler_;
};

}  // namespace vorel::publisher

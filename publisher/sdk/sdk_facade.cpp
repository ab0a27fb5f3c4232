/*
 * Checks each request against the session and start-up state before passing it to the screens, the
 * login API or the return-URL handlers. Refusals are reported through the caller's failure
 * callback before the call returns, so callers must be ready for a callback inside their own call.
 * The signedOut mark links the parts: logOut() sets it, a successful login clears it, and
 * openPayCentre() refuses while it is set. Screen failures arrive with text codes and leave as
 * integers.
 */
#include "publisher/sdk/sdk_facade.h"

#include <strings.h>

#include <cstdlib>

#include "platform/channel/pay_amount.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_bus.h"
#include "platform/foundation/percent_escape.h"
#include "publisher/core/login_api.h"
#include "publisher/core/session_store.h"
#include "publisher/sdk/screen_opener.h"
#include "publisher/ui/floating_button.h"
#include "publisher/ui/toast.h"

namespace vorel::publisher {

namespace {

// The integer a code text starts with ("-9" -9, "501" 501, "" 0).
int codeValue(const std::string& text) { return static_cast<int>(strtol(text.c_str(), nullptr, 10)); }

// Keeps empty parts, so n separators always give n + 1 parts: "a&&b" gives "a", "", "b", and an
// empty text gives one empty part. Callers can therefore use back() without a check.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

void SdkFacade::didFinishLaunching() { startUp_.start(); }

void SdkFacade::openLoginWindow(
    std::function<void(const std::string&, const std::string&, const std::string&, const std::string&)> success,
    std::function<void(int, const std::string&)> failure) {
  // Checked before the opener, so no login window opens while an update is required; each refused
  // attempt shows the update panel again.
  if (startUp_.updateRequired()) {
    if (failure) failure(kLoginUpdateRequired, "SDK需要更新");
    startUp_.showUpdatePanel();
    return;
  }
  // The local copy keeps the opener alive through the call, even if a callback replaces it with
  // setScreenOpener.
  std::shared_ptr<ScreenOpener> opener = screenOpener_;
  if (!opener) {
    logMessage(LOG_ERROR, "the login window is not available in this build");
    if (failure) failure(kLoginUnanswered, "登录窗口不可用");
    return;
  }
  opener->openLoginWindow(
      [this, success](const LoginOutcome& outcome) {
        // Cleared before success runs, so the caller can open the pay centre straight from its
        // callback without being refused as signed out.
        parts_.session.signedOut = false;
        if (success) success(outcome.loginTime, outcome.userName, outcome.sign, outcome.realNameStatus);
        // Orders this account sent in an earlier run and never heard of
        // (the program was ended mid-payment) are asked about now.
        parts_.payOrders.resume(parts_);
      },
      [this, failure](const std::string& message, const std::string& code) {
        // The player logged out in the user centre: the session ends as
        // with a logout the game asks for, before the caller hears it.
        if (codeValue(code) == kLoginLoggedOut) logOut();
        // Runs after logOut(), so a caller that starts a new login from here does so with the old
        // session already ended. A code text without a leading number arrives as 0.
        if (failure) failure(codeValue(code), message);
      });
}

// Serves both the game's own logout and a "-9" from the login window. It calls no login callback,
// so the game's logout has to update its own state, as ChannelAdapter::logout does.
void SdkFacade::logOut() {
  floatingButton_.hide();
  if (floatingButton_.timerRunning()) floatingButton_.stopTimer();
  LoginApi::reportLogout(parts_);
  parts_.session.setLoginStyle(2);
  // From here openPayCentre refuses every payment until a login succeeds.
  parts_.session.signedOut = true;
}

void SdkFacade::reportRole(const std::string& roleId, const std::string& roleName, const std::string& roleLevel,
                           const std::string& zoneId, const std::string& zoneName, const std::string& attach,
                           std::function<void(int)> block) {
  // attach is not checked because it is optional; the channel adapter sends it empty.
  if (roleId.empty() || roleName.empty() || roleLevel.empty() || zoneId.empty() || zoneName.empty()) {
    if (block) block(2);
    return;
  }
  std::map<std::string, std::string> role{{"roleId", roleId},   {"roleName", roleName}, {"roleLevel", roleLevel},
                                          {"zoneId", zoneId},   {"zoneName", zoneName}, {"ext", attach}};
  LoginApi::reportRole(
      parts_, role,
      [block] {
        if (block) block(1);
      },
      [block](const ReplyValue&) {
        // A refusal and a missing answer both end as 0; the reply's details are not passed on.
        if (block) block(0);
      });
}

bool SdkFacade::isPrice(const std::string& money) {
  // The rule the command bridge checked the game's amount by.
  return channel::payAmountCents(money).has_value();
}

// Checks the session first, then the amount, then the opener, and stops at the first that fails.
// With a logged-out account and a bad amount, the caller hears only kNotSignedIn. The player sees
// a toast for the first two; a missing opener is only logged and reported with 501.
void SdkFacade::openPayCentre(const PayRequest& request,
                              std::function<void(const std::string&, const std::string&)> success,
                              std::function<void(const std::string&, int, const std::string&)> failed) {
  const std::string& money = request.money;
  if (parts_.session.signedOut) {
    // The account logged out: nothing is paid for it.
    logMessage(LOG_WARNING, "no pay centre: no account is signed in");
    Toast::showMessage(parts_.screens, "请先登录");
    if (failed) failed("请先登录", kNotSignedIn, money);
    return;
  }
  if (!isPrice(money)) {
    // Read as nothing, it would be sold for nothing.
    logMessage(LOG_WARNING, "no pay centre: the amount is not a price");
    Toast::showMessage(parts_.screens, kBadAmountMessage);
    if (failed) failed(kBadAmountMessage, kBadAmount, money);
    return;
  }
  std::shared_ptr<ScreenOpener> opener = screenOpener_;
  if (!opener) {
    logMessage(LOG_ERROR, "the pay centre is not available in this build");
    if (failed) failed("支付中心不可用", kLoginUnanswered, money);
    return;
  }
  opener->openPayCentre(request, success,
                        [failed](const std::string& message, const std::string& code, const std::string& amount) {
                          // Turns the code text into a number, so "501" arrives as 501; message
                          // and amount pass through unchanged.
                          if (failed) failed(message, codeValue(code), amount);
                        });
}

SdkFacade::ReturnKind SdkFacade::handleOpenURL(const std::string& url) {
  size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return ReturnKind::Ignored;
  std::string scheme = url.substr(0, schemeEnd);
  // Schemes compare without case: the system hands them over in either.
  std::string expected = kReturnSchemePrefix + parts_.session.gameID();
  // The sizes are compared as well because strcasecmp stops at a zero byte and would overlook
  // whatever follows one in the scheme.
  if (scheme.size() != expected.size() || strcasecmp(scheme.c_str(), expected.c_str()) != 0) {
    return ReturnKind::Ignored;
  }
  size_t hostStart = schemeEnd + 3;
  size_t hostEnd = url.find_first_of("/?#", hostStart);
  std::string host = url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  if (host == "safepay") {
    if (paymentResultHandler_) {
      paymentResultHandler_(url);
    } else {
      logMessage(LOG_WARNING, "a payment result came back, but no payment provider is installed");
    }
    // Counts as a payment result even when no handler was there to take it.
    return ReturnKind::PaymentResult;
  }
  // The marker may stand anywhere in the host, since the account data follows it in the same host
  // text.
  if (host.find(kQuickLoginMarker) == std::string::npos) return ReturnKind::Ignored;
  // The account is the second part and the password the last: "MARK&bob&pw" stores bob and pw, and
  // parts between them are ignored.
  std::vector<std::string> items = split(host, '&');
  // A return without an account and a password carries nothing to store.
  if (items.size() < 3 || items[1].empty()) {
    logMessage(LOG_WARNING, "a quick-login return without an account was ignored");
    return ReturnKind::Ignored;
  }
  // Only the answer to a quick login this program asked for moments ago
  // may change the stored account; any other program could send the URL.
  if (!parts_.quickLogin.takePending()) {
    logMessage(LOG_WARNING, "a quick-login return that this program did not ask for was ignored");
    return ReturnKind::Ignored;
  }
  SessionStore& session = parts_.session;
  // Unescaped only after the split, so an escaped "%26" inside an account or password becomes "&"
  // without being taken for a separator.
  session.setUserName(percentUnescape(items[1]));
  session.setPassword(percentUnescape(items.back()));
  // Posted once both values are stored, so a listener that reads the session finds the new
  // account.
  parts_.bus.post(kSendQuickLoginNotification);
  return ReturnKind::QuickLogin;
}

void SdkFacade::setRecoveredPaymentHandler(std::function<void(const UnsettledOrder&, bool)> handler) {
  // The handler lives in parts_, which outlives the facade, so an owner whose handler captures
  // itself must clear it before it goes, as the adapter's destructor does.
  parts_.payOrders.onRecovered = std::move(handler);
}

void SdkFacade::setPaymentResultHandler(std::function<void(const std::string&)> handler) {
  paymentResultHandler_ = std::move(handler);
}

// Matches by substring, so "PortraitUpsideDown" counts as portrait, and either landscape side
// alone gives the full landscape mask 24. Both kinds give 26, which is 2 + 24; an empty or unknown
// list falls back to 24.
int SdkFacade::supportedInterfaceOrientations(const std::vector<std::string>& declared) {
  bool portrait = false;
  bool landscape = false;
  for (const std::string& entry : declared) {
    if (entry.find("Portrait") != std::string::npos) portrait = true;
    if (entry.find("Left") != std::string::npos || entry.find("Right") != std::string::npos) landscape = true;
  }
  if (portrait && landscape) return 26;
  if (portrait) return 2;
  return 24;
}

}  // namespace vorel::publisher

#pragma once
// An in-process stand-in of the payment provider's client library the
// application is built against. The real library takes a server-signed
// order text, lets the player pay in the provider's app or page, and comes
// back by opening the application with a URL of the application's return
// scheme; the application hands that URL back to the library, which reads
// the result out of it.
//
// Here the "provider's app" answers as configured (setBehaviour): a result
// status ("9000" paid, "6001" cancelled, or any other) with a memo, or no
// return at all (the player stays in the provider's app). The return URL
// goes out through the URL opener the application installs, at the next
// turn of the main run loop, exactly as a system hand-off would arrive:
//
//   <scheme>://safepay/?resultStatus=<status>&memo=<memo>&result=<order>
//
// (values percent-escaped). The library never decides whether an order was
// paid: only the publisher's server does.
//
// Rules: main thread only; completions run on it. One provider is made
// where the program is assembled and handed to the payment bridge.

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vorel::payprovider {

// "resultStatus", "memo", "result" (the order text the result is for).
using ResultDic = std::map<std::string, std::string>;

inline constexpr const char* kStatusPaid = "9000";
inline constexpr const char* kStatusCancelled = "6001";
inline constexpr const char* kResultHost = "safepay";

struct ProviderBehaviour {
  std::string resultStatus = kStatusPaid;
  std::string memo;
  // False: the player never comes back (nothing is returned).
  bool returns = true;
};

class PayProvider {
 public:
  using Completion = std::function<void(const ResultDic& result)>;
  using UrlOpener = std::function<void(const std::string& url)>;

  PayProvider() = default;
  PayProvider(const PayProvider&) = delete;
  PayProvider& operator=(const PayProvider&) = delete;

  void setBehaviour(const ProviderBehaviour& behaviour) { behaviour_ = behaviour; }
  const ProviderBehaviour& behaviour() const { return behaviour_; }
  // How the provider's app opens the application (the application's own
  // URL road). Without one, a return is dropped with a log line.
  void setUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }

  // Starts paying the order text; the player comes back through the return
  // scheme. The completion is the library's own, used only when the
  // provider's page runs inside the application, which the stand-in never
  // does (kept for the caller's log).
  void payOrder(const std::string& orderString, const std::string& fromScheme, Completion completion);
  // Reads a return URL: false (nothing called) when it is no result of
  // this provider; otherwise the completion gets its dictionary.
  bool processOrderWithPaymentResult(const std::string& url, Completion completion);

  // The URL the provider's app opens the application with.
  static std::string resultUrl(const std::string& scheme, const ResultDic& result);

  // Orders handed over so far (tests, the log).
  int ordersStarted() const { return ordersStarted_; }
  void reset();

 private:
  ProviderBehaviour behaviour_;
  UrlOpener opener_;
  int ordersStarted_ = 0;
  // A return still on its way finds the provider gone once this is.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vorel::payprovider

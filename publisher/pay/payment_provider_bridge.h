#pragma once
// The bridge to the payment provider's client library: it hands the
// server-signed order text of an Alipay order to the provider, and turns the
// provider's result, which comes back into the application as a URL of the
// return scheme, into the SDK's own result callback.
//
// A result only says what the provider's app saw; it never proves that the
// order is paid (the pay screens ask the publisher's server for that). A
// result is taken once, and only while an order is pending and only for
// that order (its "result" names the order text): a second or a forged
// return URL is dropped with a log line.
//
// One payment at a time: a new doPay replaces the callback and the order
// of the previous one. The application makes one where it assembles the
// SDK and hands it to the pay screens and the return URL road. Main thread
// only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/payprovider/pay_provider.h"
#include "publisher/core/reply_models.h"

namespace vorel::publisher {

class SessionStore;

// An error of a payment result: a domain text, a code and the provider's
// memo.
struct PaymentError {
  std::string domain;
  int64_t code = 0;
  std::string errorInfo;
};

class PaymentProviderBridge {
 public:
  static constexpr const char* kPaidMessage = "充值成功";
  static constexpr const char* kCancelledMessage = "取消充值";
  static constexpr const char* kFailedMessage = "充值失败";
  // (pay way, message, error: none on the provider's success)
  using ResultHandler =
      std::function<void(unsigned payWay, const std::string& message, const std::optional<PaymentError>& error)>;

  // The game id of the return scheme comes from the session store, which
  // outlives the bridge.
  explicit PaymentProviderBridge(SessionStore& session) : session_(session) {}
  PaymentProviderBridge(const PaymentProviderBridge&) = delete;
  PaymentProviderBridge& operator=(const PaymentProviderBridge&) = delete;
  // The payment provider's library the bridge hands orders to (made where
  // the program is assembled, and outlives the bridge; null: none). A reset
  // keeps it.
  void setProvider(payprovider::PayProvider* provider) { provider_ = provider; }

  // "MelbixAliPayScheme" + the game id.
  std::string returnScheme() const;

  void setPayWay(unsigned payWay) { payWay_ = payWay; }
  unsigned payWay() const { return payWay_; }
  void setAlipayInfo(const AlipayInfo& info) { alipayInfo_ = info; }
  const AlipayInfo& alipayInfo() const { return alipayInfo_; }

  // Keeps the callback; with pay way 0 hands the order to the provider.
  void doPay(ResultHandler block);
  void payWithProvider();
  // Whether an order waits for its result.
  bool pending() const { return pending_; }

  // A result of the provider: taken only as described above.
  void setProviderResult(const payprovider::ResultDic& reply);
  const payprovider::ResultDic& providerResult() const { return providerResult_; }

  // The application's return URL road: a URL the provider can read goes
  // to setProviderResult.
  void handlePaymentResultUrl(const std::string& url);

  // Back to a fresh bridge (tests, the end of a run).
  void reset();

 private:
  SessionStore& session_;
  payprovider::PayProvider* provider_ = nullptr;
  unsigned payWay_ = 0;
  AlipayInfo alipayInfo_;
  payprovider::ResultDic providerResult_;
  ResultHandler onResult_;
  bool pending_ = false;
  std::string pendingOrder_;
};

}  // namespace vorel::publisher

/*
 * Carries one order to the provider and its result back. The owner sets the order and the pay way,
 * then doPay stores the callback and hands over the signed text; the result enters through
 * handlePaymentResultUrl, and setProviderResult compares it with pendingOrder_ before the callback
 * hears of it.
 */
#include "publisher/pay/payment_provider_bridge.h"

#include <cstdlib>

#include "platform/foundation/log.h"
#include "publisher/core/session_store.h"

namespace vorel::publisher {

std::string PaymentProviderBridge::returnScheme() const { return "MelbixAliPayScheme" + session_.gameID(); }

// The callback is dropped without being called, and a result that arrives later is ignored because
// nothing is pending.
void PaymentProviderBridge::reset() {
  payWay_ = 0;
  alipayInfo_ = {};
  providerResult_.clear();
  onResult_ = nullptr;
  pending_ = false;
  pendingOrder_.clear();
}

void PaymentProviderBridge::doPay(ResultHandler block) {
  onResult_ = std::move(block);
  if (payWay_ == 0) payWithProvider();
}

void PaymentProviderBridge::payWithProvider() {
  pendingOrder_ = alipayInfo_.signedOrder.str();
  pending_ = !pendingOrder_.empty();
  if (!pending_) logMessage(LOG_WARNING, "payment: the order has no signed order text; nothing to pay");
  if (!provider_) {
    logMessage(LOG_WARNING, "payment: no payment provider to hand the order to");
    return;
  }
  // This callback only logs. The outcome is taken from the return URL alone, where it is checked
  // against the pending order.
  provider_->payOrder(pendingOrder_, returnScheme(), [](const payprovider::ResultDic& r) {
    auto it = r.find("resultStatus");
    logMessage(LOG_INFO, "回调 = %s", it == r.end() ? "" : it->second.c_str());
  });
}

void PaymentProviderBridge::setProviderResult(const payprovider::ResultDic& reply) {
  if (!pending_) {
    logMessage(LOG_WARNING, "payment: a result came back while no payment waits for one; ignored");
    return;
  }
  auto order = reply.find("result");
  // A reply without "result" counts as a mismatch too. The order stays pending, so its own result
  // can still be taken afterwards.
  if (order == reply.end() || order->second != pendingOrder_) {
    logMessage(LOG_WARNING, "payment: a result came back for another order than the one pending; ignored");
    return;
  }
  // Cleared before the callback runs: a repeated reply is then dropped, and a doPay made inside
  // the callback keeps the pending mark it sets.
  pending_ = false;
  providerResult_ = reply;
  auto found = reply.find("resultStatus");
  std::string status = found == reply.end() ? "" : found->second;
  auto memo = reply.find("memo");
  std::string info = memo == reply.end() ? "" : memo->second;
  // The callback may start the next payment: report from a copy.
  ResultHandler block = onResult_;
  if (status == payprovider::kStatusPaid) {
    if (block) block(payWay_, kPaidMessage, std::nullopt);
  } else if (status == payprovider::kStatusCancelled) {
    if (block) block(payWay_, kCancelledMessage, PaymentError{"支付失败,用户取消支付", 6001, info});
  } else {
    // A status that does not begin with a number gives code 0, so the presence of the error, not
    // its code, marks the failure.
    int64_t code = std::strtoll(status.c_str(), nullptr, 10);
    if (block) block(payWay_, kFailedMessage, PaymentError{"支付失败", code, info});
  }
}

void PaymentProviderBridge::handlePaymentResultUrl(const std::string& url) {
  bool read = provider_ && provider_->processOrderWithPaymentResult(
      url, [this](const payprovider::ResultDic& reply) { setProviderResult(reply); });
  if (!read) logMessage(LOG_WARNING, "payment: a return URL the provider cannot read; ignored");
}

}  // namespace vorel::publisher

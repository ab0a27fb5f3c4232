#pragma once
// The pay calls of the publisher SDK: paying a game order from a balance
// (platform coins, vouchers, star coins), creating a payment-provider app
// order or a WeChat web-pay order, buying platform coins, and the start-up
// information. Each builds its keys from the order and the login state in
// the session store of the parts given, posts them scrambled through their
// senders and calls exactly one callback on the main run loop. No order
// state is kept here: the pay centre keeps the order.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <rapidjson/document.h>

#include "publisher/core/api_values.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/core/reply_models.h"

namespace vorel::publisher::PayApi {

// A game order as the pay centre passes it; all texts.
struct PayOrder {
  std::string money;      // the order amount
  std::string realMoney;  // what is paid after coupon and discount
  std::optional<std::string> cid;  // the chosen coupon; left out when none
  std::string sb;         // "1" with the subsidy chosen, else "0"
  std::string orderNumber;
  std::string discount;
  std::string roleId, serverId, productName, productDesc;
  std::string cpExtend;   // the channel's order id
};

// Kinds ("z") of the balance payments and of the provider orders.
inline constexpr const char* kKindCoin = "ptb";
inline constexpr const char* kKindVoucher = "djq";
inline constexpr const char* kKindStarCoin = "xb";
inline constexpr const char* kKindAlipay = "zfb";
inline constexpr const char* kKindWx = "wx";

// The keys of a balance payment (coins, vouchers, star coins). The client
// order number goes as "order", so that the order's state can be asked
// for when the reply is lost.
RequestParameters balancePayParameters(SessionStore& session, const char* kind, const PayOrder& order);
// The keys of a provider order (Alipay app, WeChat web pay): the order
// number goes as "x"; "h" is the stored identifier for the Alipay app and
// the live advertising identifier for WeChat.
RequestParameters providerOrderParameters(SessionStore& session, const char* kind, const PayOrder& order);
// The keys of a platform-coin purchase.
RequestParameters buyCoinParameters(SessionStore& session, const char* kind, const std::string& money);

// (message, status text); a missing reply gives ("服务器错误", "501").
inline constexpr const char* kNoReplyCode = "501";
using BalanceFailed = std::function<void(const std::string& message, const std::string& code)>;
// A refusal with status 11 (the order needs no payment) gives "11".
using OrderFailed = std::function<void(const std::string& message)>;

void payWithCoins(PublisherParts& parts, const PayOrder& order, std::function<void(const CoinPayResult&)> success,
                  BalanceFailed failed);
void payWithVouchers(PublisherParts& parts, const PayOrder& order, std::function<void(const DiscountPayWay&)> success,
                       BalanceFailed failed);
void payWithStarCoins(PublisherParts& parts, const PayOrder& order,
                         std::function<void(const DiscountPayWay&)> success, BalanceFailed failed);
// path: "AlipayappBillion/apppay" or "AlipayappotherBillion/apppay".
void orderAlipayAppPay(PublisherParts& parts, const PayOrder& order, const std::string& path,
                             std::function<void(const AlipayInfo&)> success, OrderFailed failed);
// path: "Wxh5Billion/h5pay" or "Wxh5otherBillion/h5pay". The page address
// is the reply's "data".
void orderWechatWebPay(PublisherParts& parts, const PayOrder& order, const std::string& path,
                      std::function<void(const NotifyServer&)> success, OrderFailed failed);

// Platform coins for the amount in yuan.
void buyCoinsByAlipay(PublisherParts& parts, const std::string& money, std::function<void(const AlipayInfo&)> success,
                               OrderFailed failed);
void buyCoinsByWeChat(PublisherParts& parts, const std::string& money, std::function<void(const NotifyServer&)> success,
                           OrderFailed failed);

// Asks the server whether the order of that client order number, paid by
// the signed-in account, is paid ("Pay/getUserSuccess": "z" the account,
// "x" the order number). answered(true) for a reply whose "z" is 1,
// answered(false) for another reply; no reply calls noAnswer.
void queryOrder(PublisherParts& parts, const std::string& orderNumber, std::function<void(bool paid)> answered,
                std::function<void()> noAnswer);

// Posts the identity keys scrambled to "Service/getkefu". A reply whose
// "code" is 1 calls success with its "data" (null when it has none);
// another status calls nothing; no reply calls failed("服务器错误").
void fetchStartUpInfo(PublisherParts& parts, std::function<void(const rapidjson::Value* data)> success,
                  std::function<void(const std::string& message)> failed);

}  // namespace vorel::publisher::PayApi

/*
 * Sends the payment requests and sorts their replies. A parameter builder reads the session and
 * the order, post sends the result scrambled, and balancePay or providerOrder splits the answer
 * into accepted, refused and unanswered; the payment calls differ mainly in path, kind, reply keys
 * and model. queryOrder uses post directly, and fetchStartUpInfo goes straight to the sender.
 * Nothing is kept between calls: the handlers carry copies of the callbacks.
 */
#include "publisher/core/pay_api.h"

#include "publisher/core/api_paths.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/core/session_store.h"

namespace vorel::publisher::PayApi {

namespace {

constexpr const char* kOs = "ios";
// The order needs no payment.
constexpr int64_t kStatusFree = 11;


void addCoupon(RequestParameters& p, const PayOrder& order) {
  // A missing and an empty coupon are treated alike: cid is left out.
  if (order.cid && !order.cid->empty()) p["cid"] = *order.cid;
}

std::string text(const ReplyDocument& reply, const char* key) {
  return ReplyValue::fromJson(replyMember(reply.get(), key)).str();
}

// One scrambled post whose reply goes to onReply and whose missing reply
// goes to onNoReply.
void post(PublisherParts& parts, const std::string& path, const RequestParameters& parameters,
          std::function<void(const ReplyDocument&)> onReply, std::function<void()> onNoReply) {
  // Both functions are called without a check and must not be empty; the callers pass lambdas that
  // test the outer callbacks themselves.
  parts.senders.scrambled.postScrambled(
      path, parameters, [onReply](ReplyDocument reply) { onReply(reply); },
      [onNoReply](const UrlError&) { onNoReply(); });
}

// Passes on the model when z is 1, otherwise the message under c with the value of z as its code.
// The parameters are built before the request leaves, so later changes to the session do not touch
// it.
template <typename Model>
void balancePay(PublisherParts& parts, const char* path, const char* kind, const PayOrder& order,
                std::function<void(const Model&)> success, BalanceFailed failed) {
  post(
      parts, path, balancePayParameters(parts.session, kind, order),
      [success, failed](const ReplyDocument& reply) {
        if (!reply) {
          // A reply that does not decode tells the player no more than a
          // missing one: both are the server's fault.
          if (failed) failed(kServerError, kNoReplyCode);
        } else if (replyStatus(reply, "z") == 1) {
          if (success) success(Model::fromReply(reply.get()));
        } else if (failed) {
          failed(text(reply, "c"), text(reply, "z"));
        }
      },
      [failed] {
        if (failed) failed(kServerError, kNoReplyCode);
      });
}

// status 1: accepted; 11 on a game order: "11"; other: the message under
// messageKey.
template <typename Model>
void providerOrder(PublisherParts& parts, const std::string& path, const RequestParameters& parameters,
                   const char* statusKey, const char* messageKey, std::function<Model(const ReplyDocument&)> model,
                   std::function<void(const Model&)> success, OrderFailed failed, bool gameOrder = true) {
  // Copied into strings, as the handlers may run after this function has returned.
  const std::string status = statusKey, message = messageKey;
  post(
      parts, path, parameters,
      [=](const ReplyDocument& reply) {
        if (!reply) {
          if (failed) failed(kServerError);
        } else if (replyStatus(reply, status.c_str()) == 1) {
          // The caller's function builds the model, because orderWechatWebPay fills its own
          // instead of using fromReply.
          if (success) success(model(reply));
        } else if (gameOrder && replyStatus(reply, status.c_str()) == kStatusFree) {
          // An order that needs no payment arrives through failed as the text 11, so a caller must
          // look for it before showing an error. With gameOrder false the same status gives the
          // reply's message instead.
          if (failed) failed("11");
        } else if (failed) {
          failed(text(reply, message.c_str()));
        }
      },
      [failed] {
        if (failed) failed(kServerError);
      });
}

AlipayInfo alipayInfo(const ReplyDocument& reply) { return AlipayInfo::fromReply(reply.get()); }
NotifyServer notifyServer(const ReplyDocument& reply) { return NotifyServer::fromReply(reply.get()); }

}  // namespace

// The letters are this request's own and do not carry over to providerOrderParameters: c is the
// device identifier here and the user name there, x the role here and the order number there.
// Empty values are left out.
RequestParameters balancePayParameters(SessionStore& session, const char* kind, const PayOrder& order) {
  RequestParameters p = nonEmptyParameters({{"z", kind},
                             {"p", order.money},
                             {"b", order.realMoney},
                             {"xx", order.discount},
                             {"sb", order.sb},
                             {"c", session.deviceIdentifier()},
                             {"d", session.appID()},
                             {"e", session.channelId()},
                             {"f", session.userName()},
                             {"x", order.roleId},
                             {"h", order.serverId},
                             {"j", session.gameID()},
                             {"k", order.productName},
                             {"l", order.productDesc},
                             {"y", order.cpExtend},
                             {"tr", session.subUserName()},
                             {"order", order.orderNumber},
                             {"os", kOs}});
  addCoupon(p, order);
  return p;
}

// The order number goes under x, not under order as in balancePayParameters, and j holds the app
// ID, where that function puts the game ID.
RequestParameters providerOrderParameters(SessionStore& session, const char* kind, const PayOrder& order) {
  // The platform offers no advertising identifier: the live one is the
  // stored device identifier as well.
  RequestParameters p = nonEmptyParameters({{"z", kind},
                             {"p", order.money},
                             {"b", order.realMoney},
                             {"xx", order.discount},
                             {"sb", order.sb},
                             {"c", session.userName()},
                             {"d", order.roleId},
                             {"e", order.serverId},
                             {"f", session.gameID()},
                             {"x", order.orderNumber},
                             {"h", session.deviceIdentifier()},
                             {"j", session.appID()},
                             {"k", session.channelId()},
                             {"l", order.productName},
                             {"y", order.productDesc},
                             {"n", order.cpExtend},
                             {"tr", session.subUserName()},
                             {"os", kOs}});
  addCoupon(p, order);
  return p;
}

// A coin purchase carries no role, product, order number or coupon. The amount goes under b alone,
// without p, and j is the game ID, where providerOrderParameters has the app ID.
RequestParameters buyCoinParameters(SessionStore& session, const char* kind, const std::string& money) {
  return nonEmptyParameters({{"z", kind},
                   {"b", money},
                   {"c", session.userName()},
                   {"os", kOs},
                   {"h", session.deviceIdentifier()},
                   {"j", session.gameID()},
                   {"k", session.channelId()}});
}

void payWithCoins(PublisherParts& parts, const PayOrder& order, std::function<void(const CoinPayResult&)> success,
                  BalanceFailed failed) {
  balancePay<CoinPayResult>(parts, apipath::kPayWithCoins, kKindCoin, order, std::move(success),
                            std::move(failed));
}

void payWithVouchers(PublisherParts& parts, const PayOrder& order, std::function<void(const DiscountPayWay&)> success,
                       BalanceFailed failed) {
  balancePay<DiscountPayWay>(parts, apipath::kPayWithVouchers, kKindVoucher, order, std::move(success),
                             std::move(failed));
}

void payWithStarCoins(PublisherParts& parts, const PayOrder& order,
                         std::function<void(const DiscountPayWay&)> success, BalanceFailed failed) {
  // Same reply model as the vouchers; only path and kind differ.
  balancePay<DiscountPayWay>(parts, apipath::kPayWithStarCoins, kKindStarCoin, order, std::move(success),
                             std::move(failed));
}

void orderAlipayAppPay(PublisherParts& parts, const PayOrder& order, const std::string& path,
                             std::function<void(const AlipayInfo&)> success, OrderFailed failed) {
  // The caller chooses the path; z holds the status and b the refusal text.
  providerOrder<AlipayInfo>(parts, path, providerOrderParameters(parts.session, kKindAlipay, order), "z", "b",
                            alipayInfo, std::move(success), std::move(failed));
}

void orderWechatWebPay(PublisherParts& parts, const PayOrder& order, const std::string& path,
                      std::function<void(const NotifyServer&)> success, OrderFailed failed) {
  // Unlike the other provider orders, this reply has its status under code and its message under
  // msg. The address is the data entry itself, so the model is filled by hand and its other fields
  // keep their defaults.
  providerOrder<NotifyServer>(
      parts, path, providerOrderParameters(parts.session, kKindWx, order), "code", "msg",
      [](const ReplyDocument& reply) {
        NotifyServer model;
        model.url = ReplyValue::fromJson(replyMember(reply.get(), "data"));
        return model;
      },
      std::move(success), std::move(failed));
}

void buyCoinsByAlipay(PublisherParts& parts, const std::string& money, std::function<void(const AlipayInfo&)> success,
                               OrderFailed failed) {
  // The last argument, false, marks a coin purchase, for which status 11 is an ordinary refusal.
  providerOrder<AlipayInfo>(parts, apipath::kBuyCoinsWithAlipay, buyCoinParameters(parts.session, kKindAlipay, money),
                            "z", "b", alipayInfo, std::move(success), std::move(failed), false);
}

void buyCoinsByWeChat(PublisherParts& parts, const std::string& money, std::function<void(const NotifyServer&)> success,
                           OrderFailed failed) {
  // Here the model comes from fromReply and the status from z, unlike orderWechatWebPay.
  providerOrder<NotifyServer>(parts, apipath::kBuyCoinsWithWechat, buyCoinParameters(parts.session, kKindWx, money),
                              "z", "b", notifyServer, std::move(success), std::move(failed), false);
}

void queryOrder(PublisherParts& parts, const std::string& orderNumber, std::function<void(bool paid)> answered,
                std::function<void()> noAnswer) {
  // Both entries are sent even when empty, since nonEmptyParameters is not used.
  RequestParameters p{{"z", parts.session.userName()}, {"x", orderNumber}};
  post(
      parts, apipath::kPayResult, p,
      [answered](const ReplyDocument& reply) {
        // A reply that does not decode counts as not paid; noAnswer is kept for no reply at all.
        // So z at 1 gives true, and z at 0 or an unreadable body gives false.
        if (answered) answered(reply && replyStatus(reply, "z") == 1);
      },
      [noAnswer] {
        if (noAnswer) noAnswer();
      });
}

void fetchStartUpInfo(PublisherParts& parts, std::function<void(const rapidjson::Value*)> success,
                  std::function<void(const std::string&)> failed) {
  SessionStore& session = parts.session;
  RequestParameters parameters{{"z", session.appID()},
                          {"x", std::string("ios")},
                          {"v", std::string(kSdkVersion)},
                          {"g", session.gameID()},
                          {"f", session.channelId()}};
  parts.senders.scrambled.postScrambled(
      apipath::kStartUpInfo, parameters,
      [success](ReplyDocument reply) {
        // Any other status ends the call with neither callback run, so a caller must not wait for
        // one.
        if (replyStatus(reply, "code") != 1) return;
        // The pointer leads into the reply's document: success must copy what it wants to keep.
        if (success) success(replyMember(reply.get(), "data"));
      },
      [failed](const UrlError&) {
        if (failed) failed("服务器错误");
      });
}

}  // namespace vorel::publisher::PayApi

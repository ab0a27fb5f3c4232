/*
 * Turns a game order or a coin purchase into a request, posts it and gives the reply to the
 * caller's callbacks. Each public call picks a path and a kind and has its keys built from the
 * order and the ShareVale session; balancePay() or providerOrder() then reads the status and
 * chooses between success and failed. The start-up information is posted on its own and follows
 * different rules. Nothing about an order is kept here, so a retry has to come from the caller.
 */
#include "publisher/core/pv_pay_api.h"

#include "publisher/core/pv_api_paths.h"
#include "publisher/core/pv_senders.h"
#include "publisher/core/share_vale.h"

namespace vorel::publisher::PVPayAPI {

namespace {

constexpr const char* kCode501 = "501";
constexpr const char* kOs = "ios";
// The order needs no payment.
constexpr int64_t kStatusFree = 11;


// An absent coupon and an empty one are treated alike: the "cid" key is not sent.
void addCoupon(PVParameters& p, const PVPayOrder& order) {
  if (order.cid && !order.cid->empty()) p["cid"] = *order.cid;
}

std::string text(const PVReply& reply, const char* key) {
  return PVField::fromJson(pvMember(reply.get(), key)).str();
}

// One scrambled post whose reply goes to onReply and whose missing reply
// goes to onNoReply.
void post(const std::string& path, const PVParameters& parameters, std::function<void(const PVReply&)> onReply,
          std::function<void()> onNoReply) {
  // Both handlers are called without a check, so they must be set; the helpers below pass lambdas
  // that test the caller's own callbacks.
  NetWorkManager::sharedInstance().PostCouponURL(
      path, parameters, [onReply](PVReply reply) { onReply(reply); },
      [onNoReply](const UrlError&) { onNoReply(); });
}

// Shared by the three balance payments, which differ only in path, kind and reply model. Model
// needs a static responseWithDic(). Status 1 under "z" is success; any other status goes to failed
// with the message under "c" and the status as text.
template <typename Model>
void balancePay(const char* path, const char* kind, const PVPayOrder& order, std::function<void(const Model&)> success,
                BalanceFailed failed) {
  post(
      path, balancePayParameters(kind, order),
      [success, failed](const PVReply& reply) {
        if (!reply) {
          // A reply that does not decode tells the player no more than a
          // missing one: both are the server's fault.
          if (failed) failed(kServerError, kCode501);
        } else if (pvStatus(reply, "z") == 1) {
          if (success) success(Model::responseWithDic(reply.get()));
        } else if (failed) {
          failed(text(reply, "c"), text(reply, "z"));
        }
      },
      [failed] {
        if (failed) failed(kServerError, kCode501);
      });
}

// status 1: accepted; 11 on a game order: "11"; other: the message under
// messageKey.
template <typename Model>
void providerOrder(const std::string& path, const PVParameters& parameters, const char* statusKey,
                   const char* messageKey, std::function<Model(const PVReply&)> model,
                   std::function<void(const Model&)> success, OrderFailed failed, bool gameOrder = true) {
  // Copied into strings so that the reply handler does not depend on how long the caller's key
  // pointers live.
  const std::string status = statusKey, message = messageKey;
  post(
      path, parameters,
      [=](const PVReply& reply) {
        if (!reply) {
          if (failed) failed(kServerError);
        } else if (pvStatus(reply, status.c_str()) == 1) {
          if (success) success(model(reply));
        } else if (gameOrder && pvStatus(reply, status.c_str()) == kStatusFree) {
          if (failed) failed("11");
        } else if (failed) {
          failed(text(reply, message.c_str()));
        }
      },
      [failed] {
        if (failed) failed(kServerError);
      });
}

AlipayInfo alipayInfo(const PVReply& reply) { return AlipayInfo::responseWithDic(reply.get()); }
NotifyServer notifyServer(const PVReply& reply) { return NotifyServer::responseWithDic(reply.get()); }

}  // namespace

// The letters belong to this kind of request and do not match providerOrderParameters(): "c" is
// the device identifier here and the account there, "x" the role here and the order number there.
// Both amounts are sent: an order of 100 with 90 left to pay goes as "p" 100 and "b" 90.
PVParameters balancePayParameters(const char* kind, const PVPayOrder& order) {
  auto s = ShareVale::sharedInstance();
  PVParameters p = nonEmptyParameters({{"z", kind},
                             {"p", order.money},
                             {"b", order.realMoney},
                             {"xx", order.discount},
                             {"sb", order.sb},
                             {"c", s->idfaStr()},
                             {"d", s->appID()},
                             {"e", s->chanelid()},
                             {"f", s->userName()},
                             {"x", order.roleId},
                             {"h", order.serverId},
                             {"j", s->gameID()},
                             {"k", order.productName},
                             {"l", order.productDesc},
                             {"y", order.cpExtend},
                             {"tr", s->subUserName()},
                             {"os", kOs}});
  // Added last, outside the list, because the coupon is optional and may hold no value to list.
  addCoupon(p, order);
  return p;
}

// Serves both the Alipay and the WeChat orders; only the kind under "z" tells them apart. Amounts,
// discount and subsidy use the same letters as a balance payment, the other letters mostly do not.
PVParameters providerOrderParameters(const char* kind, const PVPayOrder& order) {
  auto s = ShareVale::sharedInstance();
  // The platform offers no advertising identifier: the live one is the
  // stored device identifier as well.
  PVParameters p = nonEmptyParameters({{"z", kind},
                             {"p", order.money},
                             {"b", order.realMoney},
                             {"xx", order.discount},
                             {"sb", order.sb},
                             {"c", s->userName()},
                             {"d", order.roleId},
                             {"e", order.serverId},
                             {"f", s->gameID()},
                             {"x", order.orderNumber},
                             {"h", s->idfaStr()},
                             {"j", s->appID()},
                             {"k", s->chanelid()},
                             {"l", order.productName},
                             {"y", order.productDesc},
                             {"n", order.cpExtend},
                             {"tr", s->subUserName()},
                             {"os", kOs}});
  addCoupon(p, order);
  return p;
}

// A purchase has no game order behind it, so no role, server, coupon or order number is sent. The
// amount goes under "b" alone, without a "p", and "j" is the game here where a provider order has
// the app.
PVParameters buyCoinParameters(const char* kind, const std::string& money) {
  auto s = ShareVale::sharedInstance();
  return nonEmptyParameters({{"z", kind},
                   {"b", money},
                   {"c", s->userName()},
                   {"os", kOs},
                   {"h", s->idfaStr()},
                   {"j", s->gameID()},
                   {"k", s->chanelid()}});
}

void doPtbPayWithMoney(const PVPayOrder& order, std::function<void(const PtbPay&)> success, BalanceFailed failed) {
  // The coin payment has a reply model of its own; vouchers and star coins share DiscountPayWay.
  balancePay<PtbPay>(pvpath::kTtbpayBillionTtbnew, kKindCoin, order, std::move(success), std::move(failed));
}

void doDjqPayWithMoney(const PVPayOrder& order, std::function<void(const DiscountPayWay&)> success,
                       BalanceFailed failed) {
  balancePay<DiscountPayWay>(pvpath::kTtbpayBillionDjqpay, kKindVoucher, order, std::move(success),
                             std::move(failed));
}

void doStarsPayWithMoney(const PVPayOrder& order, std::function<void(const DiscountPayWay&)> success,
                         BalanceFailed failed) {
  balancePay<DiscountPayWay>(pvpath::kTtbpayBillionStarcoinpay, kKindStarCoin, order, std::move(success),
                             std::move(failed));
}

void doAlipayAppPayWithMoney(const PVPayOrder& order, const std::string& path,
                             std::function<void(const AlipayInfo&)> success, OrderFailed failed) {
  // The caller chooses the path, but the reply is read the same way for each: status under "z",
  // message under "b".
  providerOrder<AlipayInfo>(path, providerOrderParameters(kKindAlipay, order), "z", "b", alipayInfo,
                            std::move(success), std::move(failed));
}

void doWxPayWithMoney(const PVPayOrder& order, const std::string& path,
                      std::function<void(const NotifyServer&)> success, OrderFailed failed) {
  // This reply has its status under "code" and its message under "msg", so the keys differ from
  // the Alipay order's.
  providerOrder<NotifyServer>(
      path, providerOrderParameters(kKindWx, order), "code", "msg",
      [](const PVReply& reply) {
        // Filled by hand because the page address is the value of "data" itself; notifyServer(),
        // which reads the model from the whole reply, serves the coin purchase instead.
        NotifyServer model;
        model.url = PVField::fromJson(pvMember(reply.get(), "data"));
        return model;
      },
      std::move(success), std::move(failed));
}

void doBuyPtbByAlipayWithMoney(const std::string& money, std::function<void(const AlipayInfo&)> success,
                               OrderFailed failed) {
  // The final false marks this as no game order, so status 11 is reported like any other refusal.
  providerOrder<AlipayInfo>(pvpath::kAlipayAlipay, buyCoinParameters(kKindAlipay, money), "z", "b", alipayInfo,
                            std::move(success), std::move(failed), false);
}

void doBuyPtbByWxWithMoney(const std::string& money, std::function<void(const NotifyServer&)> success,
                           OrderFailed failed) {
  // Unlike the WeChat game order, this reply uses "z" and "b", and the model is read from the
  // whole reply.
  providerOrder<NotifyServer>(pvpath::kWxh5ptbWxpay, buyCoinParameters(kKindWx, money), "z", "b", notifyServer,
                              std::move(success), std::move(failed), false);
}

void doGetSdkInfo(std::function<void(const rapidjson::Value*)> success,
                  std::function<void(const std::string&)> failed) {
  auto share = ShareVale::sharedInstance();
  // Built directly, without nonEmptyParameters(), so each key is listed whatever its value. The
  // app, game and channel must be in ShareVale before this call to be of use to the server.
  PVParameters parameters{{"z", share->appID()},
                          {"x", std::string("ios")},
                          {"v", std::string(PVSdkVersion)},
                          {"g", share->gameID()},
                          {"f", share->chanelid()}};
  NetWorkManager::sharedInstance().PostCouponURL(
      pvpath::kServiceGetkefu, parameters,
      [success](PVReply reply) {
        // Another status ends here without a callback, so a caller must not wait for one of the
        // two to arrive.
        if (pvStatus(reply, "code") != 1) return;
        // The value passed on belongs to the reply, which this handler holds only while it runs;
        // success must copy whatever it needs later.
        if (success) success(pvMember(reply.get(), "data"));
      },
      [failed](const UrlError&) {
        // Reached only when the transport fails; a refusal by the server does not come here.
        if (failed) failed("服务器错误");
      });
}

}  // namespace vorel::publisher::PVPayAPI

/*
 * Builds the reply models from tables that pair a model's member with its JSON key. fromFields
 * walks such a table and fills each member through get, which looks the key up and wraps the
 * result in a ReplyValue. Values that are not plain ReplyValue members, such as the bool
 * realNameRequired, or that sit deeper in the reply are set by hand afterwards. A key means
 * different things in different replies, so each table stands alone.
 */
#include "publisher/core/reply_models.h"

#include <initializer_list>
#include <utility>

namespace vorel::publisher {

namespace {

ReplyValue get(const rapidjson::Value* reply, const char* key) { return ReplyValue::fromJson(replyMember(reply, key)); }

// The member pointers let one loop fill any model. Members inherited from ReplyModel, such as
// code, fit as well, because a pointer to a base member converts to one of the derived type.
template <typename Model>
using FieldList = std::initializer_list<std::pair<ReplyValue Model::*, const char*>>;

// A model whose fields are the reply's entries, one key each.
template <typename Model>
Model fromFields(const rapidjson::Value* reply, FieldList<Model> fields) {
  // Members missing from the table keep their default, and the order of the pairs does not matter
  // unless a member is listed twice.
  Model model;
  for (const auto& [member, key] : fields) model.*member = get(reply, key);
  return model;
}

}  // namespace

ReplyModel ReplyModel::fromReply(const rapidjson::Value*) { return {}; }

LoginResult LoginResult::fromReply(const rapidjson::Value* reply) {
  using R = LoginResult;
  // The model type is spelled out because it cannot be deduced from nested braces.
  R r = fromFields<R>(reply, {{&R::code, "z"},
                            {&R::userName, "b"},
                            {&R::password, "c"},
                            {&R::sign, "d"},
                            {&R::sinceTime, "e"},
                            {&R::message, "x"},
                            {&R::sessionId, "sid"},
                            {&R::realNameAsked, "rz"},
                            {&R::isCancel, "ic"},
                            {&R::realNameChecked, "isck"},
                            {&R::realNameStatus, "nrz"},
                            {&R::timeLimit, "lmit"}});
  // A bool cannot go into the table, which takes ReplyValue members only, so it is converted here.
  r.realNameRequired = get(reply, "frz").boolValue();
  return r;
}

// sign and sinceTime are not in the table and stay empty after a registration.
RegisterResult RegisterResult::fromReply(const rapidjson::Value* reply) {
  using R = RegisterResult;
  return fromFields<R>(reply, {{&R::code, "z"}, {&R::userName, "b"}, {&R::password, "c"}, {&R::message, "d"}});
}

RealNameResult RealNameResult::fromReply(const rapidjson::Value* reply) {
  using R = RealNameResult;
  R r =
      fromFields<R>(reply, {{&R::code, "z"}, {&R::message, "b"}, {&R::realNameStatus, "nrz"}, {&R::timeLimit, "lmit"}});
  r.realNameRequired = get(reply, "frz").boolValue();
  return r;
}

GetNotice GetNotice::fromReply(const rapidjson::Value* reply) {
  using R = GetNotice;
  R r = fromFields<R>(reply, {{&R::code, "code"}, {&R::message, "msg"}});
  // The notice itself is one level down, so its fields are looked up in "data", while code and
  // message come from the top level.
  const rapidjson::Value* data = replyMember(reply, "data");
  r.content = get(data, "content");
  // Written as text, so 0 reads "0"; an absent status stays empty.
  r.status = get(data, "status").str();
  r.noticeId = get(data, "id");
  return r;
}

CoinBalanceResult CoinBalanceResult::fromReply(const rapidjson::Value* reply) {
  using R = CoinBalanceResult;
  return fromFields<R>(reply, {{&R::code, "z"}, {&R::coinBalance, "b"}, {&R::message, "c"}});
}

CoinPayResult CoinPayResult::fromReply(const rapidjson::Value* reply) {
  using R = CoinPayResult;
  return fromFields<R>(reply, {{&R::code, "z"}, {&R::message, "c"}, {&R::orderID, "b"}});
}

DiscountPayWay DiscountPayWay::fromReply(const rapidjson::Value* reply) {
  using R = DiscountPayWay;
  return fromFields<R>(reply, {{&R::code, "z"}, {&R::message, "c"}, {&R::orderID, "b"}});
}

GetMyDiscountResult GetMyDiscountResult::fromReply(const rapidjson::Value* reply) {
  using R = GetMyDiscountResult;
  return fromFields<R>(reply, {{&R::code, "z"}, {&R::discountNum, "b"}, {&R::message, "c"}});
}

// Neither code nor message is read from this reply; signedOrder is the only field a caller can
// test.
AlipayInfo AlipayInfo::fromReply(const rapidjson::Value* reply) {
  using R = AlipayInfo;
  return fromFields<R>(reply, {{&R::signedOrder, "c"}});
}

NotifyServer NotifyServer::fromReply(const rapidjson::Value* reply) {
  using R = NotifyServer;
  return fromFields<R>(reply, {{&R::message, "b"}, {&R::code, "z"}, {&R::url, "c"}});
}

OrderRecords OrderRecords::fromReply(const rapidjson::Value* reply) {
  using R = OrderRecords;
  R r;
  const rapidjson::Value* data = replyMember(reply, "data");
  // Leaves hasDataArray false, so a caller can tell a missing list from an empty one, for which it
  // is true and rows is empty.
  if (!data || !data->IsArray()) return r;
  r.hasDataArray = true;
  for (const auto& element : data->GetArray()) {
    // Each row is itself an OrderRecords with only its order fields set. "z" is the order id here,
    // whereas other replies use it for the status.
    r.rows.push_back(fromFields<R>(&element, {{&R::orderID, "z"},
                                                   {&R::amount, "b"},
                                                   {&R::payType, "paytype"},
                                                   {&R::createdSinceTime, "create_time"},
                                                   {&R::createdTime, "d"}}));
  }
  return r;
}

}  // namespace vorel::publisher

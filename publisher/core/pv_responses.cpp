/*
 * Turns the parsed JSON of a reply into structs of copied PVField values. The responseWithDic
 * functions start from an empty model and fetch their keys through get, which chains pvMember and
 * PVField::fromJson, so a missing key leaves an absent field instead of failing. The short keys
 * have no shared meaning across replies: "d" is the sign in LoginResult but the message in
 * RegisterResult.
 */
#include "publisher/core/pv_responses.h"

namespace vorel::publisher {

namespace {

PVField get(const rapidjson::Value* dic, const char* key) { return PVField::fromJson(pvMember(dic, key)); }

}  // namespace

PVBaseResponse PVBaseResponse::responseWithDic(const rapidjson::Value*) { return {}; }

LoginResult LoginResult::responseWithDic(const rapidjson::Value* dic) {
  LoginResult r;
  r.code = get(dic, "z");
  r.userName = get(dic, "b");
  r.urserPwd = get(dic, "c");
  r.sign = get(dic, "d");
  r.sinceTime = get(dic, "e");
  r.mesage = get(dic, "x");
  r.sid = get(dic, "sid");
  r.rz = get(dic, "rz");
  r.isCancel = get(dic, "ic");
  r.isck = get(dic, "isck");
  // A plain bool, so a missing "frz" reads the same as a false one; 1, "1" and true all give true.
  r.isMustRZ = get(dic, "frz").boolValue();
  r.rzStatus = get(dic, "nrz");
  r.lmitTime = get(dic, "lmit");
  return r;
}

RegisterResult RegisterResult::responseWithDic(const rapidjson::Value* dic) {
  RegisterResult r;
  r.code = get(dic, "z");
  r.userName = get(dic, "b");
  r.userPwd = get(dic, "c");
  r.mesage = get(dic, "d");
  return r;
}

rzResult rzResult::responseWithDic(const rapidjson::Value* dic) {
  rzResult r;
  r.code = get(dic, "z");
  r.mesage = get(dic, "b");
  r.isMustRZ = get(dic, "frz").boolValue();
  r.rzStatus = get(dic, "nrz");
  r.lmitTime = get(dic, "lmit");
  return r;
}

GetNotice GetNotice::responseWithDic(const rapidjson::Value* dic) {
  GetNotice r;
  r.code = get(dic, "code");
  r.mesage = get(dic, "msg");
  // May be null; pvMember accepts that, so a reply without "data" gives absent fields.
  const rapidjson::Value* data = pvMember(dic, "data");
  r.content = get(data, "content");
  PVField status = get(data, "status");
  // Written as text, so 0 reads "0"; an absent status stays empty.
  r.status = status.str();
  r.noticeId = get(data, "id");
  return r;
}

GetMyPtbResult GetMyPtbResult::responseWithDic(const rapidjson::Value* dic) {
  GetMyPtbResult r;
  r.code = get(dic, "z");
  r.ptb = get(dic, "b");
  r.mesage = get(dic, "c");
  return r;
}

PtbPay PtbPay::responseWithDic(const rapidjson::Value* dic) {
  PtbPay r;
  r.code = get(dic, "z");
  r.mesage = get(dic, "c");
  r.orderID = get(dic, "b");
  return r;
}

DiscountPayWay DiscountPayWay::responseWithDic(const rapidjson::Value* dic) {
  DiscountPayWay r;
  r.code = get(dic, "z");
  r.mesage = get(dic, "c");
  r.orderID = get(dic, "b");
  return r;
}

GetMyDiscountResult GetMyDiscountResult::responseWithDic(const rapidjson::Value* dic) {
  GetMyDiscountResult r;
  r.code = get(dic, "z");
  r.discountNum = get(dic, "b");
  r.mesage = get(dic, "c");
  return r;
}

// code and mesage stay empty here, so a caller can judge this reply by signStr alone.
AlipayInfo AlipayInfo::responseWithDic(const rapidjson::Value* dic) {
  AlipayInfo r;
  r.signStr = get(dic, "c");
  return r;
}

NotifyServer NotifyServer::responseWithDic(const rapidjson::Value* dic) {
  NotifyServer r;
  r.messge = get(dic, "b");
  r.code = get(dic, "z");
  r.url = get(dic, "c");
  return r;
}

OrderRecords OrderRecords::responseWithDic(const rapidjson::Value* dic) {
  OrderRecords r;
  const rapidjson::Value* data = pvMember(dic, "data");
  // hasDataArray stays false here, which tells a reply without a list from one whose list is
  // empty.
  if (!data || !data->IsArray()) return r;
  r.hasDataArray = true;
  for (const auto& element : data->GetArray()) {
    // One type serves as both list and row. Inside a row "z" is the order id, not the status, and
    // an element that is not an object still adds a row of absent fields.
    OrderRecords item;
    item.orderID = get(&element, "z");
    item.amount = get(&element, "b");
    item.Paytype = get(&element, "paytype");
    item.creatSinceTime = get(&element, "create_time");
    item.creatTime = get(&element, "d");
    r.dataArray.push_back(std::move(item));
  }
  return r;
}

}  // namespace vorel::publisher

#pragma once
// Reply models of the account and pay calls. Each is built from one reply
// dictionary by its responseWithDic, which reads exactly its keys and
// leaves the other fields empty; values are copied as they arrived (see
// PVField). A null or non-object reply gives an empty model.

#include <vector>

#include "publisher/core/pv_values.h"

namespace vorel::publisher {

struct PVBaseResponse {
  PVField code;    // status
  PVField mesage;  // message
  // An empty model: callers that need a bare one set mesage themselves.
  static PVBaseResponse responseWithDic(const rapidjson::Value* dic);
};

// Phone-code, token and password logins.
struct LoginResult : PVBaseResponse {
  PVField userName, urserPwd, sign, sinceTime, sid, rz, isCancel, isck;
  bool isMustRZ = false;
  PVField rzStatus, lmitTime;
  static LoginResult responseWithDic(const rapidjson::Value* dic);
};

struct RegisterResult : PVBaseResponse {
  PVField userName, userPwd, sign, sinceTime;
  static RegisterResult responseWithDic(const rapidjson::Value* dic);
};

// Real-name check.
struct rzResult : PVBaseResponse {
  bool isMustRZ = false;
  PVField rzStatus, lmitTime;
  static rzResult responseWithDic(const rapidjson::Value* dic);
};

struct GetNotice : PVBaseResponse {
  PVField content;
  std::string status;  // "data"."status" as text
  PVField noticeId;
  static GetNotice responseWithDic(const rapidjson::Value* dic);
};

struct GetMyPtbResult : PVBaseResponse {
  PVField ptb;
  static GetMyPtbResult responseWithDic(const rapidjson::Value* dic);
};

struct PtbPay : PVBaseResponse {
  PVField orderID;
  static PtbPay responseWithDic(const rapidjson::Value* dic);
};

struct DiscountPayWay : PVBaseResponse {
  PVField orderID;
  static DiscountPayWay responseWithDic(const rapidjson::Value* dic);
};

struct GetMyDiscountResult : PVBaseResponse {
  PVField discountNum;
  static GetMyDiscountResult responseWithDic(const rapidjson::Value* dic);
};

// The signed order text for the payment provider.
struct AlipayInfo : PVBaseResponse {
  PVField signStr;
  static AlipayInfo responseWithDic(const rapidjson::Value* dic);
};

struct NotifyServer : PVBaseResponse {
  PVField messge, url;
  static NotifyServer responseWithDic(const rapidjson::Value* dic);
};

struct OrderRecords : PVBaseResponse {
  bool hasDataArray = false;  // "data" was an array
  std::vector<OrderRecords> dataArray;
  PVField orderID, amount, Paytype, creatTime, creatSinceTime;
  static OrderRecords responseWithDic(const rapidjson::Value* dic);
};

}  // namespace vorel::publisher

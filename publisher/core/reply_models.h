#pragma once
// Reply models of the account and pay calls. Each is built from one reply
// dictionary by its responseWithDic, which reads exactly its keys and
// leaves the other fields empty; values are copied as they arrived (see
// ReplyValue). A null or non-object reply gives an empty model.

#include <vector>

#include "publisher/core/api_values.h"

namespace vorel::publisher {

struct ReplyModel {
  ReplyValue code;    // status
  ReplyValue mesage;  // message
  // An empty model: callers that need a bare one set mesage themselves.
  static ReplyModel responseWithDic(const rapidjson::Value* dic);
};

// Phone-code, token and password logins.
struct LoginResult : ReplyModel {
  ReplyValue userName, urserPwd, sign, sinceTime, sid, rz, isCancel, isck;
  bool isMustRZ = false;
  ReplyValue rzStatus, lmitTime;
  static LoginResult responseWithDic(const rapidjson::Value* dic);
};

struct RegisterResult : ReplyModel {
  ReplyValue userName, userPwd, sign, sinceTime;
  static RegisterResult responseWithDic(const rapidjson::Value* dic);
};

// Real-name check.
struct RealNameResult : ReplyModel {
  bool isMustRZ = false;
  ReplyValue rzStatus, lmitTime;
  static RealNameResult responseWithDic(const rapidjson::Value* dic);
};

struct GetNotice : ReplyModel {
  ReplyValue content;
  std::string status;  // "data"."status" as text
  ReplyValue noticeId;
  static GetNotice responseWithDic(const rapidjson::Value* dic);
};

struct CoinBalanceResult : ReplyModel {
  ReplyValue ptb;
  static CoinBalanceResult responseWithDic(const rapidjson::Value* dic);
};

struct CoinPayResult : ReplyModel {
  ReplyValue orderID;
  static CoinPayResult responseWithDic(const rapidjson::Value* dic);
};

struct DiscountPayWay : ReplyModel {
  ReplyValue orderID;
  static DiscountPayWay responseWithDic(const rapidjson::Value* dic);
};

struct GetMyDiscountResult : ReplyModel {
  ReplyValue discountNum;
  static GetMyDiscountResult responseWithDic(const rapidjson::Value* dic);
};

// The signed order text for the payment provider.
struct AlipayInfo : ReplyModel {
  ReplyValue signStr;
  static AlipayInfo responseWithDic(const rapidjson::Value* dic);
};

struct NotifyServer : ReplyModel {
  ReplyValue messge, url;
  static NotifyServer responseWithDic(const rapidjson::Value* dic);
};

struct OrderRecords : ReplyModel {
  bool hasDataArray = false;  // "data" was an array
  std::vector<OrderRecords> dataArray;
  ReplyValue orderID, amount, Paytype, creatTime, creatSinceTime;
  static OrderRecords responseWithDic(const rapidjson::Value* dic);
};

}  // namespace vorel::publisher

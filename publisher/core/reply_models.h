#pragma once
// Reply models of the account and pay calls. Each is built from one reply
// dictionary by its responseWithDic, which reads exactly its keys and
// leaves the other fields empty; values are copied as they arrived (see
// ReplyValue). A null or non-object reply gives an empty model.

#include <vector>

#include "publisher/core/api_values.h"

namespace vorel::publisher {

struct ReplyModel {
  ReplyValue code;  // status
  ReplyValue message;
  // An empty model: callers that need a bare one set message themselves.
  static ReplyModel responseWithDic(const rapidjson::Value* dic);
};

// Phone-code, token and password logins.
struct LoginResult : ReplyModel {
  ReplyValue userName, password, sign, sinceTime, sessionId, realNameAsked, isCancel, realNameChecked;
  bool realNameRequired = false;
  ReplyValue realNameStatus, timeLimit;
  static LoginResult responseWithDic(const rapidjson::Value* dic);
};

struct RegisterResult : ReplyModel {
  ReplyValue userName, password, sign, sinceTime;
  static RegisterResult responseWithDic(const rapidjson::Value* dic);
};

// Real-name check.
struct RealNameResult : ReplyModel {
  bool realNameRequired = false;
  ReplyValue realNameStatus, timeLimit;
  static RealNameResult responseWithDic(const rapidjson::Value* dic);
};

struct GetNotice : ReplyModel {
  ReplyValue content;
  std::string status;  // "data"."status" as text
  ReplyValue noticeId;
  static GetNotice responseWithDic(const rapidjson::Value* dic);
};

struct CoinBalanceResult : ReplyModel {
  ReplyValue coinBalance;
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
  ReplyValue signedOrder;
  static AlipayInfo responseWithDic(const rapidjson::Value* dic);
};

struct NotifyServer : ReplyModel {
  ReplyValue url;
  static NotifyServer responseWithDic(const rapidjson::Value* dic);
};

struct OrderRecords : ReplyModel {
  bool hasDataArray = false;  // "data" was an array
  std::vector<OrderRecords> dataArray;
  ReplyValue orderID, amount, payType, createdTime, createdSinceTime;
  static OrderRecords responseWithDic(const rapidjson::Value* dic);
};

}  // namespace vorel::publisher

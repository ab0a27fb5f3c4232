#pragma once
// Reply models of the account and pay calls. Each is built from one reply
// dictionary by its fromReply, which reads exactly its keys and
// leaves the other fields empty; values are copied as they arrived (see
// ReplyValue). A null or non-object reply gives an empty model.

#include <vector>

#include "publisher/core/api_values.h"

namespace vorel::publisher {

struct ReplyModel {
  ReplyValue code;  // status
  ReplyValue message;
  // An empty model: callers that need a bare one set message themselves.
  static ReplyModel fromReply(const rapidjson::Value* dic);
};

// Phone-code, token and password logins.
struct LoginResult : ReplyModel {
  ReplyValue userName, password, sign, sinceTime, sessionId, realNameAsked, isCancel, realNameChecked;
  bool realNameRequired = false;
  ReplyValue realNameStatus, timeLimit;
  static LoginResult fromReply(const rapidjson::Value* dic);
};

struct RegisterResult : ReplyModel {
  ReplyValue userName, password, sign, sinceTime;
  static RegisterResult fromReply(const rapidjson::Value* dic);
};

// Real-name check.
struct RealNameResult : ReplyModel {
  bool realNameRequired = false;
  ReplyValue realNameStatus, timeLimit;
  static RealNameResult fromReply(const rapidjson::Value* dic);
};

struct GetNotice : ReplyModel {
  ReplyValue content;
  std::string status;  // "data"."status" as text
  ReplyValue noticeId;
  static GetNotice fromReply(const rapidjson::Value* dic);
};

struct CoinBalanceResult : ReplyModel {
  ReplyValue coinBalance;
  static CoinBalanceResult fromReply(const rapidjson::Value* dic);
};

struct CoinPayResult : ReplyModel {
  ReplyValue orderID;
  static CoinPayResult fromReply(const rapidjson::Value* dic);
};

struct DiscountPayWay : ReplyModel {
  ReplyValue orderID;
  static DiscountPayWay fromReply(const rapidjson::Value* dic);
};

struct GetMyDiscountResult : ReplyModel {
  ReplyValue discountNum;
  static GetMyDiscountResult fromReply(const rapidjson::Value* dic);
};

// The signed order text for the payment provider.
struct AlipayInfo : ReplyModel {
  ReplyValue signedOrder;
  static AlipayInfo fromReply(const rapidjson::Value* dic);
};

struct NotifyServer : ReplyModel {
  ReplyValue url;
  static NotifyServer fromReply(const rapidjson::Value* dic);
};

struct OrderRecords : ReplyModel {
  bool hasDataArray = false;  // "data" was an array
  std::vector<OrderRecords> dataArray;
  ReplyValue orderID, amount, payType, createdTime, createdSinceTime;
  static OrderRecords fromReply(const rapidjson::Value* dic);
};

}  // namespace vorel::publisher

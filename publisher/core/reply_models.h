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
  static ReplyModel fromReply(const rapidjson::Value* reply);
};

// Phone-code, token and password logins.
struct LoginResult : ReplyModel {
  ReplyValue userName, password, sign, sinceTime, sessionId, realNameAsked, isCancel, realNameChecked;
  bool realNameRequired = false;
  ReplyValue realNameStatus, timeLimit;
  static LoginResult fromReply(const rapidjson::Value* reply);
};

struct RegisterResult : ReplyModel {
  ReplyValue userName, password, sign, sinceTime;
  static RegisterResult fromReply(const rapidjson::Value* reply);
};

// Real-name check.
struct RealNameResult : ReplyModel {
  bool realNameRequired = false;
  ReplyValue realNameStatus, timeLimit;
  static RealNameResult fromReply(const rapidjson::Value* reply);
};

struct GetNotice : ReplyModel {
  ReplyValue content;
  std::string status;  // "data"."status" as text
  ReplyValue noticeId;
  static GetNotice fromReply(const rapidjson::Value* reply);
};

struct CoinBalanceResult : ReplyModel {
  ReplyValue coinBalance;
  static CoinBalanceResult fromReply(const rapidjson::Value* reply);
};

struct CoinPayResult : ReplyModel {
  ReplyValue orderID;
  static CoinPayResult fromReply(const rapidjson::Value* reply);
};

struct DiscountPayWay : ReplyModel {
  ReplyValue orderID;
  static DiscountPayWay fromReply(const rapidjson::Value* reply);
};

struct GetMyDiscountResult : ReplyModel {
  ReplyValue discountNum;
  static GetMyDiscountResult fromReply(const rapidjson::Value* reply);
};

// The signed order text for the payment provider.
struct AlipayInfo : ReplyModel {
  ReplyValue signedOrder;
  static AlipayInfo fromReply(const rapidjson::Value* reply);
};

struct NotifyServer : ReplyModel {
  ReplyValue url;
  static NotifyServer fromReply(const rapidjson::Value* reply);
};

struct OrderRecords : ReplyModel {
  bool hasDataArray = false;  // "data" was an array
  std::vector<OrderRecords> rows;
  ReplyValue orderID, amount, payType, createdTime, createdSinceTime;
  static OrderRecords fromReply(const rapidjson::Value* reply);
};

}  // namespace vorel::publisher

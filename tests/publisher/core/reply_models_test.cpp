/*
 * Feeds small JSON replies to the fromReply() functions of the publisher's models and checks which
 * key lands in which field. The keys are mostly single letters whose meaning changes from model to
 * model, so the tests pin each model's own mapping. Values are kept as ReplyValue, which remembers
 * whether the server sent a number or a text and converts only when asked; flags and the notice
 * status are converted on reading. Missing or badly shaped input gives empty fields, not an error.
 */
#include "publisher/core/reply_models.h"

#include <gtest/gtest.h>

namespace vorel::publisher {
namespace {

// Uses EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
// returns void.
rapidjson::Document parse(const char* json) {
  rapidjson::Document doc;
  doc.Parse(json);
  EXPECT_FALSE(doc.HasParseError()) << json;
  return doc;
}

TEST(ReplyModels, LoginResultReadsItsKeysAndKeepsValuesAsTheyArrived) {
  // Numbers and texts are mixed on purpose, as in z against e and rz against ic, and the key named
  // other has no field to go to.
  auto doc = parse(R"({"z":1,"b":"alice","c":"pw","d":"sg","e":"1700000000","x":"ok",)"
                   R"("sid":"s1","rz":0,"ic":"1","isck":2,"frz":"1","nrz":3,"lmit":"60","other":"ignored"})");
  LoginResult r = LoginResult::fromReply(&doc);
  EXPECT_TRUE(r.code.isNumber());
  EXPECT_EQ(r.code.intValue(), 1);
  EXPECT_EQ(r.userName.str(), "alice");
  EXPECT_EQ(r.password.str(), "pw");
  EXPECT_EQ(r.sign.str(), "sg");
  EXPECT_EQ(r.sinceTime.str(), "1700000000");
  EXPECT_EQ(r.message.str(), "ok");
  EXPECT_EQ(r.sessionId.str(), "s1");
  // rz arrived as the number 0: it stays a number and reads as "0", so a zero is a present value
  // and not an empty one.
  EXPECT_TRUE(r.realNameAsked.isNumber());
  EXPECT_EQ(r.realNameAsked.str(), "0");
  EXPECT_TRUE(r.isCancel.isString());
  EXPECT_EQ(r.realNameChecked.intValue(), 2);
  EXPECT_TRUE(r.realNameRequired);
  EXPECT_EQ(r.realNameStatus.str(), "3");
  EXPECT_EQ(r.timeLimit.str(), "60");
}

TEST(ReplyModels, MissingKeysLeaveFieldsEmpty) {
  // The one key present is a zero given as text, which shows that "0" is kept while the fields
  // without a key are empty.
  auto doc = parse(R"({"z":"0"})");
  LoginResult r = LoginResult::fromReply(&doc);
  EXPECT_EQ(r.code.str(), "0");
  EXPECT_TRUE(r.userName.empty());
  EXPECT_TRUE(r.message.empty());
  EXPECT_FALSE(r.realNameRequired);

  // Nothing (an undecodable reply) and a non-object give empty models.
  LoginResult none = LoginResult::fromReply(nullptr);
  // A null document is accepted and gives the same empty model as a reply that is not an object.
  EXPECT_TRUE(none.code.empty());
  auto array = parse("[1,2]");
  EXPECT_TRUE(RegisterResult::fromReply(&array).code.empty());
}

TEST(ReplyModels, MustRealNameFlagTable) {
  struct Case {
    const char* json;
    bool expected;
  };
  // Text is judged by its content and not by its presence: "0" and "no" are false, "1" and "yes"
  // are true, and " 007" is true past its space and zeros. Null and a missing key are both false.
  const Case cases[] = {
      {R"({"frz":true})", true},   {R"({"frz":false})", false}, {R"({"frz":1})", true},
      {R"({"frz":0})", false},     {R"({"frz":"1"})", true},    {R"({"frz":"0"})", false},
      {R"({"frz":"yes"})", true},  {R"({"frz":"no"})", false},  {R"({"frz":null})", false},
      {R"({"frz":" 007"})", true}, {R"({})", false},
  };
  for (const auto& c : cases) {
    auto doc = parse(c.json);
    // Two models are read from the same reply, so the rule for frz cannot drift apart between
    // them.
    EXPECT_EQ(RealNameResult::fromReply(&doc).realNameRequired, c.expected) << c.json;
    EXPECT_EQ(LoginResult::fromReply(&doc).realNameRequired, c.expected) << c.json;
  }
}

TEST(ReplyModels, RegisterAndPayModelsUseTheirOwnLetters) {
  // One reply is given to every model below, and each value is its key in capitals, so a wrong
  // mapping shows at once which key was read.
  auto doc = parse(R"({"z":1,"b":"B","c":"C","d":"D"})");
  RegisterResult reg = RegisterResult::fromReply(&doc);
  EXPECT_EQ(reg.userName.str(), "B");
  EXPECT_EQ(reg.password.str(), "C");
  EXPECT_EQ(reg.message.str(), "D");
  // In this model d is the message, while LoginResult takes it as the sign; the sign must
  // therefore stay empty here.
  EXPECT_TRUE(reg.sign.empty());
  EXPECT_TRUE(reg.sinceTime.empty());

  CoinPayResult ptb = CoinPayResult::fromReply(&doc);
  EXPECT_EQ(ptb.orderID.str(), "B");
  // The letter c, a password in the registration above, is the message for this model and the
  // signed order for AlipayInfo.
  EXPECT_EQ(ptb.message.str(), "C");
  DiscountPayWay discount = DiscountPayWay::fromReply(&doc);
  EXPECT_EQ(discount.orderID.str(), "B");
  CoinBalanceResult balance = CoinBalanceResult::fromReply(&doc);
  EXPECT_EQ(balance.coinBalance.str(), "B");
  EXPECT_EQ(balance.message.str(), "C");
  AlipayInfo ali = AlipayInfo::fromReply(&doc);
  EXPECT_EQ(ali.signedOrder.str(), "C");
  // The reply does have a z, but this model does not take it as its code.
  EXPECT_TRUE(ali.code.empty());
  NotifyServer notify = NotifyServer::fromReply(&doc);
  EXPECT_EQ(notify.message.str(), "B");
  EXPECT_EQ(notify.url.str(), "C");
  EXPECT_EQ(notify.code.intValue(), 1);
}

TEST(ReplyModels, NoticeStatusIsWrittenAsText) {
  struct Case {
    const char* json;
    const char* status;
  };
  // The status is turned into text whatever its type: 0 becomes "0" and 2.5 becomes "2.5". A null
  // status, a data value that is an array and a missing data all end as an empty text.
  const Case cases[] = {
      {R"({"code":1,"msg":"m","data":{"content":"hello","status":0,"id":42}})", "0"},
      {R"({"code":1,"data":{"status":"1"}})", "1"},
      {R"({"code":1,"data":{"status":2.5}})", "2.5"},
      {R"({"code":1,"data":{"status":null}})", ""},
      {R"({"code":1,"data":[]})", ""},
      {R"({"code":1})", ""},
  };
  for (const auto& c : cases) {
    auto doc = parse(c.json);
    EXPECT_EQ(GetNotice::fromReply(&doc).status, c.status) << c.json;
  }
  // The first row is used again for the other fields: content and id come from inside data, while
  // msg is read from the top level.
  auto doc = parse(cases[0].json);
  GetNotice n = GetNotice::fromReply(&doc);
  EXPECT_EQ(n.content.str(), "hello");
  EXPECT_EQ(n.noticeId.intValue(), 42);
  EXPECT_EQ(n.message.str(), "m");
}

TEST(ReplyModels, OrderRecordsOnlyFromAnArray) {
  // The second row has only its order number, to show that a short row is kept with empty fields
  // and not dropped.
  auto doc = parse(R"({"data":[{"z":"o1","b":"10.5","paytype":"ali","create_time":1700,"d":"2023"},{"z":"o2"}]})");
  OrderRecords r = OrderRecords::fromReply(&doc);
  ASSERT_TRUE(r.hasDataArray);
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[0].orderID.str(), "o1");
  EXPECT_EQ(r.rows[0].amount.str(), "10.5");
  EXPECT_EQ(r.rows[0].payType.str(), "ali");
  // The number 1700 was sent without quotes and reads as text all the same; the separate key d
  // fills createdTime.
  EXPECT_EQ(r.rows[0].createdSinceTime.str(), "1700");
  EXPECT_EQ(r.rows[0].createdTime.str(), "2023");
  EXPECT_EQ(r.rows[1].orderID.str(), "o2");
  EXPECT_TRUE(r.rows[1].amount.empty());

  for (const char* json : {R"({"data":{"z":"o1"}})", R"({})", R"({"data":"x"})"}) {
    auto other = parse(json);
    OrderRecords empty = OrderRecords::fromReply(&other);
    // hasDataArray lets a caller tell a reply without a usable list from one that carried rows.
    EXPECT_FALSE(empty.hasDataArray) << json;
    EXPECT_TRUE(empty.rows.empty()) << json;
  }
}

TEST(ReplyModels, FieldIntegerAndTextValues) {
  struct Case {
    const char* json;
    int64_t integer;
    const char* text;
  };
  // Text yields its leading integer after spaces, so " -12abc" gives -12 and "abc" gives 0.
  // Fractions are cut towards zero: 3.9 gives 3 and -3.9 gives -3. Values too large stop at
  // INT64_MAX. As a JSON number the large value no longer fits 64 bits and prints as 1e+20, while
  // as text it keeps its digits.
  const Case cases[] = {
      {R"({"v":"1"})", 1, "1"},          {R"({"v":" -12abc"})", -12, " -12abc"},
      {R"({"v":"abc"})", 0, "abc"},      {R"({"v":3.9})", 3, "3.9"},
      {R"({"v":-3.9})", -3, "-3.9"},     {R"({"v":true})", 1, "1"},
      {R"({"v":[1]})", 0, "[1]"},        {R"({"v":99999999999999999999})", INT64_MAX, "1e+20"},
      {R"({"v":"99999999999999999999"})", INT64_MAX, "99999999999999999999"},
  };
  for (const auto& c : cases) {
    auto doc = parse(c.json);
    ReplyValue f = ReplyValue::fromJson(replyMember(&doc, "v"));
    EXPECT_EQ(f.intValue(), c.integer) << c.json;
    EXPECT_EQ(f.str(), c.text) << c.json;
  }
}

}  // namespace
}  // namespace vorel::publisher

/*
 * Runs the LoginApi calls against a loopback HTTP server and checks three things: the parameters
 * sent, the values handed to the callbacks and what is left in the session. A test first calls
 * serve(), which starts the server and points the host option at it, or pointAtNothing(), which
 * leaves the calls without a listener. It then starts the calls and turns the main run loop until
 * a callback has set a local flag, because the replies are delivered through that loop. Recorded
 * request bodies are decoded back into key and text maps for comparison.
 */
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/login_api.h"
#include "publisher/core/session_store.h"
#include "runtime/core/util/options.h"
#include "tests/support/http_test_server.h"
#include "tests/support/publisher_wire_format.h"
#include "tests/support/test_support.h"

namespace vorel::publisher {
namespace {

using test::HttpTestReply;
using test::HttpTestRequest;
using test::HttpTestServer;

using test::closedLoopbackPort;

// Request body -> its parameters as texts (JSON numbers and booleans as
// their JSON).
std::map<std::string, std::string> requestParams(const std::string& body) {
  std::map<std::string, std::string> out;
  rapidjson::Document doc;
  // The body goes through the inverse of the request coding first; what comes out is the JSON
  // object the sender started from.
  doc.Parse(test::unscrambledRequest(body).c_str());
  // A body that does not decode to a JSON object gives an empty map, not a test failure.
  if (!doc.IsObject()) return out;
  // Only JSON strings keep their value here. A number or boolean shows up as the marker
  // <non-text>, so an exact comparison of the map also proves that a parameter was sent as text.
  for (const auto& m : doc.GetObject())
    out[m.name.GetString()] = m.value.IsString() ? m.value.GetString() : "<non-text>";
  return out;
}

// Holds a complete set of publisher parts on temporary folders. Member order matters: parts_ is
// built from the folders, screens and settings, so they are declared before it and destroyed after
// it.
class PublisherLoginApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // parts_ already exists when this file is written, so the tests that expect app1, g9 and ch3
    // in requests rely on the session reading the property list at first use, not at construction.
    test::writeFile(bundle_.file("PV.plist"),
                    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>MELBIX_APPID</key><string>app1</string>"
                    "<key>MELBIX_GAMEID</key><string>g9</string><key>MELBIX_AGENT</key><string>ch3</string>"
                    "</dict></plist>");
    parts_.session.setVersion("12.0");
  }
  void TearDown() override {
    server_.reset();
    settings.remove(kApiHostOption);
  }

  // Serves one reply text per path; requests are recorded by the server.
  void serve(std::map<std::string, std::string> replies) {
    // The handler takes its own copy of the map, because it runs for requests that arrive after
    // serve() has returned.
    server_ = std::make_unique<HttpTestServer>([replies](const HttpTestRequest& request) {
      // Drops the 15 characters of the common prefix, so "/sdkapicoupon2/login/logout" is looked
      // up as "login/logout". Keys are case-sensitive: "Login/auto_login" and "login/dologin"
      // differ in more than their last part.
      std::string path = request.target.substr(std::string("/sdkapicoupon2/").size());
      auto it = replies.find(path);
      // A path without a listed reply is still answered, so a call to it ends instead of hanging
      // until the time limit.
      if (it == replies.end()) return HttpTestReply{404, {}, ""};
      // A POST typed text/html comes from the scrambled sender and needs its reply coded the same
      // way. Form posts, such as the one to Sdkhome/yzm, get the JSON as it stands.
      if (request.method == "POST" && request.header("Content-Type") == "text/html")
        return HttpTestReply{200, {{"Content-Type", "text/html"}}, test::scrambledReply(it->second)};
      return HttpTestReply{200, {{"Content-Type", "application/json"}}, it->second};
    });
    // The port is known only once the server runs, so the option is set last, and again for each
    // new server.
    settings.set(kApiHostOption, "127.0.0.1:" + std::to_string(server_->port()));
  }
  void pointAtNothing() { settings.set(kApiHostOption, "127.0.0.1:" + std::to_string(closedLoopbackPort())); }

  // The assertion sits in a helper, so a timeout marks the test as failed but returns only from
  // here; the caller goes on.
  void runUntil(const std::function<bool()>& done) {
    ASSERT_TRUE(RunLoop::main().runUntil(done, std::chrono::seconds(15)));
  }
  // Waits until the server has answered n requests and their callbacks ran.
  void settle(size_t n) {
    // This count shows that the requests arrived, not that their replies were handled, which is
    // why a marker request follows.
    runUntil([&] { return server_->requestCount() >= n; });
    // One more request through the same loop: its reply comes after the
    // earlier ones' callbacks have been posted.
    bool marker = false;
    // Both callbacks set the marker, so the wait ends whatever the notice reply says.
    LoginApi::fetchLoginNotice(parts_, [&](const GetNotice&) { marker = true; },
                               [&](const ReplyValue&, const ReplyValue&) { marker = true; });
    runUntil([&] { return marker; });
  }
  // The index is the order of arrival at the server, and it must be below the number of requests
  // recorded so far.
  std::map<std::string, std::string> paramsOf(size_t index) { return requestParams(server_->requests()[index].body); }

  test::TempDir data_, bundle_;
  Screens screens;  // what shows the screens, alerts and toasts
  // The application's settings the publisher reads; they outlive the parts.
  RuntimeOptions settings;
  PublisherParts parts_{screens, AppFolders::atRoot(data_.path(), bundle_.path()), settings};
  std::unique_ptr<HttpTestServer> server_;
};

TEST_F(PublisherLoginApiTest, PhoneLoginStoresTokenBeforeSuccessAndSendsItsKeys) {
  // The reply gives z as text and frz as a number; the checks below cover the name from b, the
  // flag from frz, the token from tk and the address from url.
  serve({{"Login/telregister", R"({"z":"1","b":"alice","x":"ok","tk":"T-1","url":"http://wap","frz":1})"}});
  std::optional<LoginResult> got;
  std::string tokenSeenInCallback;
  LoginApi::loginWithPhoneCode(
      parts_, "13800000000", "4321",
      [&](const LoginResult& r) {
        // Reading the session inside the callback is what proves the order: a token stored only
        // afterwards would leave this text empty.
        tokenSeenInCallback = parts_.session.loginToken();
        got = r;
      },
      [](const ReplyValue&, const ReplyValue&) { ADD_FAILURE() << "failed"; });
  runUntil([&] { return got.has_value(); });
  EXPECT_EQ(got->userName.str(), "alice");
  EXPECT_TRUE(got->realNameRequired);
  EXPECT_EQ(tokenSeenInCallback, "T-1");
  EXPECT_EQ(parts_.session.gameBoxUrl, "http://wap");

  auto p = paramsOf(0);
  // Whole maps are compared, so an extra key fails as surely as a missing one. The values g9, ch3
  // and app1 come from the property list, and 12.0 from SetUp.
  std::map<std::string, std::string> expected{{"z", "13800000000"}, {"c", "3"},     {"d", "g9"},
                                              {"e", parts_.session.deviceIdentifier()},
                                              {"f", "ch3"},         {"x", "app1"}, {"h", "12.0"}, {"i", "4321"}};
  EXPECT_EQ(p, expected);
}

TEST_F(PublisherLoginApiTest, LoginFailuresTable) {
  // One failing login. messageAbsent tells a missing message from an empty text, which str() alone
  // cannot, and codeIsNumber tells the number 0 from the text "0".
  struct Case {
    const char* name;
    std::optional<std::string> reply;  // none: nothing listens
    bool tokenLogin;
    std::string message, code;
    bool messageAbsent, codeIsNumber;
  };
  // A reply without z fails with both values empty, and a status of "2" fails and stays text.
  // Without a server the two logins differ in their message but share the code 501, given as text.
  const Case cases[] = {
      {"refused", std::string(R"({"z":0,"x":"密码错误"})"), false, "密码错误", "0", false, true},
      {"no status", std::string(R"({"b":"x"})"), false, "", "", true, false},
      {"text status", std::string(R"({"z":"2","x":"locked"})"), true, "locked", "2", false, false},
      {"no server", std::nullopt, false, "服务器错误", "501", false, false},
      {"no server, token", std::nullopt, true, "无法连接服务器", "501", false, false},
  };
  for (const auto& c : cases) {
    // Both login paths get the same reply, so tokenLogin alone decides which one is exercised.
    if (c.reply) serve({{"login/dologin", *c.reply}, {"Login/auto_login", *c.reply}});
    else pointAtNothing();
    bool done = false;
    ReplyValue message, code;
    auto failed = [&](const ReplyValue& m, const ReplyValue& k) {
      message = m;
      code = k;
      done = true;
    };
    // An unexpected success also ends the wait, so the row is reported at once and not after 15
    // seconds.
    auto succeeded = [&](const LoginResult&) {
      ADD_FAILURE() << c.name;
      done = true;
    };
    if (c.tokenLogin) LoginApi::loginWithSavedToken(parts_, succeeded, failed);
    else LoginApi::loginWithPassword(parts_, "bob", "pw", succeeded, failed);
    runUntil([&] { return done; });
    EXPECT_EQ(message.str(), c.message) << c.name;
    EXPECT_EQ(message.empty(), c.messageAbsent) << c.name;
    EXPECT_EQ(code.str(), c.code) << c.name;
    EXPECT_EQ(code.isNumber(), c.codeIsNumber) << c.name;
    server_.reset();
  }
}

TEST_F(PublisherLoginApiTest, ReportsWithoutAnAccountLeaveTheKeyOut) {
  serve({{"Sdkmsg/getmsg", R"({"code":0})"},
         {"login/logout", R"({"z":0})"},
         {"User/setRole", R"({"code":1})"},
         {"login/setTime", R"({"z":1,"b":"fine"})"}});
  int onlineCalls = 0;
  bool roleDone = false;
  LoginApi::reportLogout(parts_);
  LoginApi::reportRole(parts_, {{"roleId", "r1"}, {"zoneName", "z"}}, [&] { roleDone = true; },
                       [&](const ReplyValue&) { ADD_FAILURE(); });
  LoginApi::reportOnlineTime(parts_, [&](const ReplyValue&) { ++onlineCalls; });
  // Only the role report has a callback that is expected to run. settle(3) then covers the other
  // two, so the count of zero below is not just a reply still on its way.
  runUntil([&] { return roleDone; });
  settle(3);
  EXPECT_EQ(onlineCalls, 0);  // status 1 calls nothing
  // The list also holds the notice request made by settle(), which is what reaches the getmsg
  // branch.
  for (const auto& request : server_->requests()) {
    auto p = requestParams(request.body);
    std::string path = request.target;
    if (path.find("logout") != std::string::npos) {
      // No user name was set, so the key must be absent, not empty. count() is used because
      // operator[] would insert the key.
      EXPECT_EQ(p.count("z"), 0u);
    }
    if (path.find("setRole") != std::string::npos) {
      EXPECT_EQ(p.count("z"), 0u);
      EXPECT_EQ(p["c"], "r1");
      EXPECT_EQ(p["x"], "z");
      // The role map held only roleId and zoneName; a role value that was not given is left out as
      // well.
      EXPECT_EQ(p.count("d"), 0u);
    }
    if (path.find("setTime") != std::string::npos) {
      EXPECT_EQ(p.count("n"), 0u);
      EXPECT_EQ(p["g"], "g9");
    }
    if (path.find("getmsg") != std::string::npos) {
      EXPECT_EQ(p.count("z"), 0u);
    }
  }
}

TEST_F(PublisherLoginApiTest, LogoutClearsTheNameOnAnyReplyAndOnlineTimeFiresOnMinusTwo) {
  serve({{"login/logout", R"({"z":0,"b":"no"})"}, {"login/setTime", R"({"z":-2,"b":"time is up"})"},
         {"Sdkmsg/getmsg", R"({"code":1})"}});
  parts_.session.setUserName("carol");
  std::string message;
  LoginApi::reportOnlineTime(parts_, [&](const ReplyValue& m) { message = m.str(); });
  runUntil([&] { return !message.empty(); });
  EXPECT_EQ(message, "time is up");
  // The online report was waited for before the logout was sent, so it is request 0 and the logout
  // is request 1.
  EXPECT_EQ(paramsOf(0)["n"], "carol");
  LoginApi::reportLogout(parts_);
  // The logout has no callback; the cleared name is the sign that its reply was handled, even
  // though its status is 0.
  runUntil([&] { return parts_.session.userName().empty(); });
  EXPECT_EQ(paramsOf(1)["z"], "carol");

  // With no server the name stays.
  parts_.session.setUserName("dave");
  pointAtNothing();
  LoginApi::reportLogout(parts_);
  bool done = false;
  // The failed logout reports nothing, so a notice request started after it serves as the signal
  // to look at the name.
  LoginApi::fetchLoginNotice(parts_, [&](const GetNotice&) { done = true; },
                             [&](const ReplyValue& m, const ReplyValue& c) {
                               EXPECT_EQ(m.str(), "服务器错误");
                               EXPECT_EQ(c.str(), "501");
                               done = true;
                             });
  runUntil([&] { return done; });
  EXPECT_EQ(parts_.session.userName(), "dave");
}

TEST_F(PublisherLoginApiTest, SmsCodeRegisterAndRealName) {
  // Each reply has its own layout: a successful code request ignores the server's b and shows a
  // fixed text, while a refused registration takes its message from d.
  serve({{"Sdkhome/yzm", R"({"a":1,"b":"ignored"})"},
         {"login/register", R"({"z":0,"d":"用户名已存在"})"},
         {"login/idcheck", R"({"z":1,"b":"ok","frz":0,"nrz":"2"})"}});
  std::string smsMessage, registerFailure;
  std::optional<RealNameResult> rz;
  LoginApi::sendSmsCode(parts_, "", "erin", LoginApi::kCodeUnbindPhone,
                        [&](const ReplyModel& r) { smsMessage = r.message.str(); },
                        [](const ReplyValue&) { ADD_FAILURE(); });
  LoginApi::registerAccount(parts_, "erin", "pw1", [](const RegisterResult&) { ADD_FAILURE(); },
                            [&](const ReplyValue& m) { registerFailure = m.str(); });
  LoginApi::submitRealName(parts_, "张三", "110101199001011234", [&](const RealNameResult& r) { rz = r; },
                           [](const ReplyValue&) { ADD_FAILURE(); });
  runUntil([&] { return !smsMessage.empty() && !registerFailure.empty() && rz.has_value(); });
  EXPECT_EQ(smsMessage, "验证码已发送");
  EXPECT_EQ(registerFailure, "用户名已存在");
  EXPECT_FALSE(rz->realNameRequired);
  EXPECT_EQ(rz->realNameStatus.str(), "2");

  // The three calls were started together, so the form request is found by its path and not by its
  // position.
  for (const auto& request : server_->requests()) {
    if (request.target.find("yzm") != std::string::npos) {
      EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
      // The empty phone number is still sent as a key without a value, unlike the account key that
      // the reports leave out.
      EXPECT_EQ(request.body, "sj=&type=7&username=erin");
    }
  }
}

TEST_F(PublisherLoginApiTest, SmsCodeFailurePassesTheServerText) {
  // With a at 0 the server's own text in b reaches the failure callback, whereas a success
  // replaces it.
  serve({{"Sdkhome/yzm", R"({"a":0,"b":"手机号错误"})"}});
  std::string failure;
  LoginApi::sendSmsCode(parts_, "1", "", LoginApi::kCodePhoneLogin,
                        [](const ReplyModel&) { ADD_FAILURE(); },
                        [&](const ReplyValue& m) { failure = m.str(); });
  runUntil([&] { return !failure.empty(); });
  EXPECT_EQ(failure, "手机号错误");
}

TEST_F(PublisherLoginApiTest, SavedAccountsMoveToTheEndAndStayOutOfTheSettingsFile) {
  auto login = [this](const char* name, const char* pw) {
    LoginResult r;
    r.userName = ReplyValue::text(name);
    r.password = ReplyValue::text(pw);
    LoginApi::saveAccount(parts_.folders, r);
  };
  // After a/1 and b/2 the list is a, b. Saving a again removes the old entry and appends a/3,
  // which gives b/2, a/3.
  login("a", "1");
  login("b", "2");
  login("a", "3");
  using Accounts = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(LoginApi::savedAccounts(parts_.folders), (Accounts{{"b", "2"}, {"a", "3"}}));
  EXPECT_FALSE(SettingsSuite::standard(parts_.folders)->contains("PV_accounts"));
}

}  // namespace
}  // namespace vorel::publisher

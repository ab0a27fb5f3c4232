/*
 * Runs the backend client against a local HTTP server and checks both ends: the bytes that arrive
 * and what the client does with the reply. The helpers at the top recompute signatures and decode
 * form bodies on their own, so an error in the client's sorting or escaping cannot hide by
 * appearing on both sides. The fixture ties one client to a temporary folder, a user record,
 * settings and an alert recorder. A test first points the settings at its server, then sends, then
 * runs the main loop until an event, an alert or a callback shows the outcome.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/secure_store.h"
#include "platform/foundation/settings_suite.h"
#include "platform/ui/overlay_presenter.h"
#include "runtime/core/util/options.h"
#include "shell/shell_keychain.h"
#include "shell/backend_client.h"
#include "shell/backend_request_sender.h"
#include "shell/backend_text.h"
#include "shell/user_record.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

using test::HttpTestReply;
using test::HttpTestRequest;
using test::HttpTestServer;

// --- an independent receiver's view of a signed request -------------------

std::string md5HexOf(const std::string& bytes) {
  // EVP_MAX_MD_SIZE fits any digest, so the loop below must stop at the length EVP_Digest reports.
  // For MD5 that is 16 bytes, giving 32 hex digits.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  std::string hex;
  char part[3];
  for (unsigned int i = 0; i < length; ++i) {
    snprintf(part, sizeof part, "%02x", digest[i]);
    hex += part;
  }
  return hex;
}

// Leaves only letters, digits and "-_.~" as they are. The loop variable is unsigned because
// isalnum needs a non-negative value and "%02X" must print two digits: the UTF-8 bytes of "中"
// become "%E4%B8%AD".
std::string strictEscape(const std::string& text) {
  std::string out;
  char part[4];
  for (unsigned char c : text) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      snprintf(part, sizeof part, "%%%02X", c);
      out += part;
    }
  }
  return out;
}

// A "+" stays a plus sign, so a client that wrote spaces as "+" would fail the value checks. An
// escape needs two characters after the "%"; a cut-off one such as "%4" at the end is copied as it
// stands.
std::string percentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      // Skips the two digits; the loop's own increment then steps past the "%".
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits on "&" and "=" before decoding, so an escaped "%26" inside a value does not end it. A
// repeated key keeps its last value, so the size checks in the tests count distinct keys. An empty
// body gives an empty map.
std::map<std::string, std::string> decodeForm(const std::string& body) {
  std::map<std::string, std::string> form;
  size_t start = 0;
  // The bound includes body.size() so that a trailing "&" yields one more, empty pair. It then
  // shows up as an extra key in the size checks.
  while (start <= body.size() && !body.empty()) {
    size_t end = body.find('&', start);
    std::string pair = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t eq = pair.find('=');
    form[percentDecode(pair.substr(0, eq))] = eq == std::string::npos ? "" : percentDecode(pair.substr(eq + 1));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return form;
}

// The receiver rebuilds the signed text from the decoded values it knows
// were signed; keys are given here already in the numeric-aware order.
std::string expectedSign(const std::string& key, const std::vector<std::pair<std::string, std::string>>& sortedPairs) {
  std::string text;
  for (const auto& [k, v] : sortedPairs) {
    if (!text.empty()) text += "&";
    text += k + "=" + v;
  }
  // The key stands directly before the text with no separator, and the whole is escaped once. Key
  // "K" with a=1 and b=2 hashes "Ka%3D1%26b%3D2".
  return md5HexOf(strictEscape(key + text));
}

class OperatorBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    user = UserRecord::load(folders);
    backend.setExternalCaller(
        [this](const std::string& name, const std::string& value) { events.emplace_back(name, value); });
  }
  void TearDown() override {
    // The callback captures this fixture and writes to events, which is declared after backend and
    // so destroyed before it. Detaching here keeps a late call from reaching a dead vector.
    backend.setExternalCaller(nullptr);
  }

  // Tests call this after the client has been built, and one test does so again for each case, so
  // the client has to look the address up when it sends and not keep one from construction.
  void useServer(HttpTestServer& server) { settings.set("shell.backendUrl", server.url("")); }

  // The loop wakes every 10 ms, so conditions that change on other threads
  // (the server's request count) are seen promptly.
  bool waitFor(const std::function<bool()>& done) {
    TimerId tick = RunLoop::main().addRepeatingTimer(std::chrono::milliseconds(10), [] {});
    bool ok = RunLoop::main().runUntil(done, std::chrono::seconds(10));
    RunLoop::main().cancelTimer(tick);
    return ok;
  }
  // Lets replies that should change nothing arrive and be handled.
  void settle(HttpTestServer& server, size_t requests) {
    // The count is the server's total, so the second request of a test is awaited with 2. A failed
    // assertion here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(waitFor([&] { return server.requestCount() >= requests; }));
    // The server counts a request before the client has handled its reply. Absence of an effect is
    // no condition to wait for, so the loop gets a fixed time instead.
    RunLoop::main().runFor(std::chrono::milliseconds(300));
  }

  test::TempDir root;
  const AppFolders folders = AppFolders::atRoot(root.path());
  UserRecord user;
  BackendRequestSender requests;
  // The application's settings the client reads.
  RuntimeOptions settings;
  // Where the client's alerts show.
  std::shared_ptr<RecordingOverlayPresenter> recorder = std::make_shared<RecordingOverlayPresenter>();
  // Built from the members above, so it must stay declared after them: members are constructed in
  // declaration order and destroyed in reverse.
  BackendClient backend{folders, user, requests, settings, *recorder};
  std::vector<std::pair<std::string, std::string>> events;
};

HttpTestReply jsonReply(const std::string& body, int status = 200) {
  HttpTestReply reply;
  reply.status = status;
  reply.body = body;
  reply.header("Content-Type", "application/json; charset=utf-8");
  return reply;
}

TEST(BackendTextTest, SortedTextEscapingAndDigest) {
  EXPECT_EQ(BackendText::sortedDictionary({}), "");
  // The sorted text holds raw values: the space in "u 1" stays. Escaping happens later, over key
  // and text together.
  EXPECT_EQ(BackendText::sortedDictionary({{"os", "ios"}, {"channel", "quick"}, {"package", "com.x"}, {"openid", "u 1"}}),
            "channel=quick&openid=u 1&os=ios&package=com.x");
  // Capitals sort before small letters, and digit runs compare as numbers, so k2 comes before k10
  // although "1" is less than "2" as a character.
  EXPECT_EQ(BackendText::sortedDictionary({{"k10", "a"}, {"k2", "b"}, {"a", "c"}, {"B", "d"}}), "B=d&a=c&k2=b&k10=a");

  // The sign column is the expected direction. "a01" and "a1" hold the same number but still must
  // not tie; the one with the leading zero goes first.
  struct Order {
    const char* a;
    const char* b;
    int sign;
  } orders[] = {{"a9", "a10", -1}, {"k2", "k10", -1}, {"B", "a", -1}, {"a", "a", 0},  {"a1b", "a1a", 1},
                {"x100", "x99", 1}, {"ab", "a", 1},   {"a01", "a1", -1}, {"2", "10", -1}};
  for (const Order& o : orders) {
    int got = BackendText::numericCompare(o.a, o.b);
    // Folds any result to -1, 0 or 1, since only the direction matters: 5 gives 1 - 0 = 1, and -5
    // gives 0 - 1 = -1.
    EXPECT_EQ((got > 0) - (got < 0), o.sign) << o.a << " vs " << o.b;
  }

  EXPECT_EQ(BackendText::urlencoding("aZ09-_.~"), "aZ09-_.~");
  EXPECT_EQ(BackendText::urlencoding("!*'();:@&=+$,/?%#[] \"{}"),
            "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20%22%7B%7D");
  EXPECT_EQ(BackendText::urlencoding("中"), "%E4%B8%AD");
  for (const char* text : {"", "abc", "The quick brown fox", "中文 & more"}) {
    EXPECT_EQ(BackendText::md5String(text), md5HexOf(text)) << text;
  }
  // Three UTF-8 bytes for "中" plus one for "a" make four, so the last group holds a single byte
  // and is padded with "==".
  EXPECT_EQ(BackendText::base64Encode("中a"), "5LitYQ==");
  long long now = std::stoll(BackendText::getNowTimeTimestamp());
  // Two seconds of slack cover the clock moving between the two readings. A timestamp in
  // milliseconds would miss by a factor of a thousand.
  EXPECT_NEAR(static_cast<double>(now), static_cast<double>(time(nullptr)), 2);
}

TEST_F(OperatorBackendTest, SignatureIsOverTheEscapedKeyAndSortedText) {
  settings.set("shell.signKey", "abcdefghijklmnopqrstuvwxyz01");
  BackendParameters params = {{"k10", "v&1"}, {"k2", "中 文"}, {"amount", "6"}};
  BackendParameters signedParams = backend.withSignature(params);
  ASSERT_EQ(signedParams.size(), 4u);
  // The "&" inside "v&1" must be escaped once, with the whole text, to "%26". Escaping values
  // before joining them would turn it into "%2526" and change the digest.
  EXPECT_EQ(signedParams["sign"], expectedSign("abcdefghijklmnopqrstuvwxyz01",
                                               {{"amount", "6"}, {"k2", "中 文"}, {"k10", "v&1"}}));
  // The key is a setting: another key, another signature.
  settings.remove("shell.signKey");
  // With the setting removed a built-in key takes over. Only its form is checked, and that it
  // signs differently from the key set above.
  EXPECT_EQ(BackendClient::signKey(settings).size(), 28u);
  EXPECT_TRUE(std::regex_match(BackendClient::signKey(settings), std::regex("[a-z0-9]{28}")));
  EXPECT_NE(backend.withSignature(params)["sign"], signedParams["sign"]);
}

TEST_F(OperatorBackendTest, LoginSendsSignedFormAndHandsCompactDataToTheGame) {
  settings.set("shell.signKey", "0123456789abcdefghijklmnopqr");
  HttpTestServer server([](const HttpTestRequest&) {
    return jsonReply(R"({"code":1,"data":{"loginname":"x y","token":"t\nok","level":3}})");
  });
  useServer(server);
  BackendParameters params = {{"channel", "quick"}, {"openid", "user 7&"}, {"os", "ios"}, {"package", "com.vorel.game"}};
  backend.login(params);
  ASSERT_TRUE(waitFor([&] { return !events.empty(); }));

  ASSERT_EQ(server.requestCount(), 1u);
  HttpTestRequest request = server.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/api/login");
  EXPECT_NE(request.header("Content-Type").find("application/x-www-form-urlencoded"), std::string::npos);
  auto form = decodeForm(request.body);
  // The four parameters passed in, plus gameid, deviceid and sign.
  ASSERT_EQ(form.size(), 7u) << request.body;
  EXPECT_EQ(form["openid"], "user 7&");
  EXPECT_EQ(form["gameid"], "13");
  // The form of a random (version 4) UUID in capitals: the third group starts with 4, the fourth
  // with 8, 9, A or B.
  EXPECT_TRUE(std::regex_match(form["deviceid"], std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
      << form["deviceid"];
  // Only the caller's four parameters are signed. gameid and deviceid travel in the same form but
  // outside the signature, so signing them too would make this receiver's digest differ.
  EXPECT_EQ(form["sign"], expectedSign("0123456789abcdefghijklmnopqr", {{"channel", "quick"},
                                                                        {"openid", "user 7&"},
                                                                        {"os", "ios"},
                                                                        {"package", "com.vorel.game"}}));

  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "loginToJS");
  // The game gets only the data object, with its spaces removed even inside strings: "x y" arrives
  // as "xy". The newline in the token stays as the two characters \n, which keeps the text valid
  // JSON.
  EXPECT_EQ(events[0].second, R"({"loginname":"xy","token":"t\nok","level":3})");
  EXPECT_TRUE(recorder->alerts.empty());

  // The account name is kept across launches; secrets never reach the
  // defaults file.
  user = UserRecord::load(folders);
  // The record keeps the name as the server sent it, with the space that the text for the game
  // loses.
  EXPECT_EQ(user.username, "x y");
  auto stored = SettingsSuite::standard(folders)->getDict("userinfo");
  ASSERT_TRUE(stored);
  ASSERT_TRUE(stored->count("_username"));
  EXPECT_EQ(*stored->at("_username").string(), "x y");

  // The device id is the same on the next login.
  backend.login(params);
  ASSERT_TRUE(waitFor([&] { return events.size() == 2; }));
  EXPECT_EQ(decodeForm(server.requests()[1].body)["deviceid"], form["deviceid"]);
  // Equal parameters and an equal key give an equal signature, so nothing that varies per request,
  // such as a time, may enter it.
  EXPECT_EQ(decodeForm(server.requests()[1].body)["sign"], form["sign"]);
}

// Three outcomes are told apart: a success raises an event and no alert, a reply that arrives but
// is no success raises a one-button alert, and a failed request raises an alert that also offers a
// retry. The first row is a success although its code is the text "1" and its type is text/html.
TEST_F(OperatorBackendTest, LoginRepliesThatAreNotASuccess) {
  struct Case {
    const char* name;
    int status;
    const char* contentType;
    const char* body;
    bool alert;
    bool event;
    bool retry = false;  // the request failed: the alert offers to send it again
  } cases[] = {
      {"code as text", 200, "text/html", R"({"code":"1","data":{"loginname":"a"}})", false, true},
      {"no data", 200, "application/json", R"({"code":1})", true, false},
      {"null data", 200, "application/json", R"({"code":1,"data":null})", true, false},
      {"data not an object", 200, "application/json", R"({"code":1,"data":"abc"})", true, false},
      {"code 0", 200, "application/json", R"({"code":0,"data":{"loginname":"a"}})", true, false},
      {"array reply", 200, "application/json", R"([1,2])", true, false},
      {"broken body", 200, "application/json", R"({"code":1,"data":)", true, false, true},
      {"http error", 500, "application/json", R"({"code":1,"data":{"loginname":"a"}})", true, false, true},
      {"wrong type", 200, "image/png", R"({"code":1,"data":{"loginname":"a"}})", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture lives through all the cases, so what an earlier one recorded must go before the
    // counts below mean anything.
    events.clear();
    recorder->alerts.clear();
    HttpTestServer server([&](const HttpTestRequest&) {
      HttpTestReply reply;
      reply.status = c.status;
      reply.body = c.body;
      reply.header("Content-Type", c.contentType);
      return reply;
    });
    useServer(server);
    backend.login({{"openid", "1"}});
    // Waits a fixed time rather than for an event or alert, because each case also checks that the
    // other one did not happen.
    settle(server, 1);
    EXPECT_EQ(!recorder->alerts.empty(), c.alert);
    EXPECT_EQ(!events.empty(), c.event);
    if (c.alert && !c.retry) {
      ASSERT_EQ(recorder->alerts.size(), 1u);
      EXPECT_EQ(recorder->alerts[0].title, "");
      EXPECT_EQ(recorder->alerts[0].message, "登录失败了");
      ASSERT_EQ(recorder->alerts[0].buttons.size(), 1u);
      EXPECT_EQ(recorder->alerts[0].buttons[0].title, "我知道了");
    }
    if (c.retry) {
      ASSERT_EQ(recorder->alerts.size(), 1u);
      EXPECT_EQ(recorder->alerts[0].message, "登录失败了");
      ASSERT_EQ(recorder->alerts[0].buttons.size(), 2u);
      EXPECT_EQ(recorder->alerts[0].buttons[0].title, "取消");
      EXPECT_EQ(recorder->alerts[0].buttons[1].title, "重试");
      // 重试 sends the same login again.
      ASSERT_TRUE(recorder->alerts[0].buttons[1].handler);
      recorder->alerts[0].buttons[1].handler();
      settle(server, 2);
      ASSERT_EQ(server.requests().size(), 2u);
      // The whole body must match, including the signature and the device id, not just the
      // parameters passed to login.
      EXPECT_EQ(server.requests()[1].body, server.requests()[0].body);
    }
  }
}

TEST_F(OperatorBackendTest, OrderSuccessRefusalAndTransportFailure) {
  HttpTestServer server([](const HttpTestRequest& request) {
    auto form = decodeForm(request.body);
    // The code says success but there is no order id. The client has to treat that as a refusal.
    if (form["account"] == "refuse") return jsonReply(R"({"code":1})");
    return jsonReply(R"({"code":1,"data":"order-42"})");
  });
  useServer(server);
  std::vector<std::string> orders, failures;
  auto pay = [&](const std::string& account) {
    backend.pay({{"account", account}, {"gameId", "13"}, {"money", "6.00"}},
                                         [&](const std::string& id) { orders.push_back(id); },
                                         [&](const std::string& message) { failures.push_back(message); });
  };
  pay("player");
  ASSERT_TRUE(waitFor([&] { return !orders.empty(); }));
  EXPECT_EQ(orders[0], "order-42");
  HttpTestRequest request = server.requests()[0];
  EXPECT_EQ(request.target, "/api/quick/order");
  auto form = decodeForm(request.body);
  // The three parameters and sign; unlike a login, an order gets no deviceid added.
  EXPECT_EQ(form.size(), 4u);
  EXPECT_EQ(form["sign"], expectedSign(BackendClient::signKey(settings),
                                       {{"account", "player"}, {"gameId", "13"}, {"money", "6.00"}}));

  pay("refuse");
  settle(server, 2);
  EXPECT_EQ(orders.size(), 1u);
  // A refusal is shown by the client's own alert and reaches neither callback, so a caller waiting
  // on one hears nothing.
  EXPECT_TRUE(failures.empty());
  ASSERT_EQ(recorder->alerts.size(), 1u);
  EXPECT_EQ(recorder->alerts[0].message, "生成订单失败了");

  // Nobody listens on the port any more.
  server.stop();
  pay("player");
  ASSERT_TRUE(waitFor([&] { return !failures.empty(); }));
  EXPECT_NE(failures[0].find("NSLocalizedDescription"), std::string::npos) << failures[0];
  EXPECT_EQ(orders.size(), 1u);
  // Still the one alert from the refusal: a transport failure goes to the failure callback alone.
  EXPECT_EQ(recorder->alerts.size(), 1u);
}

TEST_F(OperatorBackendTest, RequestSenderFormAndErrors) {
  // Keys come out sorted, and "/" and "?" stay bare here, whereas the signature's escaping turns
  // them into %2F and %3F. The body therefore cannot be hashed as sent; a receiver has to decode
  // the values and escape them again.
  EXPECT_EQ(BackendRequestSender::formEncode({{"b", "x y&z"}, {"a", "1/2?"}, {"c", "中"}}),
            "a=1/2?&b=x%20y%26z&c=%E4%B8%AD");
  struct Case {
    BackendError error;
    const char* text;
  } cases[] = {
      {{"NSURLErrorDomain", 403, "forbidden", "", 0}, "哎哟 ~ 你的网络有问题,\n请查看网络设置"},
      {{"NSURLErrorDomain", -1004, "x", "", 0}, "不能连接到服务器,\n请查看网络设置"},
      {{"NSURLErrorDomain", -1001, "x", "", 0}, "请求超时"},
      {{"NSURLErrorDomain", -1011, "Request failed", "", 0}, "错误:\nRequest failed"},
  };
  // Codes with a text of their own ignore the error's message, as "forbidden" and "x" show. The
  // last row has none, so its message is appended to a general heading.
  for (const Case& c : cases) EXPECT_EQ(BackendRequestSender::handleError(c.error), c.text);

  // A stalled request can be cancelled; the failure says so.
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply = jsonReply("{}");
    // The reply is held back far longer than the cancel needs, so the request is still open when
    // it is cancelled.
    reply.stallMs = 5000;
    return reply;
  });
  std::optional<BackendError> failure;
  requests.POST(
      server.url("/slow"), {}, [](std::shared_ptr<rapidjson::Document>) {}, [&](const BackendError& e) { failure = e; });
  // Cancelling only after the server has seen the request makes sure that one in flight is
  // stopped, not one yet to be sent.
  ASSERT_TRUE(waitFor([&] { return server.requestCount() == 1; }));
  requests.cancelRequest();
  ASSERT_TRUE(waitFor([&] { return failure.has_value(); }));
  EXPECT_EQ(failure->code, -999);
}

// The backend's replies (the update list among them) nested past any stack
// fail as undecodable, as any other broken reply does.
TEST_F(OperatorBackendTest, DeeplyNestedRepliesAreDecodingErrors) {
  for (size_t depth : test::kHostileJsonDepths) {
    for (bool objects : {false, true}) {
      SCOPED_TRACE(std::to_string(depth) + (objects ? " objects" : " arrays"));
      // The envelope around the nested part is an ordinary success reply, so depth is the only
      // thing that can make it fail.
      std::string body = "{\"code\":1,\"data\":[" + test::nestedJson(depth, objects) + "]}";
      HttpTestServer server([&](const HttpTestRequest&) { return jsonReply(body); });
      std::optional<BackendError> failure;
      bool succeeded = false;
      requests.POST(
          server.url("/api/hot"), {}, [&](std::shared_ptr<rapidjson::Document>) { succeeded = true; },
          [&](const BackendError& e) { failure = e; });
      // Waiting for either outcome makes a wrongly accepted reply end the wait at once instead of
      // running into the time limit.
      ASSERT_TRUE(waitFor([&] { return failure.has_value() || succeeded; }));
      EXPECT_FALSE(succeeded);
      EXPECT_EQ(failure->code, 3840);
    }
  }
}

TEST_F(OperatorBackendTest, UpdateListQueryIsUnsigned) {
  HttpTestServer server([](const HttpTestRequest&) { return jsonReply(R"({"code":1,"data":[]})"); });
  useServer(server);
  backend.getVersion({{"packageName", "game.example"}, {"localHotVersion", "1"}});
  settle(server, 1);
  HttpTestRequest request = server.requests()[0];
  EXPECT_EQ(request.target, "/api/hot");
  auto form = decodeForm(request.body);
  // Just the two parameters passed in: no signature, and no gameid or deviceid as in a login.
  EXPECT_EQ(form.size(), 2u);
  EXPECT_EQ(form.count("sign"), 0u);
}

TEST_F(OperatorBackendTest, DeviceIdAndSecretsLiveInTheSecureStore) {
  std::string first = ShellKeychain::getDeviceIDInKeychain(folders);
  // 32 hex digits and 4 hyphens.
  EXPECT_EQ(first.size(), 36u);
  EXPECT_EQ(ShellKeychain::getDeviceIDInKeychain(folders), first);
  // Reads the store directly, which pins the name the id is kept under. Changing that name would
  // give existing installs a new device id.
  EXPECT_EQ(secureStoreGet(folders, "com.myapp.udid.test", "com.myapp.udid.test"), first);
  // An emptied item makes a new id.
  ShellKeychain::save(folders, ShellKeychain::kDeviceIdKey, "");
  std::string second = ShellKeychain::getDeviceIDInKeychain(folders);
  EXPECT_EQ(second.size(), 36u);
  EXPECT_NE(second, first);

  user.token = "secret-token";
  user.passWord = "pw";
  user.mobile = "13800000000";
  user.hotVersion = "3";
  ASSERT_TRUE(user.save(folders));
  std::string defaultsFile = test::readFile(SettingsSuite::standard(folders)->filePath());
  EXPECT_EQ(defaultsFile.find("secret-token"), std::string::npos);
  // Searched with its quotes, as a stored JSON string would appear, so that the two letters inside
  // some other word do not count.
  EXPECT_EQ(defaultsFile.find("\"pw\""), std::string::npos);
  // Shows that the save did reach this file; without it the two searches above would also pass on
  // an empty one.
  EXPECT_NE(defaultsFile.find("_hotVersion"), std::string::npos);
  user = UserRecord::load(folders);
  EXPECT_EQ(user.token, "secret-token");
  EXPECT_EQ(user.passWord, "pw");
  EXPECT_EQ(user.mobile, "13800000000");
  EXPECT_EQ(user.hotVersion, "3");
  // A field that was never set comes back absent, not as an empty string.
  EXPECT_FALSE(user.username.has_value());

  // A damaged record reads as empty, without a crash.
  SettingsSuite::standard(folders)->setString("userinfo", "garbage");
  user = UserRecord::load(folders);
  EXPECT_FALSE(user.hotVersion.has_value());
}

TEST_F(OperatorBackendTest, BlockingPostsOfTheUserRecord) {
  HttpTestServer server([](const HttpTestRequest& request) {
    HttpTestReply reply;
    reply.body = "reply to " + request.target;
    return reply;
  });
  user.token = "tok-1";
  auto first = user.post(server.url("/a b"), "not sent");
  ASSERT_TRUE(first);
  // The space in the path is escaped before sending, and the reply comes back as the return value,
  // with no run loop involved.
  EXPECT_EQ(*first, "reply to /a%20b");
  HttpTestRequest sent = server.requests()[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.header("Authorization"), "Bearer tok-1");
  // The second argument does not go out: this call sends an empty body, and post1 below sends its
  // own JSON instead.
  EXPECT_EQ(sent.body, "");

  user.token = "";
  auto second = user.post1(server.url("/c"), "not sent");
  ASSERT_TRUE(second);
  sent = server.requests()[1];
  // An empty token leaves the header out altogether rather than sending "Bearer " with nothing
  // after it.
  EXPECT_FALSE(sent.hasHeader("Authorization"));
  rapidjson::Document body;
  body.Parse(sent.body.c_str());
  ASSERT_TRUE(body.IsObject()) << sent.body;
  EXPECT_STREQ(body["channelId"].GetString(), "1");
  EXPECT_EQ(body.MemberCount(), 1u);

  // Characters that structure a URL, such as ":", "/", "?", "&" and "=", stay. "%" is escaped, so
  // text that is already escaped must not be passed in: "%20" would become "%2520".
  EXPECT_EQ(UserRecord::escapeForQuery("http://h/p?q=1&r=a b%\"中"), "http://h/p?q=1&r=a%20b%25%22%E4%B8%AD");
  server.stop();
  // With the server stopped the call returns an empty result, which a caller can tell from an
  // empty reply body.
  EXPECT_FALSE(user.post(server.url("/gone"), ""));
}

}  // namespace
}  // namespace vorel

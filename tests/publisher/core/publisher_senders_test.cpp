/*
 * Drives the scrambled sender and the form sender against loopback servers and checks the bytes on
 * the wire, the decoding of replies and which callback runs. Each request gets an Outcome whose
 * counters are filled by the callbacks from onSuccess() and onFailure(), and wait() turns the main
 * run loop until one of them has run. The two senders judge replies differently: the scrambled one
 * reports success for a reply it cannot decode, while the form one wants an accepted status, an
 * accepted type and valid JSON.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "platform/foundation/run_loop.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/api_senders.h"
#include "runtime/core/util/options.h"
#include "tests/support/http_test_server.h"
#include "tests/support/publisher_wire_format.h"

namespace vorel::publisher {
namespace {

using test::HttpTestReply;
using test::HttpTestRequest;
using test::HttpTestServer;

using test::closedLoopbackPort;
using test::gunzipBytes;
using test::scrambledReply;

// Counts calls instead of setting a flag, so a request that ran both callbacks, or one of them
// twice, by the time of the checks would show in the totals.
struct Outcome {
  int successes = 0;
  int failures = 0;
  ReplyDocument reply;
  std::optional<UrlError> error;
  bool done() const { return successes + failures > 0; }
};

// The callback keeps a reference to the Outcome, which must therefore outlive the request or the
// sender that would call it.
SendSuccess onSuccess(Outcome& o) {
  return [&o](ReplyDocument reply) {
    ++o.successes;
    o.reply = std::move(reply);
  };
}
SendFailure onFailure(Outcome& o) {
  return [&o](const UrlError& error) {
    ++o.failures;
    o.error = error;
  };
}

void wait(Outcome& o) { ASSERT_TRUE(RunLoop::main().runUntil([&] { return o.done(); }, std::chrono::seconds(15))); }

// The senders are built before a test sets the host option, so the tests depend on the option
// being read later than construction.
class PublisherSendersTest : public ::testing::Test {
 protected:
  // The settings the senders read (declared first: they outlive them).
  RuntimeOptions settings;
  ApiSenders senders_{settings};
};

TEST_F(PublisherSendersTest, ScrambledPostSendsTheCodedBodyAndDecodesTheThreeReplyShapes) {
  const std::string shapes[] = {
      R"({"z":1,"b":"alice","c":"pw"})",
      R"({"a":1,"b":"sent","c":{"lists":[],"now_page":1,"total_page":1}})",
      R"({"code":"1","msg":"ok","data":[{"id":3}]})",
  };
  for (const auto& json : shapes) {
    // The handler refers to the loop's json; the server is local to the same round, so it is gone
    // before the next text is taken.
    HttpTestServer server([&](const HttpTestRequest&) {
      return HttpTestReply{200, {{"Content-Type", "text/html"}}, scrambledReply(json)};
    });
    // Each round has a new server on a new port, and the same senders must follow the changed
    // option.
    settings.set(kApiHostOption, "127.0.0.1:" + std::to_string(server.port()));
    Outcome o;
    senders_.scrambled.postScrambled(apipath::kPasswordLogin, {{"username", std::string("alice")}, {"n", int64_t{5}}},
                                                    onSuccess(o), onFailure(o));
    wait(o);
    ASSERT_EQ(o.successes, 1) << json;
    EXPECT_EQ(o.failures, 0);
    ASSERT_TRUE(o.reply) << json;
    rapidjson::Document expected;
    expected.Parse(json.c_str());
    // RapidJSON compares objects without regard to member order, so this checks the content and
    // not the layout.
    EXPECT_TRUE(*o.reply == expected) << json;

    ASSERT_EQ(server.requestCount(), 1u);
    HttpTestRequest request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/sdkapicoupon2/login/dologin");
    EXPECT_EQ(request.header("Content-Type"), "text/html");
    // Undoes only the gzip layer and rebuilds the rest: JSON, then base64, then scrambling. The
    // expected JSON has n before username although they were given the other way round, and 5
    // stays a number.
    EXPECT_EQ(gunzipBytes(request.body), test::scrambleText(test::base64Text(R"({"n":5,"username":"alice"})")));
  }
}

TEST_F(PublisherSendersTest, ScrambledPostOutcomesTable) {
  struct Case {
    const char* name;
    HttpTestReply reply;
    int successes;
    bool replyDecoded;
  };
  // Received bytes outweigh the status: a 500 with a body counts as a success without a document,
  // and so does an empty 200. Only the empty 502 is a failure.
  const Case cases[] = {
      {"broken body", HttpTestReply{200, {}, "<html>oops</html>"}, 1, false},
      {"error page with bytes", HttpTestReply{500, {}, "Internal"}, 1, false},
      {"empty ok reply", HttpTestReply{200, {}, ""}, 1, false},
      {"empty error reply", HttpTestReply{502, {}, ""}, 0, false},
      {"cut reply", HttpTestReply{200, {}, scrambledReply(R"({"z":1,"b":"x"})").substr(0, 10)}, 1, false},
  };
  for (const auto& c : cases) {
    HttpTestServer server([&](const HttpTestRequest&) { return c.reply; });
    Outcome o;
    // POST takes a complete URL, so the host option plays no part here; postScrambled is the form
    // that takes an API path.
    senders_.scrambled.POST(server.url("/p"), {}, onSuccess(o), onFailure(o));
    wait(o);
    EXPECT_EQ(o.successes, c.successes) << c.name;
    // Exactly one callback must have run, so the failures are the complement of the successes.
    EXPECT_EQ(o.failures, 1 - c.successes) << c.name;
    EXPECT_EQ(bool(o.reply), c.replyDecoded) << c.name;
    if (c.successes == 0) {
      ASSERT_TRUE(o.error) << c.name;
      EXPECT_EQ(o.error->code, kUrlErrorBadServerResponse) << c.name;
    }
  }
}

TEST_F(PublisherSendersTest, TransportFailureReachesFailureOnly) {
  std::string url = "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/x";
  // Both requests are out at the same time, each with its own Outcome, so a callback that reached
  // the wrong one would be seen.
  Outcome scrambled, form;
  senders_.scrambled.POST(url, {}, onSuccess(scrambled), onFailure(scrambled));
  senders_.form.send(url, {}, FormSender::kPost, onSuccess(form), onFailure(form));
  wait(scrambled);
  wait(form);
  for (Outcome* o : {&scrambled, &form}) {
    EXPECT_EQ(o->successes, 0);
    EXPECT_EQ(o->failures, 1);
    ASSERT_TRUE(o->error);
    EXPECT_EQ(o->error->code, kUrlErrorCannotConnectToHost);
  }
}

TEST_F(PublisherSendersTest, FormPostAndGetCarryEscapedFields) {
  HttpTestServer server([](const HttpTestRequest&) {
    return HttpTestReply{200, {{"Content-Type", "application/json"}}, R"({"a":1,"b":"ok","c":[1,2]})"};
  });
  settings.set(kApiHostOption, "127.0.0.1:" + std::to_string(server.port()));
  // The parameters cover what the encoder must handle: a character outside ASCII, a space, the
  // separators & and =, an integer and a boolean.
  RequestParameters params{{"name", std::string("张 a&b=c")}, {"page", int64_t{2}}, {"flag", true}};

  Outcome post;
  senders_.form.postForm(apipath::kSendSmsCode, params, onSuccess(post), onFailure(post));
  wait(post);
  ASSERT_EQ(post.successes, 1);
  ASSERT_TRUE(post.reply);
  EXPECT_EQ((*post.reply)["a"].GetInt(), 1);

  Outcome get;
  // The URL already has a query, so the fields must be joined to it with & and not with a second
  // question mark.
  senders_.form.send(server.url("/q?x=1"), params, FormSender::kGet, onSuccess(get),
                                                   onFailure(get));
  wait(get);
  ASSERT_EQ(get.successes, 1);

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Fields are in key order. The name's first character becomes its three UTF-8 bytes E5 BC A0,
  // the space becomes %20 and not a plus sign, & and = become %26 and %3D, and true is written as
  // 1.
  const std::string fields = "flag=1&name=%E5%BC%A0%20a%26b%3Dc&page=2";
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/sdkapicoupon2/Sdkhome/yzm");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
  // The same field text serves as the body of the POST and, further down, as the query of the GET,
  // whose body stays empty.
  EXPECT_EQ(requests[0].body, fields);
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].target, "/q?x=1&" + fields);
  EXPECT_TRUE(requests[1].body.empty());
}

TEST_F(PublisherSendersTest, FormRepliesThatFail) {
  struct Case {
    const char* name;
    HttpTestReply reply;
    bool success;
  };
  // A charset after text/html does no harm and an empty 200 is a success. Valid JSON still fails
  // under image/png or with a 404. The last row holds the byte 0xFF, which cannot occur in UTF-8.
  const Case cases[] = {
      {"json", HttpTestReply{200, {{"Content-Type", "text/html; charset=utf-8"}}, R"({"z":"1"})"}, true},
      {"empty", HttpTestReply{200, {{"Content-Type", "application/json"}}, ""}, true},
      {"not json", HttpTestReply{200, {{"Content-Type", "application/json"}}, "{oops"}, false},
      {"wrong type", HttpTestReply{200, {{"Content-Type", "image/png"}}, R"({"z":1})"}, false},
      {"http error", HttpTestReply{404, {{"Content-Type", "application/json"}}, R"({"z":1})"}, false},
      {"bad utf-8", HttpTestReply{200, {{"Content-Type", "text/json"}}, "{\"z\":\"\xff\"}"}, false},
  };
  for (const auto& c : cases) {
    HttpTestServer server([&](const HttpTestRequest&) { return c.reply; });
    Outcome o;
    senders_.form.send(server.url("/f"), {}, FormSender::kPost, onSuccess(o),
                                                     onFailure(o));
    wait(o);
    EXPECT_EQ(o.successes, c.success ? 1 : 0) << c.name;
    EXPECT_EQ(o.failures, c.success ? 0 : 1) << c.name;
  }
}

TEST_F(PublisherSendersTest, UnknownFormMethodSendsNothing) {
  HttpTestServer server([](const HttpTestRequest&) {
    return HttpTestReply{200, {{"Content-Type", "application/json"}}, "{}"};
  });
  Outcome ignored, later;
  // Method 2 is taken for neither GET nor POST; the call is dropped without running a callback,
  // not even the failure one.
  senders_.form.send(server.url("/m2"), {}, 2, onSuccess(ignored), onFailure(ignored));
  // A request sent after it completes; the first, had it gone out, would
  // have been served before this one's reply was read.
  senders_.form.send(server.url("/m1"), {}, FormSender::kGet, onSuccess(later),
                                                   onFailure(later));
  wait(later);
  // One more turn of the loop gives a late callback of the ignored call the chance to show itself.
  RunLoop::main().runOnce();
  EXPECT_FALSE(ignored.done());
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/m1");
}

// The application's senders go at its end, maybe with requests still out:
// those are cancelled, and neither of their callbacks runs, then or on a
// later turn of the main loop.
TEST_F(PublisherSendersTest, SendersThatGoCallNothingOfTheirRequestsStillOut) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply{200, {{"Content-Type", "application/json"}}, R"({"z":1})"};
    // Holds each reply back after its first byte, so both requests are still unfinished when the
    // senders are destroyed.
    reply.holdAfterBytes = 1;
    return reply;
  });
  Outcome scrambled, form;
  {
    // The inner scope ends the senders' life while the Outcomes and the server, declared outside,
    // live on.
    ApiSenders going{settings};
    going.scrambled.POST(server.url("/s"), {}, onSuccess(scrambled), onFailure(scrambled));
    going.form.send(server.url("/f"), {}, FormSender::kPost, onSuccess(form), onFailure(form));
    // Both requests must have reached the server before the scope ends; otherwise the test could
    // cancel requests that were not yet out.
    ASSERT_TRUE(server.waitForRequests(2));
  }
  // The rest of the replies is let go only after the senders are gone, when a request that was not
  // cancelled could still complete.
  server.releaseHeld();
  // What the senders handed to the loop before they went runs before a
  // task posted now.
  bool drained = false;
  RunLoop::main().post([&] { drained = true; });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return drained; }, std::chrono::seconds(15)));
  EXPECT_FALSE(scrambled.done());
  EXPECT_FALSE(form.done());
}

}  // namespace
}  // namespace vorel::publisher

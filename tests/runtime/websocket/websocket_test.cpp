// WebSocket connections against real peers on 127.0.0.1 (the Python
// server websocket_test_server.py, run with the system's python3): the
// client connection with its own thread (text and binary messages, close
// codes, a peer that drops the connection, a frame too large to hold, wss
// with a self-signed certificate refused unless trusted), and the script
// class WebSocket, whose events reach the callback object on the main
// thread in a later drain of the main-thread queue.

#include "runtime/websocket/websocket.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "runtime/core/async_tasks.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/script_value.h"
#include "runtime/core/layer_systems.h"
#include "runtime/net/network.h"
#include "runtime/websocket/websocket_client.h"
#include "tests/support/test_support.h"
#include "tests/support/websocket_peer.h"
#include "tests/support/assembled_runtime.h"

extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef);

namespace vorel {
namespace {

using namespace std::chrono_literals;

// A fresh self-signed certificate for 127.0.0.1, written as PEM files.
struct SelfSignedCertificate {
  explicit SelfSignedCertificate(const test::TempDir& dir)
      : certFile(dir.file("cert.pem")), keyFile(dir.file("key.pem")) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    if (X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1")) {
      X509_add_ext(cert, san, -1);
      X509_EXTENSION_free(san);
    }
    X509_sign(cert, key, EVP_sha256());
    if (FILE* f = std::fopen(certFile.c_str(), "w")) {
      PEM_write_X509(f, cert);
      std::fclose(f);
    }
    if (FILE* f = std::fopen(keyFile.c_str(), "w")) {
      PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
      std::fclose(f);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
  }
  std::string certFile;
  std::string keyFile;
};

// Records the client's events, on its thread, for the test to wait on.
class RecordingListener : public WebSocketClientListener {
 public:
  void onOpened(std::string protocol) override { add(protocol.empty() ? "open" : "open:" + protocol); }
  void onText(std::string text) override { add("text:" + text); }
  void onBinary(std::vector<uint8_t> bytes) override {
    std::string text = "binary:";
    for (uint8_t b : bytes) text += std::to_string(b) + ",";
    add(text);
  }
  void onFailed(std::string description) override { add("failed:" + description); }
  void onClosed(int code, std::string reason, bool clean) override {
    add("closed:" + std::to_string(code) + ":" + reason + (clean ? ":clean" : ":unclean"));
  }

  // Waits until count events arrived; all events so far.
  std::vector<std::string> waitFor(size_t count, std::chrono::milliseconds limit = 10s) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return events_.size() >= count; });
    return events_;
  }
  std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  void add(std::string event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class WebSocketClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { peer_ = new test::WebSocketPeer(); }
  static void TearDownTestSuite() {
    delete peer_;
    peer_ = nullptr;
  }
  void SetUp() override { ASSERT_GT(peer_->port(), 0) << "the Python peer did not start"; }

  static test::WebSocketPeer* peer_;
};
test::WebSocketPeer* WebSocketClientTest::peer_ = nullptr;

TEST_F(WebSocketClientTest, TextAndBinaryMessagesComeBackInOrder) {
  auto listener = std::make_shared<RecordingListener>();
  auto client = WebSocketClient::create(peer_->url("ws", "/echo"), {}, listener);
  ASSERT_EQ(client->open(), "");
  ASSERT_EQ(listener->waitFor(1), std::vector<std::string>{"open"});
  client->sendText("hello");
  client->sendBinary({0, 1, 255});
  client->sendText("caf\xC3\xA9");
  const auto events = listener->waitFor(4);
  EXPECT_EQ(events, (std::vector<std::string>{"open", "text:hello", "binary:0,1,255,", "text:caf\xC3\xA9"}));
  client->close();  // no code: the frame carries none, and the peer's answer none either
  const auto closed = listener->waitFor(5);
  ASSERT_EQ(closed.size(), 5u);
  EXPECT_EQ(closed[4], "closed:1005::clean");
}

TEST_F(WebSocketClientTest, ThePeersCloseCodeAndReasonArrive) {
  struct Case {
    const char* path;
    const char* send;
    std::vector<std::string> expected;
  } cases[] = {
      {"/echo", "close-me", {"open", "closed:4001:bye:clean"}},
      {"/closing", nullptr, {"open", "text:hello", "closed:4002:done:clean"}},
  };
  for (const Case& c : cases) {
    auto listener = std::make_shared<RecordingListener>();
    auto client = WebSocketClient::create(peer_->url("ws", c.path), {}, listener);
    ASSERT_EQ(client->open(), "");
    listener->waitFor(1);
    if (c.send) client->sendText(c.send);
    EXPECT_EQ(listener->waitFor(c.expected.size()), c.expected) << c.path;
  }
}

TEST_F(WebSocketClientTest, BrokenConnectionsFail) {
  struct Case {
    std::string url;
    const char* send;
    bool opens;
    const char* why;  // part of the failure's description
  } cases[] = {
      {peer_->url("ws", "/drop"), nullptr, true, ""},
      {peer_->url("ws", "/echo"), "drop", true, ""},
      // A frame that announces 2^62 bytes fails before anything is taken for it.
      {"ws://127.0.0.1:" + std::to_string(peer_->rawPort()) + "/huge", nullptr, true,
       "exceeded the locally configured limit"},
      {"ws://127.0.0.1:1/nobody", nullptr, false, "cannot connect"},
      {"ftp://127.0.0.1/x", nullptr, false, "scheme"},
      {"ws://", nullptr, false, "no host"},
  };
  for (const Case& c : cases) {
    auto listener = std::make_shared<RecordingListener>();
    auto client = WebSocketClient::create(c.url, {}, listener);
    ASSERT_EQ(client->open(), "");
    if (c.send) {
      listener->waitFor(1);
      client->sendText(c.send);
    }
    const auto events = listener->waitFor(c.opens ? 2 : 1);
    ASSERT_EQ(events.size(), c.opens ? 2u : 1u) << c.url;
    if (c.opens) {
      EXPECT_EQ(events[0], "open") << c.url;
    }
    EXPECT_TRUE(startsWith(events.back(), "failed:")) << c.url << " " << events.back();
    EXPECT_NE(events.back().find(c.why), std::string::npos) << c.url << " " << events.back();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(listener->events().size(), events.size()) << "nothing follows a failure: " << c.url;
  }
}

TEST_F(WebSocketClientTest, DestroyingTheClientEndsItWithoutFurtherEvents) {
  auto listener = std::make_shared<RecordingListener>();
  auto client = WebSocketClient::create(peer_->url("ws", "/echo"), {}, listener);
  ASSERT_EQ(client->open(), "");
  ASSERT_EQ(listener->waitFor(1).size(), 1u);
  client->sendText("late");
  client.reset();
  const size_t heard = listener->events().size();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(listener->events().size(), heard);
  for (const std::string& event : listener->events()) EXPECT_FALSE(startsWith(event, "closed")) << event;
  // A client that never opened goes quietly.
  auto unopened = WebSocketClient::create(peer_->url("ws", "/echo"), {}, listener);
  unopened.reset();
}

// A close asked for while a message is being written completes whatever
// arrives meanwhile: an echo coming back after the close began, or a flood
// of messages. The close reads what comes until the peer's close frame, and
// no read started behind it may hold the stream (the close would never
// complete, the page would never hear it, the connection's thread stays).
TEST_F(WebSocketClientTest, ACloseWhileMessagesArriveCompletes) {
  for (const char* path : {"/echo", "/flood"}) {
    for (int round = 0; round < 40; ++round) {
      SCOPED_TRACE(std::string(path) + " round " + std::to_string(round));
      auto listener = std::make_shared<RecordingListener>();
      auto client = WebSocketClient::create(peer_->url("ws", path), {}, listener);
      ASSERT_EQ(client->open(), "");
      ASSERT_EQ(listener->waitFor(1), std::vector<std::string>{"open"});
      client->sendText("go");
      ASSERT_GE(listener->waitFor(2).size(), 2u) << "the peer answers";
      // A message on its way out as the close is asked for: the close
      // starts once it is written, while answers still arrive.
      client->sendText("more");
      client->close(1000, "enough");
      const auto deadline = std::chrono::steady_clock::now() + 20s;
      std::vector<std::string> events = listener->events();
      while (!startsWith(events.back(), "closed:") && !startsWith(events.back(), "failed:") &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(2ms);
        events = listener->events();
      }
      ASSERT_EQ(events.back(), "closed:1000:enough:clean");
    }
  }
}

// A listener that stops the reading after each message, until resumed.
class PausingListener : public RecordingListener {
 public:
  bool wantsMoreMessages() override {
    ++pauses;
    return false;
  }
  std::atomic<int> pauses{0};
};

// Stopped reading leaves the connection's thread nothing to do: it must
// still be there when the reading is asked to go on (a page that drained a
// burst heard nothing more, not even the close).
TEST_F(WebSocketClientTest, StoppedReadingGoesOnWhenResumedAfterAnIdleWhile) {
  auto listener = std::make_shared<PausingListener>();
  auto client = WebSocketClient::create(peer_->url("ws", "/echo"), {}, listener);
  ASSERT_EQ(client->open(), "");
  ASSERT_EQ(listener->waitFor(1), std::vector<std::string>{"open"});
  client->sendText("first");
  client->sendText("second");
  ASSERT_EQ(listener->waitFor(2).back(), "text:first");
  // The thread had a while with nothing outstanding (it let go of its
  // listener when it ended on it, which it must not).
  const auto idle = std::chrono::steady_clock::now() + 1s;
  while (listener.use_count() > 1 && std::chrono::steady_clock::now() < idle) std::this_thread::sleep_for(5ms);
  client->resumeReading();
  EXPECT_EQ(listener->waitFor(3), (std::vector<std::string>{"open", "text:first", "text:second"}));
  client->resumeReading();
  client->sendText("close-me");
  const std::vector<std::string> events = listener->waitFor(4);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events.back(), "closed:4001:bye:clean");
  EXPECT_EQ(listener->pauses.load(), 2);
}

// A peer that breaks the protocol and keeps the connection: the client
// fails at once, as a browser does, instead of waiting for the peer to hang
// up (which these peers never do while the client stays).
TEST_F(WebSocketClientTest, ProtocolViolationsFailTheConnectionAtOnce) {
  const std::string raw = "ws://127.0.0.1:" + std::to_string(peer_->rawPort());
  for (const char* path : {"/masked", "/bad-utf8", "/reserved-bits", "/unknown-opcode", "/big-ping",
                           "/stray-continuation", "/close-999"}) {
    auto listener = std::make_shared<RecordingListener>();
    auto client = WebSocketClient::create(raw + path, {}, listener);
    ASSERT_EQ(client->open(), "");
    const auto events = listener->waitFor(2);
    ASSERT_EQ(events.size(), 2u) << path << ": no end while the peer keeps the connection";
    EXPECT_EQ(events[0], "open") << path;
    // A close code no endpoint may send may also be taken as the peer's
    // close (a browser reports it so); either way the connection ends now.
    const bool closeCode = std::string(path) == "/close-999";
    EXPECT_TRUE(startsWith(events[1], "failed:") || (closeCode && startsWith(events[1], "closed:999")))
        << path << " " << events[1];
  }
}

// The page closes while the peer floods pings and never answers the close;
// when the peer then drops the connection, the close is heard (not clean).
TEST_F(WebSocketClientTest, ACloseDuringAPingFloodEndsWhenThePeerDrops) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto listener = std::make_shared<RecordingListener>();
    auto client = WebSocketClient::create("ws://127.0.0.1:" + std::to_string(peer_->rawPort()) + "/ping-flood", {},
                                          listener);
    ASSERT_EQ(client->open(), "");
    ASSERT_EQ(listener->waitFor(1), std::vector<std::string>{"open"});
    client->close(1000, "leaving");
    const auto events = listener->waitFor(2, 20s);
    ASSERT_EQ(events.size(), 2u) << "the close is never heard";
    EXPECT_TRUE(startsWith(events[1], "failed:") || events[1] == "closed:1006::unclean") << events[1];
  }
}

// The sub-protocols asked for are sent; the peer's choice is reported at
// the open, and a peer that chooses none of them (or one when none was
// asked for) fails the connection.
TEST_F(WebSocketClientTest, SubProtocolsAreAskedForAndTheChoiceChecked) {
  const std::string raw = "ws://127.0.0.1:" + std::to_string(peer_->rawPort());
  struct Case {
    std::string path;
    std::vector<std::string> asked;
    const char* expected;  // the first event
  } cases[] = {
      {"/?offer=game-v2,chat", {"game-v3", "game-v2"}, "open:game-v2"},
      {"/?offer=game-v1", {"game-v1"}, "open:game-v1"},
      {"/?offer=", {}, "open"},
      {"/?offer=game-v1", {"game-v2"}, "failed:"},
      {"/?offer=game-v1", {}, "open"},
      {"/?offer=a\r\nX-Injected: 1", {"a\r\nX-Injected: 1"}, "failed:"},
  };
  for (const Case& c : cases) {
    auto listener = std::make_shared<RecordingListener>();
    auto client = WebSocketClient::create(raw + c.path, c.asked, listener);
    ASSERT_EQ(client->open(), "");
    const auto events = listener->waitFor(1);
    ASSERT_FALSE(events.empty()) << c.path;
    EXPECT_TRUE(startsWith(events[0], c.expected)) << c.path << " " << events[0];
  }
}

TEST(WebSocketTlsTest, SelfSignedPeersAreRefusedUnlessTrusted) {
  test::TempDir dir;
  SelfSignedCertificate certificate(dir);
  test::WebSocketPeer peer({certificate.certFile, certificate.keyFile});
  ASSERT_GT(peer.port(), 0);

  auto refused = std::make_shared<RecordingListener>();
  auto client = WebSocketClient::create(peer.url("wss", "/echo"), {}, refused);
  ASSERT_EQ(client->open(), "");
  const auto events = refused->waitFor(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(startsWith(events[0], "failed:")) << events[0];

  // The same peer, trusted through the certificate file OpenSSL reads.
  const char* previous = std::getenv("SSL_CERT_FILE");
  const std::string saved = previous ? previous : "";
  setenv("SSL_CERT_FILE", certificate.certFile.c_str(), 1);
  auto trusted = std::make_shared<RecordingListener>();
  auto secure = WebSocketClient::create(peer.url("wss", "/echo"), {}, trusted);
  secure->open();
  trusted->waitFor(1);
  if (previous) {
    setenv("SSL_CERT_FILE", saved.c_str(), 1);
  } else {
    unsetenv("SSL_CERT_FILE");
  }
  secure->sendText("over tls");
  EXPECT_EQ(trusted->waitFor(2), (std::vector<std::string>{"open", "text:over tls"}));

  // Trusted, but for another name: refused.
  setenv("SSL_CERT_FILE", certificate.certFile.c_str(), 1);
  auto wrongName = std::make_shared<RecordingListener>();
  auto other = WebSocketClient::create("wss://localhost:" + std::to_string(peer.port()) + "/echo", {}, wrongName);
  other->open();
  const auto mismatch = wrongName->waitFor(1);
  if (previous) {
    setenv("SSL_CERT_FILE", saved.c_str(), 1);
  } else {
    unsetenv("SSL_CERT_FILE");
  }
  ASSERT_EQ(mismatch.size(), 1u);
  EXPECT_TRUE(startsWith(mismatch[0], "failed:")) << mismatch[0];
}

// ---- the script class ------------------------------------------------------------

const char* kRecorder =
    "var events = {};"
    "function describe(v) {"
    "  if (v instanceof ArrayBuffer) return 'bytes:' + Array.prototype.join.call(new Uint8Array(v), ' ');"
    "  return typeof v === 'string' ? v : String(v);"
    "}"
    "function record(key, what, args) {"
    "  var text = what;"
    "  for (var i = 0; i < args.length; ++i) text += '|' + describe(args[i]);"
    "  (events[key] = events[key] || []).push(text);"
    "}"
    "function cb(key) {"
    "  return {"
    "    onOpen: function (protocol) { record(key, 'open', protocol ? arguments : []); },"
    "    onMsg: function () { record(key, 'msg', arguments); },"
    "    onError: function () { record(key, 'error', arguments); },"
    "    onClose: function () { record(key, 'close', arguments); }"
    "  };"
    "}"
    "function heard(key) { return (events[key] || []).join(' ; '); }"
    "var sockets = {};";

class WebSocketScriptTest : public WebSocketClientTest {
 protected:
  void SetUp() override {
    WebSocketClientTest::SetUp();
    context_ = std::make_unique<NativeContext>(test::assembledRuntime());
    context_->asyncTasks.reset(new AsyncTaskSystem(context_.get()));
    ASSERT_TRUE(context_->asyncTasks->start());
    // The run's network: its WebSocket budget admits the sockets and
    // counts their bridges.
    context_->io->createNetwork(*context_);
    context_->scriptEngine.reset(new ScriptEngine(context_.get()));
    context_->scriptEngine->init();
    eval(kRecorder);
  }
  int32_t bridgesAlive() const { return context_->network->webSocketBudget()->bridgesAlive(); }
  void TearDown() override {
    context_->scriptEngine->destroy();
    context_->scriptEngine.reset();
    // Connections closed by the engine's end finish their close steps
    // (their transports' threads may be slow to run on a loaded machine).
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (bridgesAlive() > 0 && std::chrono::steady_clock::now() < deadline) {
      context_->asyncTasks->drainMainThreadQueue();
      std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(bridgesAlive(), 0) << "a bridge outlived its connection";
    context_->io->stopNetwork(*context_);
    context_->asyncTasks.reset();
    context_.reset();
    while (RunLoop::main().runOnce() > 0) {
    }
  }

  std::string eval(const std::string& source) {
    ScriptValue v = context_->scriptEngine->evaluateScript(source, "ws_check.js");
    return v.kind() == kScriptRaw ? jsValueToString(context_->scriptEngine->globalContext(), v.rawValue())
                                  : "<error>";
  }
  std::string heard(const std::string& key) { return eval("heard('" + key + "')"); }
  // Drains until the events of key end with what.
  std::string waitForEnd(const std::string& key, const std::string& what, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const std::string events = heard(key);
      if (events.size() >= what.size() && events.compare(events.size() - what.size(), what.size(), what) == 0) {
        return events;
      }
      if (std::chrono::steady_clock::now() > deadline) return events;
      context_->asyncTasks->drainMainThreadQueue();
      std::this_thread::sleep_for(1ms);
    }
  }
  std::string open(const std::string& key, const std::string& url) {
    return eval("sockets." + key + " = new vorel_native.WebSocket(); sockets." + key + ".open('" + url + "', '', cb('" +
                key + "'))");
  }

  std::unique_ptr<NativeContext> context_;
};

TEST_F(WebSocketScriptTest, MessagesAndCloseReachTheCallbackInLaterFrames) {
  EXPECT_EQ(open("a", peer_->url("ws", "/echo")), "undefined");
  EXPECT_EQ(heard("a"), "") << "events wait for a drain";
  EXPECT_EQ(waitForEnd("a", "open"), "open");
  eval("sockets.a.send('text'); sockets.a.send(new Uint8Array([1, 2, 3])); sockets.a.send(42); "
       "sockets.a.send(new Uint8Array([9, 8, 7, 6]).buffer); sockets.a.send('last')");
  EXPECT_EQ(waitForEnd("a", "msg|last"), "open ; msg|text ; msg|bytes:1 2 3 ; msg|bytes:9 8 7 6 ; msg|last")
      << "a number sends nothing";
  // The page's code and reason go to the peer, which answers with them.
  eval("sockets.a.close(4005, 'level done')");
  EXPECT_EQ(waitForEnd("a", "close|4005|level done|true"),
            "open ; msg|text ; msg|bytes:1 2 3 ; msg|bytes:9 8 7 6 ; msg|last ; close|4005|level done|true");
}

// The open carries the sub-protocol the server chose of those asked for,
// and each message handed to the network is counted back (onSent).
TEST_F(WebSocketScriptTest, TheChosenSubProtocolAndTheBytesSentReachTheCallback) {
  const std::string url = "ws://127.0.0.1:" + std::to_string(peer_->rawPort()) + "/?offer=game-v2";
  eval("sockets.s = new vorel_native.WebSocket(); var counting = cb('s');"
       "counting.onSent = function () { record('s', 'sent', arguments); };"
       "sockets.s.open('" + url + "', 'game-v1, game-v2', counting)");
  ASSERT_EQ(waitForEnd("s", "open|game-v2"), "open|game-v2");
  eval("sockets.s.send('hello'); sockets.s.send(new Uint8Array(3))");
  EXPECT_EQ(waitForEnd("s", "sent|3"), "open|game-v2 ; sent|5 ; sent|3");
  // Asking only for what the server does not speak fails the socket.
  eval("sockets.f = new vorel_native.WebSocket(); sockets.f.open('" + url + "', 'game-v1', cb('f'))");
  const std::string failed = waitForEnd("f", "false");
  EXPECT_EQ(failed.rfind("error|", 0), 0u) << failed;
  EXPECT_NE(failed.find("close|1006||false"), std::string::npos) << failed;
}

// What the peer says when it closes reaches the script: code, reason and a
// clean handshake; a broken connection is 1006 and unclean.
TEST_F(WebSocketScriptTest, TheCloseCarriesTheHandshakesCodeReasonAndCleanFlag) {
  open("p", peer_->url("ws", "/closing"));
  EXPECT_EQ(waitForEnd("p", "true"), "open ; msg|hello ; close|4002|done|true");
  open("e", peer_->url("ws", "/echo"));
  ASSERT_EQ(waitForEnd("e", "open"), "open");
  eval("sockets.e.send('close-me')");
  EXPECT_EQ(waitForEnd("e", "true"), "open ; close|4001|bye|true");
  open("n", peer_->url("ws", "/echo"));
  ASSERT_EQ(waitForEnd("n", "open"), "open");
  eval("sockets.n.close()");  // no code given: none goes out, and none comes back
  EXPECT_EQ(waitForEnd("n", "true"), "open ; close|1005||true");
  open("b", peer_->url("ws", "/echo"));
  ASSERT_EQ(waitForEnd("b", "open"), "open");
  eval("sockets.b.close(1006, 'not a code a page may send')");  // sent as a normal close
  EXPECT_EQ(waitForEnd("b", "true"), "open ; close|1000|not a code a page may send|true");
  open("d", peer_->url("ws", "/drop"));
  EXPECT_EQ(waitForEnd("d", "false").substr(0, 13), "open ; error|");
  EXPECT_NE(heard("d").find(" ; close|1006||false"), std::string::npos) << heard("d");
}

// The budget: a host's connecting places are handed on in the order the
// connections came (a withdrawn one is passed over), other hosts connect
// at once, and past kMaxConnections alive none is admitted.
TEST_F(WebSocketScriptTest, TheBudgetBoundsConnectionsInAllAndConnectingOnesPerHost) {
  auto budget = WebSocketBudget::create(context_->asyncTasks->mainQueue());
  std::vector<std::unique_ptr<WebSocketBudget::Place>> places;
  std::vector<std::string> turns;
  auto turn = [&](const std::string& name) {
    return [&, name](std::unique_ptr<WebSocketBudget::Place> place) {
      turns.push_back(name);
      places.push_back(std::move(place));
    };
  };
  uint64_t waiting = 0;
  for (size_t i = 0; i < WebSocketBudget::kMaxConnectingPerHost; ++i) {
    ASSERT_TRUE(budget->admit("a:80", turn("a" + std::to_string(i)), &waiting));
    EXPECT_EQ(waiting, 0u);
  }
  uint64_t first = 0, second = 0, third = 0;
  ASSERT_TRUE(budget->admit("a:80", turn("a-first"), &first));
  ASSERT_TRUE(budget->admit("a:80", turn("a-second"), &second));
  ASSERT_TRUE(budget->admit("a:80", turn("a-third"), &third));
  EXPECT_TRUE(first && second && third);
  ASSERT_TRUE(budget->admit("b:80", turn("b"), &waiting));
  EXPECT_EQ(waiting, 0u) << "another host connects at once";
  EXPECT_EQ(turns.size(), WebSocketBudget::kMaxConnectingPerHost + 1);
  budget->withdraw(second);
  places[0]->connected();  // opened: its connecting place passes on
  places[1].reset();       // failed: both its places go back
  for (int i = 0; i < 100 && turns.size() < WebSocketBudget::kMaxConnectingPerHost + 3; ++i) {
    context_->asyncTasks->drainMainThreadQueue();
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(std::vector<std::string>(turns.end() - 2, turns.end()), (std::vector<std::string>{"a-first", "a-third"}));
  EXPECT_EQ(budget->alive(), WebSocketBudget::kMaxConnectingPerHost + 2) << "the failed and the withdrawn went";
  size_t admitted = budget->alive();
  for (int host = 0; budget->admit("h" + std::to_string(host) + ":80", turn("h"), &waiting); ++host) ++admitted;
  EXPECT_EQ(admitted, WebSocketBudget::kMaxConnections);
  places.clear();
  EXPECT_EQ(budget->alive(), 0u);
}

TEST_F(WebSocketScriptTest, UrlsAreNormalisedBeforeTheyOpen) {
  const std::pair<const char*, const char*> cases[] = {
      {"ws:/h/p", "ws://h/p"}, {"ws:\\\\h", "ws://h"}, {"ws:h", "ws://h"}, {"ws://h", "ws://h"}, {"ws:///h", "ws://h"},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(WebSocket::normaliseUrl(given), expected) << given;
  EXPECT_EQ(WebSocket::escapeUrl("ws://h/a b/\xC3\xA9?q=<1>"), "ws://h/a%20b/%C3%A9?q=%3C1%3E");
  const std::string oddUrl = "ws:127.0.0.1:" + std::to_string(peer_->port()) + "/echo";
  open("n", oddUrl);
  EXPECT_EQ(waitForEnd("n", "open"), "open");
}

TEST_F(WebSocketScriptTest, FailuresGiveErrorThenClose) {
  open("f", "ws://127.0.0.1:1/none");
  const std::string failed = waitForEnd("f", "close|1006||false");
  EXPECT_EQ(failed.rfind("error|", 0), 0u) << failed;
  EXPECT_EQ(failed.substr(failed.size() - 20), " ; close|1006||false") << failed;

  open("d", peer_->url("ws", "/drop"));
  const std::string dropped = waitForEnd("d", "close|1006||false");
  EXPECT_EQ(dropped.rfind("open ; error|", 0), 0u) << dropped;

  // Closed while it connects, with or without a code: an error, then 1006
  // and not clean, as a browser has it; no open.
  for (const char* close : {"close()", "close(4001, 'leaving')"}) {
    eval(std::string("sockets.c = new vorel_native.WebSocket(); sockets.c.open('") + peer_->url("ws", "/echo") +
         "', '', cb('c')); sockets.c." + close);
    const std::string early = waitForEnd("c", "close|1006||false");
    EXPECT_EQ(early.rfind("error|", 0), 0u) << close << ": " << early;
    EXPECT_EQ(early.find("open"), std::string::npos) << close << ": " << early;
    EXPECT_EQ(early.substr(early.size() - 20), " ; close|1006||false") << close << ": " << early;
    eval("events.c = []");
  }

  open("p", peer_->url("ws", "/closing"));
  EXPECT_EQ(waitForEnd("p", "true"), "open ; msg|hello ; close|4002|done|true");
  // After the close a send and a close do nothing.
  eval("sockets.p.send('x'); sockets.p.close()");
  context_->asyncTasks->drainMainThreadQueue();
  EXPECT_EQ(heard("p"), "open ; msg|hello ; close|4002|done|true");
}

TEST_F(WebSocketScriptTest, ASecondOpenOnlyReplacesTheCallback) {
  open("o", peer_->url("ws", "/echo"));
  ASSERT_EQ(waitForEnd("o", "open"), "open");
  eval("sockets.o.open('ws://127.0.0.1:1/elsewhere', '', cb('o2')); sockets.o.send('still here')");
  EXPECT_EQ(waitForEnd("o2", "msg|still here"), "msg|still here");
  EXPECT_EQ(heard("o"), "open");
}

TEST_F(WebSocketScriptTest, AMessageArrivingAfterCloseIsDropped) {
  open("m", peer_->url("ws", "/echo"));
  ASSERT_EQ(waitForEnd("m", "open"), "open");
  eval("sockets.m.send('in flight')");
  // The answer waits in the main-thread queue while the script closes: a
  // browser hears no message once the page closed the socket.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (context_->asyncTasks->mainThreadQueueSize() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  eval("sockets.m.close()");
  EXPECT_EQ(waitForEnd("m", "true"), "open ; close|1005||true");
}

// A run that stopped closed its main-thread queue while a socket of it was
// still connected: what the connection reports afterwards is refused on the
// transport's thread (no hang, nothing delivered), the transport lets go of
// the bridge, and the bridge goes with the script's socket.
TEST_F(WebSocketScriptTest, EventsAfterTheRunsQueueClosedAreDroppedAndTheBridgeGoes) {
  open("q", peer_->url("ws", "/echo"));
  ASSERT_EQ(waitForEnd("q", "open"), "open");
  ASSERT_EQ(bridgesAlive(), 1);
  context_->asyncTasks->mainQueue()->close();
  eval("sockets.q.send('late'); sockets.q.close(); sockets.q = null");
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (bridgesAlive() > 0 && std::chrono::steady_clock::now() < deadline) {
    JSSynchronousGarbageCollectForDebugging(context_->scriptEngine->globalContext());
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(bridgesAlive(), 0) << "the bridge outlived its refused close";
  EXPECT_EQ(heard("q"), "open");
}

TEST_F(WebSocketScriptTest, ACollectedSocketClosesAndCallsNothing) {
  eval("(function () { var s = new vorel_native.WebSocket(); s.open('" + peer_->url("ws", "/echo") +
       "', '', cb('g')); sockets.g = s; })()");
  ASSERT_EQ(waitForEnd("g", "open"), "open");
  ASSERT_EQ(bridgesAlive(), 1);
  eval("sockets.g = null");
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (bridgesAlive() > 0 && std::chrono::steady_clock::now() < deadline) {
    JSSynchronousGarbageCollectForDebugging(context_->scriptEngine->globalContext());
    context_->asyncTasks->drainMainThreadQueue();
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(bridgesAlive(), 0) << "the bridge goes when the transport's close arrives";
  EXPECT_EQ(heard("g"), "open") << "no callback after the script let go";
}

}  // namespace
}  // namespace vorel

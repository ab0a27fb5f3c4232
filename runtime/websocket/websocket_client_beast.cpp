// The WebSocket client over Boost.Beast and Asio, with OpenSSL for wss.
// Kept in this one file: its headers compile slowly.
//
// Each client runs one io_context on its own thread; every operation on the
// stream runs there (calls from other threads are posted), so the stream is
// never used from two threads at once.

#include <utility>  // before Asio under C++20 with Boost 1.74

#include <openssl/ssl.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cctype>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <deque>
#include <system_error>
#include <type_traits>
#include <mutex>
#include <thread>

#include "platform/foundation/log.h"
#include "runtime/websocket/websocket_client.h"

namespace vorel {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

constexpr auto kConnectTimeout = std::chrono::seconds(15);
constexpr auto kCloseGrace = std::chrono::seconds(1);
// "No status received": a close frame without a code.
constexpr int kNoStatus = 1005;
// A close frame's payload is at most 125 bytes, two of them the code.
constexpr size_t kMaxReasonBytes = 123;

// The TCP stream under the WebSocket: Beast's own, with a rate policy type
// of ours, so that argument-dependent lookup finds the teardown below.
struct TeardownAtOnce : beast::unlimited_rate_policy {};
using TcpStream = beast::basic_stream<tcp, asio::any_io_executor, TeardownAtOnce>;

// How the connection ends once the closing handshake is done or the peer
// broke the protocol. Beast's own teardown reads on until the peer hangs up,
// so a peer that breaks the protocol (or floods pings) and keeps the
// connection was noticed only when it went, if ever; a browser fails such a
// connection at once. Here the socket is closed right away.
void closeNow(TcpStream& stream) {
  boost::system::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  stream.socket().close(ignored);
}

template <class Handler>
void async_teardown(beast::role_type, TcpStream& stream, Handler&& handler) {
  closeNow(stream);
  asio::post(stream.get_executor(), beast::bind_front_handler(std::forward<Handler>(handler), boost::system::error_code()));
}

template <class Handler>
void async_teardown(beast::role_type, beast::ssl_stream<TcpStream>& stream, Handler&& handler) {
  closeNow(beast::get_lowest_layer(stream));
  asio::post(stream.get_executor(), beast::bind_front_handler(std::forward<Handler>(handler), boost::system::error_code()));
}

int peerCloseCode(const websocket::close_reason& reason) {
  return reason.code == websocket::close_code::none ? kNoStatus : static_cast<int>(reason.code);
}

struct Target {
  bool secure = false;
  std::string host;
  std::string port;
  std::string path;  // path and query, at least "/"
};

// ws://host[:port][/path][?query]; false with the reason otherwise.
bool parseTarget(const std::string& url, Target* target, std::string* why) {
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) {
    *why = "the URL has no scheme";
    return false;
  }
  std::string scheme = url.substr(0, schemeEnd);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "wss" || scheme == "https") {
    target->secure = true;
  } else if (scheme != "ws" && scheme != "http") {
    *why = "unsupported URL scheme " + scheme;
    return false;
  }
  const size_t hostStart = schemeEnd + 3;
  const size_t pathStart = url.find_first_of("/?#", hostStart);
  std::string authority = url.substr(hostStart, pathStart == std::string::npos ? std::string::npos : pathStart - hostStart);
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  std::string host = authority;
  std::string port;
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) {
      *why = "bad host in the URL";
      return false;
    }
    host = authority.substr(1, close - 1);
    if (close + 1 < authority.size() && authority[close + 1] == ':') port = authority.substr(close + 2);
  } else if (const size_t colon = authority.rfind(':'); colon != std::string::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) {
    *why = "the URL has no host";
    return false;
  }
  if (port.empty()) port = target->secure ? "443" : "80";
  for (char c : port) {
    if (c < '0' || c > '9') {
      *why = "bad port in the URL";
      return false;
    }
  }
  target->host = host;
  target->port = port;
  std::string path = pathStart == std::string::npos ? std::string() : url.substr(pathStart);
  if (const size_t hash = path.find('#'); hash != std::string::npos) path.erase(hash);
  if (path.empty() || path[0] != '/') path.insert(0, "/");
  target->path = path;
  return true;
}

// An HTTP token (RFC 7230's tchar), as a sub-protocol's name must be.
bool isToken(const std::string& text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (c <= 0x20 || c >= 0x7F || std::strchr("\"(),/:;<=>?@[\\]{}", c)) return false;
  }
  return true;
}

bool isIpAddress(const std::string& host) {
  boost::system::error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

// What the connection's thread and the client share. The thread keeps it
// alive until it ends, so a client destroyed from its own thread can leave.
struct Shared {
  asio::io_context ioc{1};
  // The thread runs until the session ends (terminate() stops the
  // io_context), also while nothing is outstanding: a listener that stopped
  // the reading leaves no operation behind, and a resume posted then must
  // still find the thread.
  asio::executor_work_guard<asio::io_context::executor_type> running = asio::make_work_guard(ioc);
  std::shared_ptr<WebSocketClientListener> listener;
  std::atomic<bool> silenced{false};
  // Bytes of the messages sent and not yet written.
  std::atomic<size_t> queuedSendBytes{0};
};

class SessionBase : public std::enable_shared_from_this<SessionBase> {
 public:
  // The shared part outlives the session: the session dies with the last
  // handler that holds it, at the latest when the io_context goes.
  explicit SessionBase(Shared* shared) : shared_(shared) {}
  virtual ~SessionBase() = default;
  virtual void start(const Target& target, std::vector<std::string> protocols) = 0;
  // code 0: none given (1000 is sent).
  virtual void requestClose(int code, std::string reason) = 0;
  virtual void send(bool text, std::string payload) = 0;
  // The destructor's close: polite when open, with a deadline.
  virtual void shutdown() = 0;
  // Reading goes on after the listener stopped it.
  virtual void resume() = 0;
  void failAtOnce(const std::string& why) { fail(why); }

 protected:
  void emitOpened(std::string protocol) {
    if (!shared_->silenced) shared_->listener->onOpened(std::move(protocol));
  }
  void emitSent(size_t bytes) {
    if (!shared_->silenced) shared_->listener->onSent(bytes);
  }
  void emitMessage(bool text, std::string payload) {
    if (shared_->silenced) return;
    if (text) {
      shared_->listener->onText(std::move(payload));
    } else {
      shared_->listener->onBinary(std::vector<uint8_t>(payload.begin(), payload.end()));
    }
  }
  void fail(const std::string& why) {
    if (terminated_) return;
    terminate();
    if (!shared_->silenced) shared_->listener->onFailed(why);
  }
  void closed(int code, std::string reason, bool clean) {
    if (terminated_) return;
    terminate();
    if (!shared_->silenced) shared_->listener->onClosed(code, std::move(reason), clean);
  }
  // The connection is dropped and the thread's io_context stopped: nothing
  // of the session runs any more. Waiting instead for the io_context to run
  // out of work could wait for ever: an operation of the WebSocket stream
  // that was waiting behind another one when the socket closed is never
  // resumed, and it holds the io_context's work (a client being destroyed
  // then waited on its thread for good).
  void terminate() {
    terminated_ = true;
    dropConnection();
    shared_->ioc.stop();
  }
  virtual void dropConnection() = 0;

  Shared* shared_;
  bool terminated_ = false;
};

template <class Stream>
class Session : public SessionBase {
 public:
  static constexpr bool kSecure = !std::is_same_v<Stream, websocket::stream<TcpStream>>;

  Session(Shared* shared, std::unique_ptr<ssl::context> tls)
    requires kSecure
      : SessionBase(shared), tls_(std::move(tls)), resolver_(shared->ioc), ws_(shared->ioc, *tls_) {}
  explicit Session(Shared* shared)
    requires(!kSecure)
      : SessionBase(shared), resolver_(shared->ioc), ws_(shared->ioc) {}

  void start(const Target& target, std::vector<std::string> protocols) override {
    target_ = target;
    protocols_ = std::move(protocols);
    resolver_.async_resolve(target_.host, target_.port,
                            [self = self()](const boost::system::error_code& ec, tcp::resolver::results_type results) {
                              self->onResolved(ec, std::move(results));
                            });
  }

  void requestClose(int code, std::string reason) override {
    if (terminated_ || closing_) return;
    closing_ = true;
    if (!open_) {
      // Still connecting: the attempt fails, as a browser reports it (an
      // error, then a close 1006 that was not clean).
      fail("the connection was closed before it was established");
      return;
    }
    // No code given: the close frame carries none, as a browser's does.
    // Otherwise only the codes an endpoint may send, and a reason that fits
    // the control frame; anything else closes normally.
    if (code != 0 && code != 1000 && (code < 3000 || code > 4999)) code = 1000;
    if (code == 0 || reason.size() > kMaxReasonBytes) reason.clear();
    closeCode_ = code;
    closeReason_ = std::move(reason);
    if (!writing_) startClose();
  }

  void send(bool text, std::string payload) override {
    if (!open_ || closing_ || terminated_) {
      shared_->queuedSendBytes -= payload.size();
      return;
    }
    outgoing_.push_back({text, std::move(payload)});
    if (!writing_) writeNext();
  }

  void resume() override {
    if (!readPaused_ || terminated_) return;
    readPaused_ = false;
    readNext();
  }

  void shutdown() override {
    if (terminated_) return;
    auto timer = std::make_shared<asio::steady_timer>(shared_->ioc, kCloseGrace);
    timer->async_wait([self = self(), timer](const boost::system::error_code& ec) {
      if (!ec) self->closed(1006, std::string(), false);
    });
    deadline_ = timer;
    requestClose(0, std::string());
  }

 private:
  struct Outgoing {
    bool text;
    std::string payload;
  };

  std::shared_ptr<Session> self() { return std::static_pointer_cast<Session>(shared_from_this()); }

  void onResolved(const boost::system::error_code& ec, tcp::resolver::results_type results) {
    if (terminated_) return;
    if (ec) return fail("cannot resolve " + target_.host + ": " + ec.message());
    beast::get_lowest_layer(ws_).expires_after(kConnectTimeout);
    beast::get_lowest_layer(ws_).async_connect(
        results, [self = self()](const boost::system::error_code& ec, const tcp::endpoint&) { self->onConnected(ec); });
  }

  void onConnected(const boost::system::error_code& ec) {
    if (terminated_) return;
    if (ec) return fail("cannot connect to " + target_.host + ":" + target_.port + ": " + ec.message());
    if constexpr (kSecure) {
      auto& tlsStream = ws_.next_layer();
      if (!isIpAddress(target_.host) && !SSL_set_tlsext_host_name(tlsStream.native_handle(), target_.host.c_str())) {
        return fail("cannot set the TLS server name");
      }
      tlsStream.set_verify_mode(ssl::verify_peer);
      tlsStream.set_verify_callback(ssl::host_name_verification(target_.host));
      tlsStream.async_handshake(ssl::stream_base::client,
                                [self = self()](const boost::system::error_code& ec) { self->onSecured(ec); });
    } else {
      handshake();
    }
  }

  void onSecured(const boost::system::error_code& ec) {
    if (terminated_) return;
    if (ec) return fail("TLS handshake with " + target_.host + " failed: " + ec.message());
    handshake();
  }

  void handshake() {
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
    timeouts.handshake_timeout = kConnectTimeout;
    ws_.set_option(timeouts);
    ws_.read_message_max(WebSocketClient::kMaxMessageBytes);
    // The peer's close frame, noted as it arrives: a peer that drops the
    // connection right after it still closed cleanly, with its code.
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::close) peerClosed_ = true;
    });
    if (!protocols_.empty()) {
      std::string asked;
      for (const std::string& protocol : protocols_) asked += (asked.empty() ? "" : ", ") + protocol;
      ws_.set_option(websocket::stream_base::decorator([asked](websocket::request_type& request) {
        request.set(beast::http::field::sec_websocket_protocol, asked);
      }));
    }
    const bool defaultPort = target_.port == (kSecure ? "443" : "80");
    std::string hostHeader = target_.host.find(':') != std::string::npos ? "[" + target_.host + "]" : target_.host;
    if (!defaultPort) hostHeader += ":" + target_.port;
    ws_.async_handshake(response_, hostHeader, target_.path,
                        [self = self()](const boost::system::error_code& ec) { self->onHandshake(ec); });
  }

  void onHandshake(const boost::system::error_code& ec) {
    if (terminated_) return;
    if (ec) return fail("WebSocket handshake with " + target_.host + " failed: " + ec.message());
    std::string protocol;
    if (const std::string why = chosenProtocol(&protocol); !why.empty()) return fail(why);
    response_ = {};
    open_ = true;
    emitOpened(std::move(protocol));
    if (closing_) {
      startClose();
      return;
    }
    readNext();
  }

  // The sub-protocol of the handshake's answer; empty, or why it is not one
  // that was asked for.
  std::string chosenProtocol(std::string* protocol) const {
    const auto field = response_.find(beast::http::field::sec_websocket_protocol);
    if (field == response_.end()) {
      return protocols_.empty() ? std::string()
                                : "the server chose none of the sub-protocols asked for (Sec-WebSocket-Protocol)";
    }
    *protocol = std::string(field->value());
    if (protocols_.empty()) return "the server chose a sub-protocol (" + *protocol + ") when none was asked for";
    if (std::find(protocols_.begin(), protocols_.end(), *protocol) == protocols_.end()) {
      return "the server chose a sub-protocol that was not asked for: " + *protocol;
    }
    return std::string();
  }

  void readNext() {
    ws_.async_read(incoming_, [self = self()](const boost::system::error_code& ec, size_t) { self->onRead(ec); });
  }

  void onRead(const boost::system::error_code& ec) {
    if (terminated_) return;
    if (ec == websocket::error::closed || (ec && peerClosed_)) {
      return closed(peerCloseCode(ws_.reason()), std::string(ws_.reason().reason.c_str()), true);
    }
    if (ec) {
      // Our own close stops the read; the close's completion reports.
      if (closing_ && ec == asio::error::operation_aborted) return;
      return broke(ec.message());
    }
    const std::string payload = beast::buffers_to_string(incoming_.data());
    incoming_.consume(incoming_.size());
    // Once our close is under way the page hears no more messages, and no
    // read is started again: the close reads (and drops) what comes until
    // the peer's close frame, and a read started behind it would hold the
    // stream so that the close never completes.
    if (closing_) return;
    emitMessage(ws_.got_text(), payload);
    if (terminated_) return;
    // A listener whose messages pile up stops the reading: the peer then
    // meets TCP's back-pressure.
    if (!shared_->silenced && !shared_->listener->wantsMoreMessages()) {
      readPaused_ = true;
      return;
    }
    readNext();
  }

  void writeNext() {
    writing_ = true;
    ws_.text(outgoing_.front().text);
    ws_.async_write(asio::buffer(outgoing_.front().payload),
                    [self = self()](const boost::system::error_code& ec, size_t) { self->onWritten(ec); });
  }

  void onWritten(const boost::system::error_code& ec) {
    writing_ = false;
    if (terminated_) return;
    const size_t written = outgoing_.front().payload.size();
    shared_->queuedSendBytes -= written;
    outgoing_.pop_front();
    if (!ec) emitSent(written);
    if (terminated_) return;
    // A failed write breaks the stream; the pending read reports it.
    if (ec) {
      dropOutgoing();
      if (closing_) broke(ec.message());
      return;
    }
    if (closing_) {
      dropOutgoing();
      startClose();
    } else if (!outgoing_.empty()) {
      writeNext();
    }
  }

  void dropOutgoing() {
    for (const Outgoing& message : outgoing_) shared_->queuedSendBytes -= message.payload.size();
    outgoing_.clear();
  }

  void startClose() {
    if (closeStarted_ || terminated_) return;
    closeStarted_ = true;
    ws_.async_close(websocket::close_reason(static_cast<websocket::close_code>(closeCode_), closeReason_),
                    [self = self()](const boost::system::error_code& ec) { self->onCloseSent(ec); });
  }

  void onCloseSent(const boost::system::error_code& ec) {
    if (terminated_) return;
    if (ec && ec != websocket::error::closed && !peerClosed_) return broke(ec.message());
    const auto& reason = ws_.reason();
    closed(peerCloseCode(reason), std::string(reason.reason.c_str()), true);
  }

  // The connection broke. Once our close frame is on its way the page asked
  // for the end and hears it as a close that was not clean (as a browser
  // reports a peer that hangs up without answering); before, it failed.
  void broke(const std::string& why) {
    if (closeStarted_) return closed(1006, std::string(), false);
    fail(why);
  }

  void dropConnection() override {
    boost::system::error_code ignored;
    resolver_.cancel();
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close();
    if (auto timer = deadline_.lock()) timer->cancel();
  }

  std::unique_ptr<ssl::context> tls_;
  tcp::resolver resolver_;
  Stream ws_;
  Target target_;
  std::vector<std::string> protocols_;
  websocket::response_type response_;  // the handshake's answer
  beast::flat_buffer incoming_;
  std::deque<Outgoing> outgoing_;
  std::weak_ptr<asio::steady_timer> deadline_;
  bool open_ = false;
  bool closing_ = false;
  bool closeStarted_ = false;
  bool writing_ = false;
  bool readPaused_ = false;  // the listener stopped the reading
  bool peerClosed_ = false;  // the peer's close frame arrived
  int closeCode_ = 1000;     // 0: the close frame carries no code
  std::string closeReason_;
};

using PlainSession = Session<websocket::stream<TcpStream>>;
using SecureSession = Session<websocket::stream<beast::ssl_stream<TcpStream>>>;

class BeastWebSocketClient : public WebSocketClient {
 public:
  BeastWebSocketClient(std::string url, std::vector<std::string> protocols,
                       std::shared_ptr<WebSocketClientListener> listener)
      : url_(std::move(url)), protocols_(std::move(protocols)), listener_(std::move(listener)) {}

  ~BeastWebSocketClient() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!shared_) return;
    shared_->silenced = true;
    if (!thread_.joinable()) return;
    post([](SessionBase& session) { session.shutdown(); });
    if (std::this_thread::get_id() == thread_.get_id()) {
      // Inside one of our own events: the thread ends once the close is done.
      thread_.detach();
    } else {
      thread_.join();
    }
  }

  std::string open() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (opened_) return std::string();
    opened_ = true;
    // Each step can fail for want of resources (the io_context's
    // descriptors, memory, a thread): the connection then never starts and
    // the caller hears why, instead of an exception ending the program.
    try {
      start();
    } catch (const std::exception& e) {
      session_.reset();
      shared_.reset();
      const std::string why = std::string("cannot start the connection: ") + e.what();
      logMessage(LOG_ERROR, "WebSocket %s: %s", url_.c_str(), why.c_str());
      return why;
    }
    return std::string();
  }
  void close(int code, std::string reason) override {
    std::lock_guard<std::mutex> lock(mutex_);
    post([code, reason = std::move(reason)](SessionBase& session) mutable {
      session.requestClose(code, std::move(reason));
    });
  }

  void sendText(std::string text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!queueForSending(text.size())) return;
    post([payload = std::move(text)](SessionBase& session) mutable { session.send(true, std::move(payload)); });
  }

  void sendBinary(std::vector<uint8_t> bytes) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!queueForSending(bytes.size())) return;
    std::string payload(bytes.begin(), bytes.end());
    post([payload = std::move(payload)](SessionBase& session) mutable { session.send(false, std::move(payload)); });
  }

  void resumeReading() override {
    std::lock_guard<std::mutex> lock(mutex_);
    post([](SessionBase& session) { session.resume(); });
  }

 private:
  // Makes the session and starts its thread. Under mutex_.
  void start() {
    shared_ = std::make_shared<Shared>();
    shared_->listener = listener_;
    Target target;
    std::string why;
    bool usable = parseTarget(url_, &target, &why);
    for (const std::string& protocol : protocols_) {
      if (usable && !isToken(protocol)) {
        usable = false;
        why = "the sub-protocol \"" + protocol + "\" is not a token";
      }
    }
    if (usable && target.secure) {
      auto tls = std::make_unique<ssl::context>(ssl::context::tls_client);
      boost::system::error_code ec;
      tls->set_default_verify_paths(ec);
      if (ec) logMessage(LOG_WARNING, "WebSocket: no system certificates: %s", ec.message().c_str());
      session_ = std::make_shared<SecureSession>(shared_.get(), std::move(tls));
    } else {
      session_ = std::make_shared<PlainSession>(shared_.get());
    }
    std::shared_ptr<SessionBase> session = session_;
    asio::post(shared_->ioc, [session, target, usable, why, protocols = protocols_] {
      if (usable) {
        session->start(target, protocols);
      } else {
        session->failAtOnce(why);
      }
    });
    std::shared_ptr<Shared> shared = shared_;
    thread_ = std::thread([shared, session]() mutable {
      shared->ioc.run();
      // No handler runs any more: the listener may go, and the session
      // goes before the io_context it was made on.
      shared->listener.reset();
      session.reset();
    });
  }

  // Counts the message's bytes as waiting; past the bound the message is
  // not taken and the connection fails instead.
  bool queueForSending(size_t bytes) {
    if (!session_) return false;
    const size_t waiting = shared_->queuedSendBytes.fetch_add(bytes) + bytes;
    if (waiting <= kMaxQueuedSendBytes) return true;
    shared_->queuedSendBytes -= bytes;
    const std::string why = "more than " + std::to_string(kMaxQueuedSendBytes) +
                            " bytes of messages wait to be sent: the connection is closed";
    if (!failedFull_) logMessage(LOG_ERROR, "WebSocket %s: %s", url_.c_str(), why.c_str());
    failedFull_ = true;
    post([why](SessionBase& session) { session.failAtOnce(why); });
    return false;
  }

  template <class Step>
  void post(Step step) {
    if (!session_) return;
    std::shared_ptr<SessionBase> session = session_;
    asio::post(shared_->ioc, [session, step = std::move(step)]() mutable { step(*session); });
  }

  std::mutex mutex_;
  std::string url_;
  std::vector<std::string> protocols_;
  std::shared_ptr<WebSocketClientListener> listener_;
  std::shared_ptr<Shared> shared_;  // made by open
  std::shared_ptr<SessionBase> session_;
  std::thread thread_;
  bool opened_ = false;
  bool failedFull_ = false;
};

}  // namespace

std::unique_ptr<WebSocketClient> WebSocketClient::create(std::string url, std::vector<std::string> protocols,
                                                         std::shared_ptr<WebSocketClientListener> listener) {
  return std::make_unique<BeastWebSocketClient>(std::move(url), std::move(protocols), std::move(listener));
}

}  // namespace vorel

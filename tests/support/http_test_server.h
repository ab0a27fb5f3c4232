#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: a listening thread and
// one thread per connection, each reply scripted by the test's handler.
// Given a certificate and key it speaks https instead (a client that does
// not finish the handshake is counted and its connection closed).
// Every reply closes its connection. Replies can drip their body slowly or
// stall before answering, to exercise progress and time-outs; a stalled
// or dripping reply ends early when the server stops.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct ssl_ctx_st;

namespace vorel::test {

struct HttpTestRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (any case), empty when absent.
  std::string header(const std::string& name) const;
  bool hasHeader(const std::string& name) const;
};

struct HttpTestReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Content-Length is sent unless set false (the body then ends with the
  // connection).
  bool sendContentLength = true;
  // Waits this long before sending anything.
  int stallMs = 0;
  // When above 0: the body goes out in pieces of this many bytes, with
  // dripIntervalMs between them.
  size_t dripBytes = 0;
  int dripIntervalMs = 0;
  // When above 0: after this many body bytes the reply waits until the
  // test calls releaseHeld() (or the server stops) before sending the rest.
  size_t holdAfterBytes = 0;

  HttpTestReply& header(const std::string& name, const std::string& value) {
    headers.emplace_back(name, value);
    return *this;
  }
};

// What the server proves itself with over https (PEM texts).
struct HttpTestTls {
  std::string certificatePem;
  std::string keyPem;
};

// A port on 127.0.0.1 nothing listens on: one the system just handed out
// and took back.
int closedLoopbackPort();

// A reply with the body that honours "Range: bytes=N-" with a 206.
HttpTestReply rangeReply(const HttpTestRequest& request, const std::string& body);

class HttpTestServer {
 public:
  using Handler = std::function<HttpTestReply(const HttpTestRequest&)>;

  explicit HttpTestServer(Handler handler);
  // An https server. Writing to a client that went away must not end the
  // test program, so this ignores SIGPIPE for the whole process.
  HttpTestServer(Handler handler, const HttpTestTls& tls);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" + path ("https://" for an https server)
  std::string url(const std::string& path) const;
  // Connections whose TLS handshake did not complete. The server counts one
  // when it has read the client's refusal, which may be after the client
  // has already given up and reported it: a test that expects a refusal
  // waits for it with waitForFailedHandshakes.
  size_t failedHandshakes() const;
  // Waits up to `limit` until at least `count` handshakes have failed;
  // false when fewer had by then.
  bool waitForFailedHandshakes(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

  std::vector<HttpTestRequest> requests() const;
  // Requests are counted once their head (and body) has been read, which a
  // client that gives up early (a timeout, an abort) may not wait for: a
  // test that counts them then waits with waitForRequests.
  size_t requestCount() const;
  // Waits up to `limit` until at least `count` requests have been read;
  // false when fewer had by then.
  bool waitForRequests(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
  // Lets replies held by holdAfterBytes go on.
  void releaseHeld();
  // Ends stalls and drips and closes the listening socket; called by the
  // destructor.
  void stop();

 private:
  class Connection;
  void listenOnLoopback();
  void acceptLoop();
  void serve(int fd);
  // Waits, unless the server stops first; false when it stopped.
  bool sleepFor(int ms);

  Handler handler_;
  ssl_ctx_st* tls_ = nullptr;
  size_t failedHandshakes_ = 0;  // guarded by mutex_
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  bool released_ = false;
  std::thread acceptThread_;
  mutable std::mutex mutex_;
  std::condition_variable stopSignal_;
  mutable std::condition_variable handshakeFailed_;
  mutable std::condition_variable requestRead_;
  std::vector<std::thread> connections_;
  std::vector<HttpTestRequest> requests_;
};

}  // namespace vorel::test

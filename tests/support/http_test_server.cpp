/*
 * Serves scripted HTTP replies on the loopback address, over plain sockets or OpenSSL. The accept
 * thread hands each connection to a thread of its own, which does the TLS handshake if there is
 * one, reads a single request, records it, asks the handler for a reply and writes that out.
 * mutex_ guards the lists and counters these threads share with the test, and condition variables
 * wake whoever waits for a change. The loops poll in turns of 50 ms, and the longer waits listen
 * to stopSignal_, so that stop() can join the threads soon.
 */
#include "tests/support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace vorel::test {

namespace {

const char* reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Cuts spaces and tabs from both ends but a carriage return from the end only. Text of nothing but
// spaces and tabs gives an empty string.
std::string trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

std::string HttpTestRequest::header(const std::string& name) const {
  for (const auto& entry : headers) {
    if (strcasecmp(entry.first.c_str(), name.c_str()) == 0) return entry.second;
  }
  return std::string();
}

bool HttpTestRequest::hasHeader(const std::string& name) const {
  for (const auto& entry : headers) {
    if (strcasecmp(entry.first.c_str(), name.c_str()) == 0) return true;
  }
  return false;
}

int closedLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Binding to port 0 makes the system choose a free port, and getsockname tells which. The socket
  // never listens.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Only the open-ended form gives a 206: for a body of 10 bytes, "bytes=4-" gives the last 6 with
// "bytes 4-9/10". A closed range such as "bytes=0-3", or a start at or past the end, gets the
// whole body with the default status 200.
HttpTestReply rangeReply(const HttpTestRequest& request, const std::string& body) {
  HttpTestReply reply;
  std::string range = request.header("Range");
  const std::string prefix = "bytes=";
  if (range.compare(0, prefix.size(), prefix) == 0 && !range.empty() && range.back() == '-') {
    size_t from = strtoull(range.c_str() + prefix.size(), nullptr, 10);
    if (from < body.size()) {
      reply.status = 206;
      reply.body = body.substr(from);
      reply.header("Content-Range",
                   "bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" +
                       std::to_string(body.size()));
      return reply;
    }
  }
  reply.body = body;
  return reply;
}

// One client's connection, plain or over TLS.
class HttpTestServer::Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection() {
    if (ssl_) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
      ERR_clear_error();
    }
    shutdown(fd_, SHUT_WR);
    close(fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The server's side of the handshake; a client that stays silent gives
  // up after a few seconds.
  bool secure(SSL_CTX* context) {
    timeval limit{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ssl_ = SSL_new(context);
    SSL_set_fd(ssl_, fd_);
    if (SSL_accept(ssl_) == 1) return true;
    SSL_free(ssl_);
    // Cleared so that the destructor does not attempt SSL_shutdown on a session whose handshake
    // failed.
    ssl_ = nullptr;
    ERR_clear_error();
    return false;
  }
  // Waits up to ms for something to read; -1 on a broken connection.
  int wait(int ms) {
    // OpenSSL may hold decrypted bytes of a record it has already taken off the socket. poll
    // cannot see those and could time out with data at hand.
    if (ssl_ && SSL_pending(ssl_) > 0) return 1;
    pollfd entry{fd_, POLLIN, 0};
    return poll(&entry, 1, ms);
  }
  ssize_t read(char* buffer, size_t size) {
    if (!ssl_) return recv(fd_, buffer, size, 0);
    int n = SSL_read(ssl_, buffer, static_cast<int>(size));
    return n > 0 ? n : -1;
  }
  bool writeAll(const char* data, size_t size) {
    while (size > 0) {
      // SSL_write takes an int length, so one call gets at most 1 MiB. MSG_NOSIGNAL makes a write
      // to a closed peer an error on a plain socket; SSL_write has no such flag, which is why the
      // TLS constructor ignores SIGPIPE.
      ssize_t n = ssl_ ? SSL_write(ssl_, data, static_cast<int>(std::min<size_t>(size, 1 << 20)))
                       : send(fd_, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  SSL* ssl_ = nullptr;
};

HttpTestServer::HttpTestServer(Handler handler) : handler_(std::move(handler)) { listenOnLoopback(); }

HttpTestServer::HttpTestServer(Handler handler, const HttpTestTls& tls) : handler_(std::move(handler)) {
  signal(SIGPIPE, SIG_IGN);
  tls_ = SSL_CTX_new(TLS_server_method());
  BIO* certificate = BIO_new_mem_buf(tls.certificatePem.data(), static_cast<int>(tls.certificatePem.size()));
  BIO* key = BIO_new_mem_buf(tls.keyPem.data(), static_cast<int>(tls.keyPem.size()));
  X509* x509 = PEM_read_bio_X509(certificate, nullptr, nullptr, nullptr);
  EVP_PKEY* pkey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
  const bool usable = x509 && pkey && SSL_CTX_use_certificate(tls_, x509) == 1 &&
                      SSL_CTX_use_PrivateKey(tls_, pkey) == 1;
  // The context keeps its own references to what it accepted, so these can be released whether or
  // not it was usable; the free functions accept null.
  X509_free(x509);
  EVP_PKEY_free(pkey);
  BIO_free(certificate);
  BIO_free(key);
  // Without its identity the server does not listen (port 0), as when the
  // port cannot be bound.
  if (usable) listenOnLoopback();
}

void HttpTestServer::listenOnLoopback() {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listenFd_, 64) != 0) {
    close(listenFd_);
    listenFd_ = -1;
    return;
  }
  socklen_t length = sizeof address;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started last, when listenFd_ and port_ are set. On the failure path above there is no thread,
  // and stop() copes with that through joinable() and the -1 descriptor.
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
  stop();
  if (tls_) SSL_CTX_free(tls_);
}

void HttpTestServer::releaseHeld() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag is not reset, so after one release later replies with holdAfterBytes run through
    // without waiting.
    released_ = true;
  }
  stopSignal_.notify_all();
}

void HttpTestServer::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the first call goes on; a later one returns at once. The flag changes under the mutex
    // so that a thread which has just tested it and is about to sleep cannot miss the
    // notification.
    if (stopping_.exchange(true)) return;
  }
  stopSignal_.notify_all();
  // The accept thread ends first: after that nothing polls the listening socket and nothing adds
  // to connections_, so the socket can be closed and the list taken.
  if (acceptThread_.joinable()) acceptThread_.join();
  if (listenFd_ >= 0) close(listenFd_);
  listenFd_ = -1;
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken out under the lock but joined without it, because a connection thread may need mutex_
    // before it can finish.
    connections.swap(connections_);
  }
  for (auto& thread : connections) thread.join();
}

std::string HttpTestServer::url(const std::string& path) const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + path;
}

std::vector<HttpTestRequest> HttpTestServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t HttpTestServer::failedHandshakes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failedHandshakes_;
}

bool HttpTestServer::waitForFailedHandshakes(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return handshakeFailed_.wait_for(lock, limit, [&] { return failedHandshakes_ >= count; });
}

size_t HttpTestServer::requestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

bool HttpTestServer::waitForRequests(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return requestRead_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

bool HttpTestServer::sleepFor(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // releaseHeld() signals the same condition variable; the predicate then sends a sleeper back to
  // wait for the time it has left.
  return !stopSignal_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

void HttpTestServer::acceptLoop() {
  while (!stopping_) {
    pollfd entry{listenFd_, POLLIN, 0};
    if (poll(&entry, 1, 50) <= 0) continue;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    // Tested again under the lock, as stop() may have set the flag since the loop's own test. Such
    // a late connection is closed instead of served.
    if (stopping_) {
      close(fd);
      break;
    }
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void HttpTestServer::serve(int fd) {
  Connection connection(fd);
  if (tls_ && !connection.secure(tls_)) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++failedHandshakes_;
    }
    handshakeFailed_.notify_all();
    return;
  }
  std::string received;
  size_t headerEnd = std::string::npos;
  char chunk[4096];
  // Read the request head (and a body announced by Content-Length).
  while (!stopping_) {
    int ready = connection.wait(50);
    if (ready == 0) continue;
    if (ready < 0) break;
    ssize_t n = connection.read(chunk, sizeof chunk);
    if (n <= 0) break;
    received.append(chunk, static_cast<size_t>(n));
    headerEnd = received.find("\r\n\r\n");
    if (headerEnd == std::string::npos) continue;
    size_t lengthAt = std::string::npos;
    for (const char* name : {"\r\nContent-Length:", "\r\ncontent-length:"}) {
      lengthAt = received.find(name);
      if (lengthAt != std::string::npos && lengthAt < headerEnd) break;
      lengthAt = std::string::npos;
    }
    // A match beyond the head was body text and has been dropped above. 17 is the length of either
    // spelling with its leading line break and colon, and strtoull skips the spaces that follow.
    size_t bodyLength = lengthAt == std::string::npos ? 0 : strtoull(received.c_str() + lengthAt + 17, nullptr, 10);
    // The 4 is the blank line that ends the head: with headerEnd at 80 and 20 bytes announced, the
    // request is complete at 104 bytes.
    if (received.size() >= headerEnd + 4 + bodyLength) break;
  }
  // A client that leaves before its head is complete is not recorded. One that leaves during its
  // body still is, with the part that arrived.
  if (headerEnd == std::string::npos || stopping_) return;

  HttpTestRequest request;
  // Keeps the line break of the last header, so that the search for a line's end below succeeds
  // for that one too.
  std::string head = received.substr(0, headerEnd + 2);
  size_t lineEnd = head.find("\r\n");
  std::string requestLine = head.substr(0, lineEnd);
  size_t space1 = requestLine.find(' ');
  size_t space2 = requestLine.find(' ', space1 + 1);
  request.method = requestLine.substr(0, space1);
  request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
  size_t at = lineEnd + 2;
  while (at < head.size()) {
    size_t end = head.find("\r\n", at);
    std::string line = head.substr(at, end - at);
    size_t colon = line.find(':');
    if (colon != std::string::npos) request.headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    at = end + 2;
  }
  request.body = received.substr(headerEnd + 4);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the handler runs, so waitForRequests can return while the reply is still
    // being made, stalled or held.
    requests_.push_back(request);
  }
  requestRead_.notify_all();

  // Runs on this connection's thread without mutex_, so the handler may call requests() and the
  // like. With several connections it can run on several threads at once and must guard any state
  // it shares.
  HttpTestReply reply = handler_(request);
  if (reply.stallMs > 0 && !sleepFor(reply.stallMs)) return;
  std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
  for (const auto& entry : reply.headers) response += entry.first + ": " + entry.second + "\r\n";
  if (reply.sendContentLength) response += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  response += "Connection: close\r\n\r\n";
  // A reply to HEAD, or a 304, stops after its headers, though Content-Length still gives the size
  // of reply.body.
  bool withBody = request.method != "HEAD" && reply.status != 304;
  bool ok = connection.writeAll(response.data(), response.size());
  if (ok && withBody) {
    size_t piece = reply.dripBytes == 0 ? reply.body.size() : reply.dripBytes;
    size_t hold = reply.holdAfterBytes == 0 ? reply.body.size() : reply.holdAfterBytes;
    for (size_t sent = 0; ok && sent < reply.body.size();) {
      if (sent == hold) {
        std::unique_lock<std::mutex> lock(mutex_);
        stopSignal_.wait(lock, [this] { return released_ || stopping_.load(); });
        if (stopping_) break;
      } else if (sent > 0 && reply.dripBytes > 0 && !sleepFor(reply.dripIntervalMs)) {
        break;
      }
      // Cuts a piece short at the hold point so that sent meets hold exactly. With a body of 10,
      // dripBytes 4 and holdAfterBytes 6, the pieces are 4 and 2, then the wait, then 4. Without a
      // hold, hold equals the body size and the loop ends before reaching it.
      size_t n = std::min({piece, reply.body.size() - sent, sent < hold ? hold - sent : reply.body.size()});
      ok = connection.writeAll(reply.body.data() + sent, n);
      sent += n;
    }
  }
}

}  // namespace vorel::test

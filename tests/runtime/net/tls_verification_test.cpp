// HTTPS peers must prove who they are: a server with a self-signed
// certificate is refused by the transport, while a client that skips the
// check talks to the same server fine (so the refusal comes from the
// verification, not from a broken server).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "runtime/net/http_request_queue.h"
#include "runtime/net/http_task.h"
#include "runtime/net/network.h"

namespace vorel {
namespace {

using namespace std::chrono_literals;

// A one-connection-at-a-time HTTPS server with a fresh self-signed
// certificate for 127.0.0.1.
class SelfSignedServer {
 public:
  // The thread starts last, because serve() uses the TLS context and the listening socket as soon
  // as it runs.
  SelfSignedServer() {
    key_ = EVP_EC_gen("P-256");
    cert_ = X509_new();
    // The X.509 version field counts from zero, so 2 means version 3.
    X509_set_version(cert_, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert_), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert_), 3600);
    X509_set_pubkey(cert_, key_);
    X509_NAME* name = X509_get_subject_name(cert_);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject being the same name, signed with the certificate's own key, is what makes
    // it self-signed. The signature covers the fields set so far, so signing has to come after
    // them.
    X509_set_issuer_name(cert_, name);
    X509_sign(cert_, key_, EVP_sha256());
    context_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context_, cert_);
    SSL_CTX_use_PrivateKey(context_, key_);

    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which lets the kernel choose a free one; getsockname() then reads back the
    // port that clients must use.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listenFd_, 8);
    socklen_t length = sizeof address;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The thread has to be joined before the socket and the TLS objects go, since serve() may still
  // be using them. It sees the flag after its current connection or poll ends.
  ~SelfSignedServer() {
    stopping_ = true;
    thread_.join();
    close(listenFd_);
    SSL_CTX_free(context_);
    X509_free(cert_);
    EVP_PKEY_free(key_);
  }
  int port() const { return port_; }
  int connections() const { return connections_; }
  int handshakes() const { return handshakes_; }

 private:
  void serve() {
    while (!stopping_) {
      // The 20 ms timeout brings the loop back to the stop flag even when no client connects.
      pollfd entry{listenFd_, POLLIN, 0};
      if (poll(&entry, 1, 20) <= 0) continue;
      int fd = accept(listenFd_, nullptr, nullptr);
      if (fd < 0) continue;
      // Counted before the handshake, so a client that refuses the certificate still shows up here
      // but not in handshakes_.
      ++connections_;
      // A client that connects and then stays silent can block a read for 2 seconds at most, which
      // also bounds the wait in the destructor.
      timeval limit{2, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      SSL* ssl = SSL_new(context_);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1) {
        ++handshakes_;
        char buffer[2048];
        SSL_read(ssl, buffer, sizeof buffer);
        // The Content-Length of 6 is the length of "secret". The array also holds a closing NUL,
        // which the size passed to SSL_write leaves out.
        const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecret";
        SSL_write(ssl, reply, sizeof reply - 1);
        SSL_shutdown(ssl);
      }
      // A refused handshake leaves entries in this thread's OpenSSL error queue, which would
      // otherwise carry over into the next connection.
      ERR_clear_error();
      SSL_free(ssl);
      close(fd);
    }
  }

  EVP_PKEY* key_ = nullptr;
  X509* cert_ = nullptr;
  SSL_CTX* context_ = nullptr;
  int listenFd_ = -1;
  int port_ = 0;
  // The flag and the counters are atomic because the test thread and the server thread touch them
  // at the same time.
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> handshakes_{0};
  std::thread thread_;
};

// A client that accepts any certificate.
bool unverifiedHandshake(int port) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    ok = SSL_connect(ssl) == 1;
    if (ok) {
      const char request[] = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
      SSL_write(ssl, request, sizeof request - 1);
      char buffer[256];
      // Waiting for the reply also orders the two threads: the server raises its handshake count
      // before it answers, so the caller can check that count right after this function returns.
      SSL_read(ssl, buffer, sizeof buffer);
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
  }
  close(fd);
  SSL_CTX_free(context);
  return ok;
}

struct Outcome {
  std::mutex mutex;
  std::condition_variable done;
  // Stays -1 until the task completes; the waiting test takes any value from 0 up as an answer.
  int kind = -1;
};

class OutcomeCallback : public IUrlTaskCallback {
 public:
  // The outcome is shared, so it lives as long as either the test or the callback still holds it.
  explicit OutcomeCallback(std::shared_ptr<Outcome> outcome) : outcome_(std::move(outcome)) {}
  void onHeader(const std::string&, int) override {}
  void onSaveHeaders(const std::string&, const CacheEntryRecord&, int) override {}
  void onProgress(uint64_t, uint64_t) override {}
  void onComplete(int kind, HttpTask*) override {
    // The kind is written under the mutex that the waiter checks it with, so the wake-up cannot
    // slip in between its check and its sleep.
    std::lock_guard<std::mutex> lock(outcome_->mutex);
    outcome_->kind = kind;
    outcome_->done.notify_all();
  }

 private:
  std::shared_ptr<Outcome> outcome_;
};

TEST(TlsVerification, SelfSignedServerIsRefused) {
  SelfSignedServer server;
  ASSERT_TRUE(unverifiedHandshake(server.port())) << "the server itself works";
  ASSERT_EQ(server.handshakes(), 1);

  HttpRequestQueue queue;
  queue.start();
  auto outcome = std::make_shared<Outcome>();
  auto* request = new RequestInfo();
  request->url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
  request->method = RequestInfo::kGetToMemory;
  auto* task = new HttpTask(request, new OutcomeCallback(outcome));
  queue.add(task);
  {
    std::unique_lock<std::mutex> lock(outcome->mutex);
    // The predicate covers a completion that came before the wait began; 30 seconds is only the
    // limit for a task that does not complete.
    ASSERT_TRUE(outcome->done.wait_for(lock, 30s, [&] { return outcome->kind >= 0; }));
  }
  EXPECT_EQ(outcome->kind, kTaskError);
  EXPECT_EQ(task->status, 0);
  EXPECT_TRUE(task->body.empty()) << "nothing of the unverified server's reply is taken";
  // One connection came from the unverifying client, so a second one shows that the queue did
  // reach the server before it failed.
  EXPECT_GE(server.connections(), 2);
  // A TLS client checks the certificate before it sends its own final handshake message, so on
  // refusal SSL_accept does not return 1 and the count stays.
  EXPECT_EQ(server.handshakes(), 1) << "only the unverifying client finished a handshake";
  // The test reads the task's status and body above, before handing the task back to the queue.
  queue.finish(task);
  queue.cancelAll();
}

}  // namespace
}  // namespace vorel

#pragma once
// A local publisher API for the pay tests: a real HTTP server on 127.0.0.1
// that undoes the scrambled request format (written from the wire rule, not
// with the client's codec), routes each call by its path to the test's
// handler and scrambles the handler's JSON back. The API host setting points
// at it while it lives. Handlers run on the server's threads.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/core/util/options.h"
#include "tests/support/http_test_server.h"

namespace vorel::publisher::test {

using Form = std::map<std::string, std::string>;

struct SeenRequest {
  std::string path;  // after "/sdkapicoupon2/"
  Form form;         // text values as they are, others as their JSON
};

class PublisherTestServer {
 public:
  // The reply JSON for a call; "" answers HTTP 500 (no reply at all).
  using Route = std::function<std::string(const Form& form)>;

  // Points the settings' API host at the server while it runs (they
  // outlive it).
  PublisherTestServer(std::map<std::string, Route> routes, RuntimeOptions& settings);
  ~PublisherTestServer();

  std::vector<SeenRequest> requests() const;
  // The requests of one call, in order.
  std::vector<Form> requestsTo(const std::string& path) const;
  int port() const { return server_.port(); }

  // A scrambled request body's parameters.
  static Form decodeRequest(const std::string& body);

 private:
  std::map<std::string, Route> routes_;
  mutable std::mutex mutex_;
  std::vector<SeenRequest> seen_;
  RuntimeOptions& settings_;
  vorel::test::HttpTestServer server_;
};

}  // namespace vorel::publisher::test

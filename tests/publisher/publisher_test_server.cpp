/*
 * Each incoming call is unscrambled into a form, recorded, then answered by the route for its
 * path. Server threads append to the record while the test reads it, so both sides take the same
 * mutex.
 */
#include "tests/publisher/publisher_test_server.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "tests/support/publisher_wire_format.h"

namespace vorel::publisher::test {

namespace {

constexpr const char* kPrefix = "/sdkapicoupon2/";

}  // namespace

Form PublisherTestServer::decodeRequest(const std::string& body) {
  Form form;
  rapidjson::Document doc;
  doc.Parse(vorel::test::unscrambledRequest(body).c_str());
  // A body that fails to parse leaves the document null, so it ends here too, as an empty form.
  if (!doc.IsObject()) return form;
  for (const auto& m : doc.GetObject()) {
    if (m.value.IsString()) {
      form[m.name.GetString()] = m.value.GetString();
    } else {
      rapidjson::StringBuffer buffer;
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      m.value.Accept(writer);
      // The number 1 and the string "1" both end up as the text 1.
      form[m.name.GetString()] = buffer.GetString();
    }
  }
  return form;
}

PublisherTestServer::PublisherTestServer(std::map<std::string, Route> routes, RuntimeOptions& settings)
    : routes_(std::move(routes)), settings_(settings), server_([this](const vorel::test::HttpTestRequest& request) {
        vorel::test::HttpTestReply reply;
        // "/sdkapicoupon2/login/register" becomes "login/register"; a target without the prefix is
        // recorded under an empty path.
        std::string path = request.target.rfind(kPrefix, 0) == 0 ? request.target.substr(strlen(kPrefix)) : "";
        Form form = decodeRequest(request.body);
        {
          // Recorded before routing, so calls answered with 500 are listed too. The lock ends
          // before the handler runs, which lets a handler call requests() without deadlock.
          std::lock_guard<std::mutex> lock(mutex_);
          seen_.push_back({path, form});
        }
        auto route = routes_.find(path);
        std::string json = route == routes_.end() ? std::string() : route->second(form);
        if (json.empty()) {
          reply.status = 500;
          return reply;
        }
        reply.header("Content-Type", "text/html");
        reply.body = vorel::test::scrambledReply(json);
        return reply;
      }) {
  settings_.set(kApiHostOption, "127.0.0.1:" + std::to_string(server_.port()));
}

PublisherTestServer::~PublisherTestServer() {
  server_.stop();
  // Removes the option outright; a host set before construction does not come back.
  settings_.remove(kApiHostOption);
}

std::vector<SeenRequest> PublisherTestServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return seen_;
}

std::vector<Form> PublisherTestServer::requestsTo(const std::string& path) const {
  std::vector<Form> out;
  for (const SeenRequest& r : requests())
    if (r.path == path) out.push_back(r.form);
  return out;
}

}  // namespace vorel::publisher::test

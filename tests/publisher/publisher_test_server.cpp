#include "tests/publisher/publisher_test_server.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <zlib.h>

#include "rt2/core/util/option_keys.h"
#include "rt2/core/util/options.h"
#include "rt2/core/util/text_codec.h"

namespace vorel::publisher::test {

namespace {

const std::string kTable = "Q7mZ2pXa9LkT0vRc4HwN8bYf1GjS6dUe3KxM5qVi+/PnBhAtCrDsEgFlIoJuOyWz";
constexpr const char* kPrefix = "/sdkapicoupon2/";

std::string inflateGzip(const std::string& bytes) {
  z_stream s{};
  if (inflateInit2(&s, 31) != Z_OK) return {};
  std::string out;
  char buffer[16384];
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  s.avail_in = static_cast<uInt>(bytes.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    s.next_out = reinterpret_cast<Bytef*>(buffer);
    s.avail_out = sizeof buffer;
    rc = inflate(&s, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - s.avail_out);
  }
  inflateEnd(&s);
  return rc == Z_STREAM_END ? out : std::string();
}

std::string deflateGzip(const std::string& bytes) {
  z_stream s{};
  deflateInit2(&s, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, static_cast<uLong>(bytes.size())) + 64, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  s.avail_in = static_cast<uInt>(bytes.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

}  // namespace

Form PublisherTestServer::decodeRequest(const std::string& body) {
  Form form;
  std::string framed = inflateGzip(body);
  if (framed.size() < 2 || framed.front() != 'x' || framed.back() != 'y') return form;
  std::string inner = framed.substr(1, framed.size() - 2), b64;
  size_t start = 0;
  for (size_t i = 0;; ++i) {
    size_t end = inner.find('_', start);
    b64.push_back(static_cast<char>(std::stoi(inner.substr(start, end - start)) - kTable[i % 64]));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  rapidjson::Document doc;
  doc.Parse(base64Decode(b64).c_str());
  if (!doc.IsObject()) return form;
  for (const auto& m : doc.GetObject()) {
    if (m.value.IsString()) {
      form[m.name.GetString()] = m.value.GetString();
    } else {
      rapidjson::StringBuffer buffer;
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      m.value.Accept(writer);
      form[m.name.GetString()] = buffer.GetString();
    }
  }
  return form;
}

std::string PublisherTestServer::encodeReply(const std::string& json) {
  std::string b64 = base64Encode(json.data(), json.size()), text = "x";
  for (size_t i = 0; i < b64.size(); ++i) {
    if (i) text += "_";
    text += std::to_string(int(uint8_t(b64[i])) + int(uint8_t(kTable[i % 64])));
  }
  return deflateGzip(text + "y");
}

PublisherTestServer::PublisherTestServer(std::map<std::string, Route> routes)
    : routes_(std::move(routes)), server_([this](const vorel::test::HttpTestRequest& request) {
        vorel::test::HttpTestReply reply;
        std::string path = request.target.rfind(kPrefix, 0) == 0 ? request.target.substr(strlen(kPrefix)) : "";
        Form form = decodeRequest(request.body);
        {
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
        reply.body = encodeReply(json);
        return reply;
      }) {
  setOption(kApiHostOption, "127.0.0.1:" + std::to_string(server_.port()));
}

PublisherTestServer::~PublisherTestServer() {
  server_.stop();
  removeOption(kApiHostOption);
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

#pragma once
// The two senders every publisher API request leaves through.
//
// ScrambledSender posts a scrambled, gzipped body (see wire_codec.h) and
// decodes the reply the same way; FormSender posts ordinary form fields
// (or sends a GET with query fields) and parses a plain JSON reply. Both
// take a path joined to the API base address, or a full URL.
//
// Requests start on any thread (normally the main one); success and failure
// run on the main run loop, exactly one of them once per request (none for
// an unknown form method). Nothing is queued, retried or cancelled; a
// request in flight keeps its callbacks until it completes, or until its
// sender goes: a sender that is destroyed cancels what it still has out, and
// those callbacks never run. Peers over https are verified (the URL session
// never turns that off).
//
// The application makes the two once, as ApiSenders, where it assembles the
// SDK, and hands them down to what sends (before, and so gone after, all of
// them); tests make their own.

#include <functional>
#include <memory>
#include <string>

#include "platform/net/url_session.h"
#include "publisher/core/api_values.h"

namespace vorel {
class RuntimeOptions;
}  // namespace vorel

namespace vorel::publisher {

namespace WireCodec {
struct TableReports;
}  // namespace WireCodec

// What the screens show when a request got no usable reply.
inline constexpr const char* kServerError = "服务器错误";

using SendSuccess = std::function<void(ReplyDocument reply)>;
using SendFailure = std::function<void(const UrlError& error)>;

class ScrambledSender {
 public:
  static constexpr double kTimeoutSeconds = 10;

  // The publisher's general scrambled POST, despite its name: every API
  // request that needs the scrambled body goes through it, coupons or not.
  // URL = the API base address followed directly by the path.
  void postScrambled(const std::string& path, const RequestParameters& parameters, SendSuccess success, SendFailure failure);
  // One scrambled POST. Success gets the decoded reply: null when it did
  // not decode (callers then take their failure branch). Failure gets the
  // transport error when no reply bytes arrived.
  void POST(const std::string& url, const RequestParameters& parameters, SendSuccess success, SendFailure failure);

  // The settings name the API's address and the codec table; they
  // outlive the sender.
  explicit ScrambledSender(const RuntimeOptions& settings);
  ~ScrambledSender();

 private:
  const RuntimeOptions& settings_;
  // Shared with the replies under way, which may come after the sender went.
  std::shared_ptr<WireCodec::TableReports> tableReports_;
  std::unique_ptr<UrlSession> session_;
};

class FormSender {
 public:
  enum Method { kPost = 0, kGet = 1 };
  static constexpr double kTimeoutSeconds = 30;

  // A form POST to the API base address followed directly by the path.
  void postForm(const std::string& path, const RequestParameters& parameters, SendSuccess success,
                         SendFailure failure);
  // Method 0: POST with form fields; 1: GET with query fields; any other
  // sends nothing and calls nothing. Success gets the parsed JSON reply
  // (null for an empty body); an HTTP status outside 200-299, a reply type
  // that is not JSON, text or script, or a reply that does not parse is a
  // failure, logged.
  void send(const std::string& url, const RequestParameters& parameters, int method, SendSuccess success,
                            SendFailure failure);

  // The settings name the API's address; they outlive the sender.
  explicit FormSender(const RuntimeOptions& settings);
  ~FormSender();

 private:
  const RuntimeOptions& settings_;
  std::unique_ptr<UrlSession> session_;
};

// Both senders, handed down as one.
struct ApiSenders {
  explicit ApiSenders(const RuntimeOptions& settings) : scrambled(settings), form(settings) {}
  ScrambledSender scrambled;
  FormSender form;
};

}  // namespace vorel::publisher

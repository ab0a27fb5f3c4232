#pragma once
// The request sender of the operator backend client: form POSTs (and GETs)
// whose JSON replies are decoded before the caller sees them. Replies and
// failures arrive on the main run loop; none arrive once the sender is
// gone. One sender is made where the program is assembled and handed to
// the backend client and the installer. Main thread.

#include <rapidjson/document.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/backend_text.h"

namespace vorel {

class ProgressHud;
class UrlSession;
class UrlSessionTask;

struct BackendError {
  std::string domain;  // "NSURLErrorDomain" or "NSCocoaErrorDomain"
  int code = 0;
  std::string description;
  std::string failingUrl;
  int statusCode = 0;  // of an HTTP reply that was refused
  // The user-info dictionary as text.
  std::string userInfoText() const;
};

class BackendRequestSender {
 public:
  using Success = std::function<void(std::shared_ptr<rapidjson::Document> reply)>;
  using Failure = std::function<void(const BackendError& error)>;
  using TextFailure = std::function<void(const std::string& message)>;

  // Form-encoded parameters; the reply decoded as JSON (an object or an
  // array). A transport failure, an HTTP status outside 200..299, a reply
  // of another content type than JSON, plain text or HTML, or a body that
  // does not decode, calls failure.
  void POST(const std::string& url, const BackendParameters& parameters, Success success, Failure failure);
  void GET(const std::string& url, const BackendParameters& parameters, Success success, Failure failure);
  // The parameters as a JSON object body; shows the caller's HUD while it
  // runs (the HUD outlives the request).
  void POST_JSON(const std::string& url, const BackendParameters& parameters, ProgressHud& hud, Success success,
                 TextFailure failure);

  // The user-facing text of an error.
  static std::string handleError(const BackendError& error);
  // Cancels the requests of the latest request's manager.
  void cancelRequest();

  // The body the form serializer sends: pairs sorted by key, escaped.
  static std::string formEncode(const BackendParameters& parameters);

  static constexpr double kTimeoutSeconds = 20;

  BackendRequestSender();
  ~BackendRequestSender();

  // The authorities this sender's servers must be vouched for by, a PEM
  // file, instead of the system's (tests stand in their own).
  void setTrustedCertificates(const std::string& pemFile);

 private:
  void send(const std::string& method, const std::string& url, const std::string& body,
            const std::string& contentType, double timeout, std::function<void(const std::string&)> onBody,
            std::function<void(const BackendError&)> onError, bool checkContentType);

  std::unique_ptr<UrlSession> session_;
  // The tasks of the latest request (the "manager" of the request in
  // flight).
  std::vector<std::weak_ptr<UrlSessionTask>> manager_;
};

}  // namespace vorel

/*
 * Turns a parameter map into an HTTP request and its outcome into either a decoded document or an
 * error. The public request methods all go through send, which checks the transport, then the
 * status, then where asked the content type, and passes on the raw body. Decoding happens in the
 * handlers those methods wrap around the caller's callbacks, so a broken body reaches the same
 * failure callback as a broken connection. Each send also replaces the task list that
 * cancelRequest works on.
 */
#include "shell/backend_request_sender.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

#include "platform/foundation/json_reader.h"
#include "platform/foundation/percent_escape.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/url_session.h"
#include "shell/debug_log.h"
#include "shell/progress_hud.h"

namespace vorel {

namespace {

// The phrase becomes part of the error's description. A status not listed, such as 418, reads as
// "server error".
const char* reasonPhrase(int status) {
  switch (status) {
    case 400: return "bad request";
    case 401: return "unauthorized";
    case 403: return "forbidden";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 408: return "request timed out";
    case 500: return "internal server error";
    case 502: return "bad gateway";
    case 503: return "service unavailable";
    case 504: return "gateway timed out";
    default: return "server error";
  }
}

// What the form serializer leaves unescaped: letters, digits and "-._~/?".
std::string escapeFormText(const std::string& text) {
  // Since "&" and "=" are escaped, a value such as "a&b=c" stays one value and cannot be taken for
  // further pairs.
  return percentEscape(text, [](unsigned char c) { return isUrlUnreserved(c) || c == '/' || c == '?'; });
}

std::string escapeForText(const std::string& text) {
  std::string out;
  for (char c : text) {
    // The result stands between double quotes, so a quote or backslash in the text gets a
    // backslash before it; other characters, line breaks included, pass unchanged.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

// Laid out like a printed Foundation dictionary, one key to a line. The URL line is left out when
// there is no URL and the status line when the status is 0, as for a transport or decoding error.
std::string BackendError::userInfoText() const {
  std::string text = "{\n";
  if (!failingUrl.empty()) text += "    NSErrorFailingURLKey = \"" + escapeForText(failingUrl) + "\";\n";
  text += "    NSLocalizedDescription = \"" + escapeForText(description) + "\";\n";
  if (statusCode != 0) text += "    statusCode = " + std::to_string(statusCode) + ";\n";
  text += "}";
  return text;
}

BackendRequestSender::BackendRequestSender()
    : session_(std::make_unique<UrlSession>("RXNetworkRequst", nullptr, nullptr)) {}

// Defined here because the header only declares UrlSession, and deleting it through the unique_ptr
// needs the full type.
BackendRequestSender::~BackendRequestSender() = default;

void BackendRequestSender::setTrustedCertificates(const std::string& pemFile) {
  session_->setTrustedCertificates(pemFile);
}

std::string BackendRequestSender::formEncode(const BackendParameters& parameters) {
  // std::map keeps the keys in ascending order already.
  std::string body;
  // An empty value still gives "key=", and an empty map gives an empty body.
  for (const auto& [key, value] : parameters) {
    if (!body.empty()) body += '&';
    body += escapeFormText(key);
    body += '=';
    body += escapeFormText(value);
  }
  return body;
}

// Runs exactly one of the two handlers when the task completes. Both are called without a check,
// so they must not be empty; the wrappers passed in do the checking for the caller's own
// callbacks.
void BackendRequestSender::send(const std::string& method, const std::string& url, const std::string& body,
                           const std::string& contentType, double timeout,
                           std::function<void(const std::string&)> onBody, std::function<void(const BackendError&)> onError,
                           bool checkContentType) {
  UrlRequest request;
  request.method = method;
  request.url = url;
  request.timeoutSeconds = timeout;
  if (method == "GET") {
    // A GET carries its parameters in the URL: "/list" with "a=1" becomes "/list?a=1", and
    // "/list?x=2" becomes "/list?x=2&a=1". The content type is not used for it.
    if (!body.empty()) request.url += (url.find('?') == std::string::npos ? "?" : "&") + body;
  } else {
    request.body = body;
    request.headers.emplace_back("Content-Type", contentType);
  }
  auto task = session_->dataTask(
      std::move(request), [url, onBody = std::move(onBody), onError = std::move(onError), checkContentType](
                              const UrlResponse& response, const std::string& data, const std::optional<UrlError>& error) {
        if (error) {
          // The URL reported is the one the caller passed, so for a GET it lacks the appended
          // parameters. Status 0 says that no HTTP reply was refused.
          BackendError failure{"NSURLErrorDomain", error->code, error->description, url, 0};
          onError(failure);
          return;
        }
        // A redirect status that gets this far is a failure too. A 404 gives the description
        // "Request failed: not found (404)".
        if (response.status < 200 || response.status > 299) {
          BackendError failure{"NSURLErrorDomain", kUrlErrorBadServerResponse,
                          "Request failed: " + std::string(reasonPhrase(response.status)) + " (" +
                              std::to_string(response.status) + ")",
                          url, response.status};
          onError(failure);
          return;
        }
        if (checkContentType) {
          static const char* accepted[] = {"application/json", "text/json", "text/plain", "text/html"};
          std::string type = response.mimeType();
          bool ok = std::any_of(std::begin(accepted), std::end(accepted), [&](const char* t) { return type == t; });
          // A reply with neither a type nor a body passes here and is left to the decoding step. A
          // body without a type is refused.
          if (!ok && !(type.empty() && data.empty())) {
            BackendError failure{"NSURLErrorDomain", -1016,
                            "Request failed: unacceptable content-type: " + (type.empty() ? "(none)" : type), url,
                            response.status};
            onError(failure);
            return;
          }
        }
        onBody(data);
      });
  // Dropping the earlier entries does not cancel their tasks; they run on, but cancelRequest can
  // no longer reach them. The list holds weak references, so it does not keep a finished task
  // alive.
  manager_.clear();
  manager_.push_back(task);
  task->resume();
}

namespace {

// Decodes a reply body the way the request sender hands it on: a JSON
// object or array; anything else is a decoding error.
bool decodeReply(const std::string& body, std::shared_ptr<rapidjson::Document>* out, BackendError* error) {
  auto doc = std::make_shared<rapidjson::Document>();
  std::string why;
  // A bare value such as 42 is valid JSON but is refused as well, so callers can count on an
  // object or an array. In that case the parser gives no reason and the log supplies one.
  if (!parseJson(body, doc.get(), &why) || !(doc->IsObject() || doc->IsArray())) {
    SHELL_LOG("reply not read: %s", why.empty() ? "neither an object nor an array" : why.c_str());
    *error = BackendError{"NSCocoaErrorDomain", 3840, "The data couldn't be read because it isn't in the correct format.",
                     "", 0};
    return false;
  }
  *out = std::move(doc);
  return true;
}

// The body of a form request's reply to success as a document; one that
// does not decode, like a failed request, to failure.
std::function<void(const std::string&)> decodedReply(BackendRequestSender::Success success,
                                                     BackendRequestSender::Failure failure) {
  return [success, failure](const std::string& body) {
    std::shared_ptr<rapidjson::Document> doc;
    BackendError error;
    // The error from a failed decode names neither URL nor status, even though the HTTP reply
    // itself was accepted.
    if (!decodeReply(body, &doc, &error)) {
      if (failure) failure(error);
      return;
    }
    if (success) success(doc);
  };
}

// Lets send call its error handler unconditionally when the caller passed no failure callback.
std::function<void(const BackendError&)> requestFailed(BackendRequestSender::Failure failure) {
  return [failure](const BackendError& error) {
    if (failure) failure(error);
  };
}

}  // namespace

void BackendRequestSender::POST(const std::string& url, const BackendParameters& parameters, Success success, Failure failure) {
  send("POST", url, formEncode(parameters), "application/x-www-form-urlencoded", kTimeoutSeconds,
       decodedReply(success, failure), requestFailed(failure), true);
}

void BackendRequestSender::GET(const std::string& url, const BackendParameters& parameters, Success success, Failure failure) {
  send("GET", url, formEncode(parameters), "", kTimeoutSeconds, decodedReply(success, failure), requestFailed(failure),
       true);
}

void BackendRequestSender::POST_JSON(const std::string& url, const BackendParameters& parameters, ProgressHud& hud,
                                     Success success, TextFailure failure) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  for (const auto& [key, value] : parameters) {
    writer.Key(key.c_str(), static_cast<rapidjson::SizeType>(key.size()));
    // Every value goes out as a JSON string, so a parameter n of 1 is sent as {"n":"1"}. Explicit
    // lengths keep zero bytes inside keys and values.
    writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
  }
  writer.EndObject();
  hud.showMessage("加载中");
  // The HUD is captured by reference and used when the reply arrives. Its message is set before
  // the caller's callback runs, so the callback can replace it.
  auto onBody = [&hud, success, failure](const std::string& body) {
    std::shared_ptr<rapidjson::Document> doc;
    BackendError error;
    if (!decodeReply(body, &doc, &error)) {
      hud.showMessage("请求失败");
      if (failure) failure("请求失败");
      return;
    }
    hud.showMessage("请求成功");
    if (success) success(doc);
  };
  auto onError = [&hud, failure](const BackendError& error) {
    // The callback comes first here and the HUD is dismissed after it, so a message the callback
    // puts on the HUD does not stay.
    if (failure) failure(handleError(error));
    hud.dismiss();
  };
  // No time-out of its own: the session's default applies.
  send("POST", url, std::string(buffer.GetString(), buffer.GetSize()), "application/json", 60, onBody, onError, false);
}

std::string BackendRequestSender::handleError(const BackendError& error) {
  switch (error.code) {
    case 403: return "哎哟 ~ 你的网络有问题,\n请查看网络设置";
    case kUrlErrorCannotConnectToHost: return "不能连接到服务器,\n请查看网络设置";
    case kUrlErrorTimedOut: return "请求超时";
    // Codes without a text of their own show the description; a refused 404 appears as "Request
    // failed: not found (404)" below the heading.
    default: return "错误:\n" + error.description;
  }
}

void BackendRequestSender::cancelRequest() {
  bool running = false;
  for (auto& weak : manager_) {
    if (auto task = weak.lock()) {
      // A task may still be referenced after it has finished, so a live weak reference is not
      // enough; it must also be among the session's running tasks.
      for (auto& live : session_->runningTasks()) running |= live == task;
    }
  }
  // With nothing running, neither the log line nor a cancel happens, so calling this when idle has
  // no effect.
  if (!running) return;
  SHELL_LOG("返回时取消网络请求");
  for (auto& weak : manager_) {
    if (auto task = weak.lock()) task->cancel();
  }
}

}  // namespace vorel

/*
 * Turns a parameter dictionary into an HTTP request, and the outcome into a success or failure
 * call. In both senders a thin method joins the path to the base address, then passes on to the
 * one that builds the request and gives the session a completion owning the caller's callbacks.
 * The two completions judge a reply in different orders: the scrambled one takes a non-empty body
 * first, whatever the status, while the form one wants no error, a good status and a known type
 * before it parses.
 */
#include "publisher/core/api_senders.h"


#include <algorithm>

#include "platform/foundation/json_reader.h"
#include "platform/foundation/log.h"
#include "publisher/core/form_encoding.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/wire_codec.h"

namespace vorel::publisher {

namespace {

bool statusAcceptable(int status) { return status >= 200 && status < 300; }

// Gives a bad status the same shape as a transport error, so callers handle one type. The code is
// the same for each status; the number is only in the text, as in "Request failed: HTTP status
// 404".
UrlError httpError(int status) {
  UrlError error;
  error.code = kUrlErrorBadServerResponse;
  error.description = "Request failed: HTTP status " + std::to_string(status);
  return error;
}

}  // namespace

// ---------------------------------------------------------------- scrambled

ScrambledSender::ScrambledSender(const RuntimeOptions& settings)
    : settings_(settings),
      tableReports_(std::make_shared<WireCodec::TableReports>()),
      session_(std::make_unique<UrlSession>("publisher.scrambled", nullptr, nullptr)) {}
ScrambledSender::~ScrambledSender() = default;

void ScrambledSender::postScrambled(const std::string& path, const RequestParameters& parameters, SendSuccess success,
                                   SendFailure failure) {
  POST(apiUrl(path, settings_), parameters, std::move(success), std::move(failure));
}

void ScrambledSender::POST(const std::string& url, const RequestParameters& parameters, SendSuccess success,
                          SendFailure failure) {
  UrlRequest request;
  request.url = url;
  request.method = "POST";
  request.timeoutSeconds = kTimeoutSeconds;
  request.headers.emplace_back("Content-Type", "text/html");
  // Parameters that cannot be written go out as an empty body; the
  // server's reply decides (codingJSON has logged why).
  request.body = WireCodec::codingJSON(parameters, settings_, tableReports_.get()).value_or(std::string());
  // The completion must not capture this, since it may run after the sender is gone. The settings
  // reference binds to the caller's object, not to the member, and the shared pointer keeps the
  // reports alive.
  auto task = session_->dataTask(
      std::move(request), [success = std::move(success), failure = std::move(failure), &settings = settings_,
                           reports = tableReports_](const UrlResponse& response, const std::string& body,
                                                    const std::optional<UrlError>& error) {
        // The body is tested before error and status: a 500 reply with bytes still goes to
        // success, decoded, so the caller can read the server's own message. Swapping the checks
        // would lose it.
        if (!body.empty()) {
          if (success) success(WireCodec::decodingJSON(body, settings, reports.get()));
          return;
        }
        if (error) {
          if (failure) failure(*error);
          return;
        }
        if (!statusAcceptable(response.status)) {
          if (failure) failure(httpError(response.status));
          return;
        }
        // A 2xx reply without a body looks to the caller just like one that did not decode: both
        // are null.
        if (success) success(nullptr);
      });
  task->resume();
}

// --------------------------------------------------------------------- form

FormSender::FormSender(const RuntimeOptions& settings)
    : settings_(settings), session_(std::make_unique<UrlSession>("publisher.form", nullptr, nullptr)) {}
FormSender::~FormSender() = default;

void FormSender::postForm(const std::string& path, const RequestParameters& parameters, SendSuccess success,
                                      SendFailure failure) {
  send(apiUrl(path, settings_), parameters, kPost, std::move(success),
                       [failure = std::move(failure)](const UrlError& error) {
                         // The wrapper is never an empty function, so the check in send passes and
                         // the caller's own callback has to be tested here. The line comes on top
                         // of the one send logs.
                         logMessage(LOG_WARNING, "error = %d %s", error.code, error.description.c_str());
                         if (failure) failure(error);
                       });
}

void FormSender::send(const std::string& url, const RequestParameters& parameters, int method,
                                         SendSuccess success, SendFailure failure) {
  if (method != kPost && method != kGet) return;
  UrlRequest request;
  request.timeoutSeconds = kTimeoutSeconds;
  std::string query = formQueryString(parameters);
  if (method == kPost) {
    request.method = "POST";
    request.url = url;
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    request.body = std::move(query);
  } else {
    request.method = "GET";
    request.url = url;
    // "/list" with b=2 becomes "/list?b=2", and "/list?a=1" becomes "/list?a=1&b=2". Without
    // parameters the URL stays untouched, with no dangling "?".
    if (!query.empty()) request.url += (url.find('?') == std::string::npos ? "?" : "&") + query;
  }
  request.headers.emplace_back("Accept", "application/json");
  // Both formats are string literals, so the captured pointer stays valid after send returns. Each
  // must take an int and then a text, as fail passes them.
  const char* logFormat = method == kPost ? "error = %d %s" : "%d %s";
  auto task = session_->dataTask(
      std::move(request), [success = std::move(success), failure = std::move(failure), logFormat](
                              const UrlResponse& response, const std::string& body, const std::optional<UrlError>& error) {
        auto fail = [&](const UrlError& e) {
          logMessage(LOG_WARNING, logFormat, e.code, e.description.c_str());
          if (failure) failure(e);
        };
        if (error) return fail(*error);
        if (!statusAcceptable(response.status)) return fail(httpError(response.status));
        // Tested before the content type, so an empty 204 reply that names no type is a success.
        if (body.empty()) {
          if (success) success(nullptr);
          return;
        }
        static const char* const kAccepted[] = {"application/json", "text/json", "text/javascript", "text/html"};
        std::string type = response.mimeType();
        // The match is exact, so it relies on mimeType() giving the bare type, without a charset
        // part.
        if (std::find(std::begin(kAccepted), std::end(kAccepted), type) == std::end(kAccepted)) {
          UrlError e;
          e.code = kUrlErrorBadServerResponse;
          e.description = "Request failed: unacceptable content-type: " + (type.empty() ? std::string("none") : type);
          return fail(e);
        }
        auto doc = std::make_shared<rapidjson::Document>();
        std::string why;
        if (!parseJson(body, doc.get(), &why)) {
          UrlError e;
          e.code = kUrlErrorBadServerResponse;
          e.description = "JSON text did not parse: " + why;
          return fail(e);
        }
        if (success) success(std::move(doc));
      });
  task->resume();
}

}  // namespace vorel::publisher

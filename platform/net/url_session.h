#pragma once
// URL sessions on libcurl, the one HTTP transport of the process (the
// runtime's requests, the application shell and its SDK): data tasks (a
// request, its reply in memory or streamed to a delegate) and download
// tasks (a GET into a file) that can stop keeping what they have as
// "resume data" and later go on from there with a Range request.
//
// Each transfer runs on a worker thread of the session; its events are
// handed to the session's delivery function (a serial queue of the owner's,
// or the main run loop), one at a time and in order per task. Streaming
// data tasks are the exception: their delegate is called on the transfer's
// own worker thread as the reply arrives, so it can refuse data. TLS peers
// are always verified; only http and https are spoken; redirects are
// followed (at most 10) unless the request says otherwise. A header line
// whose name or value holds a line break is dropped (it would add headers
// of its own). A transfer that gets no bytes either way for the request's
// time-out fails with kUrlErrorTimedOut; a cancel stops it at once. Each
// session keeps the cookies its replies set, for its own later requests,
// until it ends (in memory, as a browser's session does).
//
// Resume data is a small JSON text of our own: the URL, the partial file,
// how many bytes it holds and the validators (ETag, Last-Modified) of the
// reply they came from. A resumed transfer asks for the rest with
// "Range: bytes=<n>-" and "If-Range"; a server that answers with the whole
// body again starts the file over. Resume data that does not read, or
// whose file is gone or of another size, starts the download from zero.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorel {

class DispatchQueue;
struct UrlSessionState;

// Error codes as the platform's URL errors have them.
enum UrlErrorCode : int {
  kUrlErrorUnknown = -1,
  kUrlErrorCancelled = -999,
  kUrlErrorBadURL = -1000,
  kUrlErrorTimedOut = -1001,
  kUrlErrorUnsupportedURL = -1002,
  kUrlErrorCannotFindHost = -1003,
  kUrlErrorCannotConnectToHost = -1004,
  kUrlErrorNetworkConnectionLost = -1005,
  kUrlErrorBadServerResponse = -1011,
  kUrlErrorSecureConnectionFailed = -1200,
  kUrlErrorCannotWriteToFile = -3003,
  kUrlErrorDataLengthExceedsMaximum = -1103,
};

struct UrlError {
  int code = kUrlErrorUnknown;
  std::string description;  // "cancelled" for a cancel
  std::string resumeData;   // empty: the transfer cannot go on from here
};

struct UrlRequest {
  std::string url;
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  // Goes with the Content-Type among the headers, or with none.
  std::string body;
  // Seconds without any bytes coming or going before the transfer fails
  // (connecting included); fractions count. Not positive: 1 second.
  double timeoutSeconds = 60;
  // False: a 30x reply is the reply (the caller follows it itself).
  bool followRedirects = true;
  // Asks for compressed replies and hands over the decoded body. False for
  // callers that keep the reply's own bytes and length (a disk cache).
  bool decodeContent = true;
  // Download tasks: the most bytes the file may get (negative: no bound). A
  // reply that announces more fails at once, one that sends more fails when
  // it passes the bound; either way with kUrlErrorDataLengthExceedsMaximum
  // and without its file.
  int64_t maxBodyBytes = -1;
  // Only https, also where a redirect points (a secure address is not
  // handed over to plain http).
  bool httpsOnly = false;
};

struct UrlResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // of the last reply
  // The first header of that name (any case); empty when absent.
  std::string header(const std::string& name) const;
  // The media type of Content-Type, lower case, without parameters.
  std::string mimeType() const;
  // Content-Length; -1 when absent or the body comes in chunks.
  int64_t expectedContentLength() const;
};

class UrlSessionTask;

// Events of a streaming data task, called on the transfer's worker thread
// (not through the delivery function), one at a time and in order.
class UrlSessionDataDelegate {
 public:
  virtual ~UrlSessionDataDelegate() = default;
  // A reply's head is complete; with redirects followed, that of the last
  // reply, before its first data. Interim 1xx heads are skipped.
  virtual void didReceiveResponse(UrlSessionTask& task, const UrlResponse& response) = 0;
  // False refuses the bytes: the transfer ends with
  // kUrlErrorCannotWriteToFile.
  virtual bool didReceiveData(UrlSessionTask& task, const char* data, size_t size) = 0;
  // The last event of the task (a cancel before the start comes through
  // the session's delivery function instead).
  virtual void didCompleteWithError(UrlSessionTask& task, const std::optional<UrlError>& error) = 0;
};

// Events of download tasks, through the session's delivery function.
class UrlSessionDownloadDelegate {
 public:
  virtual ~UrlSessionDownloadDelegate() = default;
  virtual void didWriteData(UrlSessionTask& task, int64_t bytesWritten, int64_t totalBytesWritten,
                            int64_t totalBytesExpected) = 0;
  // The finished file; it is removed when this returns, so move it.
  virtual void didFinishDownloadingToPath(UrlSessionTask& task, const std::string& path) = 0;
  // The last event of a task; no error for a transfer that got its reply
  // (whatever its HTTP status: see task.response()).
  virtual void didCompleteWithError(UrlSessionTask& task, const std::optional<UrlError>& error) = 0;
};

class UrlSessionTask : public std::enable_shared_from_this<UrlSessionTask> {
 public:
  enum class Kind { Data, Download };

  Kind kind() const { return kind_; }
  uint64_t identifier() const { return identifier_; }
  // Free text of the owner (the download manager keeps the URL here).
  void setTaskDescription(std::string text);
  std::string taskDescription() const;
  const UrlRequest& originalRequest() const { return request_; }
  // The reply as far as it has come (valid in the events).
  UrlResponse response() const;

  // Starts the transfer (once).
  void resume();
  // Stops it; completes with kUrlErrorCancelled "cancelled" and no resume
  // data.
  void cancel();
  // Stops it keeping what arrived: done gets the resume data (empty when
  // nothing can be resumed) through the session's delivery function, before
  // the task completes with "cancelled".
  void cancelByProducingResumeData(std::function<void(const std::string& resumeData)> done);

  ~UrlSessionTask();

 private:
  friend class UrlSession;
  friend struct UrlSessionState;
  UrlSessionTask(std::weak_ptr<UrlSessionState> session, Kind kind, UrlRequest request, std::string resumeData);

  std::weak_ptr<UrlSessionState> session_;
  Kind kind_;
  uint64_t identifier_ = 0;
  UrlRequest request_;
  std::string resumeData_;
  mutable std::mutex mutex_;
  std::string description_;
  UrlResponse response_;
  std::atomic<bool> started_{false};
  std::atomic<int> stopRequest_{0};  // 1 cancel, 2 keep resume data
  std::function<void(const std::string&)> resumeDone_;
  // Data tasks: the completion, or the delegate of a streaming one.
  std::function<void(const UrlResponse&, const std::string&, const std::optional<UrlError>&)> completion_;
  std::shared_ptr<UrlSessionDataDelegate> dataDelegate_;
  // Wakes the running transfer (a curl multi handle; guarded by mutex_).
  void* wakeHandle_ = nullptr;
  void wake();
};

class UrlSession {
 public:
  using Deliver = std::function<void(std::function<void()>)>;
  using DataCompletion =
      std::function<void(const UrlResponse& response, const std::string& body, const std::optional<UrlError>& error)>;

  // deliver runs the events (the main run loop's post when empty).
  // downloadFolder holds partial and finished files (a folder under the
  // system's temporary folder when empty). maxConnections transfers run at
  // once; more wait.
  UrlSession(std::string identifier, UrlSessionDownloadDelegate* delegate, Deliver deliver,
             std::string downloadFolder = "", unsigned maxConnections = 4);
  // Cancels every transfer and waits for the workers; events not yet
  // delivered are dropped (one that the delivery function is running at
  // that moment still finishes).
  ~UrlSession();
  UrlSession(const UrlSession&) = delete;
  UrlSession& operator=(const UrlSession&) = delete;

  const std::string& identifier() const { return identifier_; }

  std::shared_ptr<UrlSessionTask> dataTask(UrlRequest request, DataCompletion completion);
  // A data task whose reply streams to the delegate (kept alive by the
  // task until its last event).
  std::shared_ptr<UrlSessionTask> dataTask(UrlRequest request, std::shared_ptr<UrlSessionDataDelegate> delegate);
  std::shared_ptr<UrlSessionTask> downloadTask(UrlRequest request);
  // A task that goes on from resume data (see above).
  // `limits` gives the bounds and time-out of the request (its URL is the
  // resume data's).
  std::shared_ptr<UrlSessionTask> downloadTaskWithResumeData(const std::string& resumeData, UrlRequest limits = {});

  // Tasks started and not yet completed.
  std::vector<std::shared_ptr<UrlSessionTask>> runningTasks() const;
  // Cancels every running task.
  void invalidateAndCancel();

  // The session's cookies as a page's document.cookie reads them for url:
  // "name=value; ..." of those of its host and path, unexpired, not
  // HttpOnly, secure ones only over https; longer paths first.
  std::string pageCookies(const std::string& url) const;
  // Keeps the cookie a page sets for url (document.cookie = text: a
  // name=value and its Path, Domain, Max-Age, Expires and Secure). One
  // for another site, a secure one from http, or one with control
  // characters is refused.
  void setPageCookie(const std::string& url, const std::string& text);

  // Reads resume data: the URL and the bytes it holds; nothing when it
  // does not read.
  static std::optional<std::pair<std::string, int64_t>> describeResumeData(const std::string& resumeData);

  // Removes the partial files in the session's folder that none of the
  // resume data kept names: what downloads of an earlier run left when it
  // ended without producing resume data (killed). Call before any
  // download starts; returns how many went.
  size_t removePartialFilesExcept(const std::vector<std::string>& keptResumeData);

  // The authorities this session trusts instead of the system's (tests
  // stand in their own): TLS peers are then checked against the
  // certificates of that PEM file only. Empty puts the system's store
  // back. Any thread; transfers already connecting keep what they started
  // with.
  void setTrustedCertificates(const std::string& pemFile);

 private:
  std::string identifier_;
  std::shared_ptr<UrlSessionState> state_;
};

}  // namespace vorel

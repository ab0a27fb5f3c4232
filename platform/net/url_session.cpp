/*
 * Carries HTTP requests and downloads over libcurl and reports the results to the session's owner.
 * A task does nothing until resume() hands it to the shared session state, whose worker queue runs
 * transfer(): it sets up a curl handle, drives it with runTransfer() and lets the curl callbacks
 * fill a Transfer that belongs to that worker. Download progress and most completions go through
 * post() to the owner's delivery function, while a streaming delegate is called on the worker.
 * Cancelling sets a flag the worker polls, then wakes it. An interrupted download can leave JSON
 * resume data naming its partial file.
 */
#include "platform/net/url_session.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <climits>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/foundation/json_reader.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"

namespace vorel {

namespace {

using Clock = std::chrono::steady_clock;

// 64 << 20 is 67,108,864 bytes. Holds for data tasks that collect their body; downloads have
// maxBytes instead, and a streaming delegate gets its bytes without this limit.
constexpr size_t kMaxDataBody = size_t{64} << 20;  // replies kept in memory
// Least time between two progress events of a download, so about 20 a second at the most, however
// small the pieces curl hands over.
constexpr auto kProgressInterval = std::chrono::milliseconds(50);

// The function-local static makes curl_global_init run once however many sessions are built, also
// when two threads build one at the same time.
void ensureCurlGlobal() {
  static bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)initialised;
}

// Takes spaces and tabs off the front, and line ends too off the back. A line break at the front
// or in the middle stays, so requestHeaderList() can still find it and drop the header.
std::string trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// Maps curl's result to the session's error codes and keeps curl's own text as the description.
// Results without a case, such as too many redirects, become kUrlErrorUnknown.
UrlError errorForCurl(CURLcode code) {
  UrlError error;
  error.description = curl_easy_strerror(code);
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      error.code = kUrlErrorCannotFindHost;
      break;
    case CURLE_COULDNT_CONNECT:
      error.code = kUrlErrorCannotConnectToHost;
      break;
    case CURLE_OPERATION_TIMEDOUT:
      error.code = kUrlErrorTimedOut;
      break;
    case CURLE_URL_MALFORMAT:
      error.code = kUrlErrorBadURL;
      break;
    case CURLE_UNSUPPORTED_PROTOCOL:
      error.code = kUrlErrorUnsupportedURL;
      break;
    // Also what curl returns when onHeader or onData refuse bytes, so a reply over kMaxDataBody
    // ends with this code as well.
    case CURLE_WRITE_ERROR:
      error.code = kUrlErrorCannotWriteToFile;
      break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      error.code = kUrlErrorSecureConnectionFailed;
      break;
    // The connection was made and then broke off, or closed before the whole reply had come.
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
      error.code = kUrlErrorNetworkConnectionLost;
      break;
    default:
      error.code = kUrlErrorUnknown;
      break;
  }
  return error;
}

// The one error for both kinds of cancel. Its resume data stays empty: a cancel that produces some
// hands it to the callback instead.
UrlError cancelledError() {
  UrlError error;
  error.code = kUrlErrorCancelled;
  error.description = "cancelled";
  return error;
}

// The name of a download's file as it is written (a random end follows).
constexpr const char* kPartialFilePrefix = "download-";

// What a later run needs to go on with a broken download. The offset must equal the partial file's
// size, or openDownloadFile() starts over; the etag and date let the server tell whether its file
// is still the same.
struct ResumeInfo {
  std::string url;
  std::string fileName;  // inside the session's folder
  int64_t offset = 0;
  std::string etag;
  std::string lastModified;
};

// Writes the JSON that readResumeData() reads; the key names must stay the same in both, and
// callers may have stored older data. Strings go in with their length, so a zero byte does not cut
// them short.
std::string writeResumeData(const ResumeInfo& info) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("url");
  writer.String(info.url.c_str(), static_cast<rapidjson::SizeType>(info.url.size()));
  writer.Key("file");
  writer.String(info.fileName.c_str(), static_cast<rapidjson::SizeType>(info.fileName.size()));
  writer.Key("offset");
  writer.Int64(info.offset);
  writer.Key("etag");
  writer.String(info.etag.c_str(), static_cast<rapidjson::SizeType>(info.etag.size()));
  writer.Key("lastModified");
  writer.String(info.lastModified.c_str(), static_cast<rapidjson::SizeType>(info.lastModified.size()));
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Gives nothing unless the text is a JSON object with a non-empty url, a file and a 64-bit integer
// offset. The etag and lastModified may be missing, as servers need not send them; the download is
// then resumed without If-Range.
std::optional<ResumeInfo> readResumeData(const std::string& text) {
  rapidjson::Document doc;
  if (!parseJson(text, &doc) || !doc.IsObject()) return std::nullopt;
  auto string = [&](const char* key) -> std::optional<std::string> {
    auto it = doc.FindMember(key);
    if (it == doc.MemberEnd() || !it->value.IsString()) return std::nullopt;
    return std::string(it->value.GetString(), it->value.GetStringLength());
  };
  ResumeInfo info;
  auto url = string("url");
  auto file = string("file");
  auto offset = doc.FindMember("offset");
  if (!url || url->empty() || !file || offset == doc.MemberEnd() || !offset->value.IsInt64()) return std::nullopt;
  info.url = *url;
  info.fileName = *file;
  info.offset = offset->value.GetInt64();
  info.etag = string("etag").value_or("");
  info.lastModified = string("lastModified").value_or("");
  // Only a plain file name of our own folder: resume data comes back from
  // storage and must never steer writes elsewhere.
  if (info.offset < 0 || info.fileName.empty() || info.fileName.find('/') != std::string::npos ||
      info.fileName == "." || info.fileName == "..") {
    return std::nullopt;
  }
  return info;
}

// A folder in the system's temporary directory, apart for each user id and identifier. Characters
// other than letters, digits, '.' and '-' become '_', so a '/' cannot add a folder level: for user
// 1000 "app/main" gives "vorel-url-session-1000-app_main".
std::string defaultFolder(const std::string& identifier) {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) base = "/tmp";
  std::string safe;
  for (char c : identifier) safe += (isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') ? c : '_';
  return (base / ("vorel-url-session-" + std::to_string(getuid()) + "-" + safe)).string();
}

struct Transfer;

// The session's cookies, as a browser keeps them for its requests: what a
// reply sets (HttpOnly included) goes back with the later requests of the
// session to that server, by domain and path, until the session ends.
// Each session has its own, kept in memory only; its transfers share it
// from their worker threads.
class CookieJar {
 public:
  // The share calls lock() and unlock() with this object as user data, so its address must not
  // change; that is why copying is deleted below. If curl gives no share, the jar stays empty and
  // use() leaves cookies off.
  CookieJar() : share_(curl_share_init()) {
    if (!share_) return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CookieJar::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CookieJar::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  // Runs while mutexes_ still exists, which curl needs because the cleanup takes the lock too. No
  // easy handle may be attached any more; transfers hold the session state that owns this jar
  // until theirs is cleaned up.
  ~CookieJar() {
    if (share_) curl_share_cleanup(share_);
  }
  CookieJar(const CookieJar&) = delete;
  CookieJar& operator=(const CookieJar&) = delete;

  // Every transfer of the session reads and writes the jar.
  void use(CURL* easy) const {
    if (!share_) return;
    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // the cookie engine on, no file
  }

  // Every cookie as a line of the Netscape cookie file (domain, domain
  // match, path, secure, expiry, name, value; "#HttpOnly_" before the
  // domain of an HttpOnly one).
  std::vector<std::string> lines() const {
    // Reads the shared list through a short-lived easy handle that never connects, since curl
    // gives cookies out only through such a handle. The list curl returns is the caller's to free;
    // freeing a null one does nothing.
    std::vector<std::string> out;
    CURL* easy = share_ ? curl_easy_init() : nullptr;
    if (!easy) return out;
    use(easy);
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
      for (curl_slist* at = list; at; at = at->next) out.emplace_back(at->data);
    }
    curl_slist_free_all(list);
    curl_easy_cleanup(easy);
    return out;
  }

  // Puts one cookie into the shared list, given as a line in the format lines() returns. A cookie
  // with the same name, domain and path is replaced, and a line whose expiry is past takes it
  // away.
  void add(const std::string& line) const {
    CURL* easy = share_ ? curl_easy_init() : nullptr;
    if (!easy) return;
    use(easy);
    curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
    curl_easy_cleanup(easy);
  }

 private:
  // Called by curl from whichever thread uses the share. The same slot must be found here and in
  // unlock(), so both go through slot().
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<CookieJar*>(user)->mutexes_[slot(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<CookieJar*>(user)->mutexes_[slot(data)].unlock();
  }
  // One mutex for each kind of data curl locks, so that locking the share itself and locking its
  // cookies do not block each other. A value outside the range falls back to slot 0 rather than
  // running past the array.
  static size_t slot(curl_lock_data data) {
    return static_cast<size_t>(data) < kSlots ? static_cast<size_t>(data) : 0;
  }
  static constexpr size_t kSlots = CURL_LOCK_DATA_LAST;
  CURLSH* share_;
  std::mutex mutexes_[kSlots];
};

}  // namespace

// Shared by the UrlSession, its queued work and its undelivered events, each holding a strong
// reference; tasks hold only a weak one, so a task kept by a caller does not keep the session's
// state alive.
struct UrlSessionState : std::enable_shared_from_this<UrlSessionState> {
  // Borrowed, not owned: it has to outlive the UrlSession. Events still waiting after that check
  // invalidated and leave it alone.
  UrlSessionDownloadDelegate* delegate = nullptr;
  CookieJar cookies;
  UrlSession::Deliver deliver;
  std::string folder;
  std::unique_ptr<DispatchQueue> workers;
  // Set once, by the UrlSession's destructor, and never cleared. Cancelling all tasks does not set
  // it.
  std::atomic<bool> invalidated{false};
  std::atomic<uint64_t> nextId{1};
  mutable std::mutex mutex;
  // Guarded by mutex. Holds started tasks until their completion has been handed on, so a caller
  // may drop its own pointer right after resume().
  std::vector<std::shared_ptr<UrlSessionTask>> running;
  std::string trustedCertificates;  // guarded by mutex; empty: the system's store

  // Hands an event to the owner's delivery; dropped once the session is
  // gone.
  void post(std::function<void()> fn) {
    // Tested here and again when the event runs, because the session can go away while the event
    // waits in the owner's queue. The captured self keeps this state alive until then, which is
    // why event functions may use a plain this or state pointer.
    if (invalidated) return;
    auto self = shared_from_this();
    deliver([self, fn = std::move(fn)] {
      if (!self->invalidated) fn();
    });
  }

  // Testing invalidated, listing the task and queueing it happen under one lock. The destructor
  // takes the queue away under the same lock, so a task is either queued before that or sees
  // invalidated and ends without an event.
  void start(const std::shared_ptr<UrlSessionTask>& task) {
    auto self = shared_from_this();
    bool queued = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (invalidated) return;
      running.push_back(task);
      queued = workers && workers->async([self, task] { self->transfer(task); });
    }
    // Reported outside the lock, since finishTask() takes the mutex again. The task gets a
    // completion like a failed transfer, so its owner is not left waiting.
    if (!queued) {
      logMessage(LOG_ERROR, "URL session: no worker for %s", task->request_.url.c_str());
      UrlError error;
      error.description = "no worker for the transfer";
      postCompletion(task, error);
      finishTask(task);
    }
  }

  // A copy, because setTrustedCertificates() may change the text while workers run. A transfer
  // reads it once, when its options are set.
  std::string trusted() const {
    std::lock_guard<std::mutex> lock(mutex);
    return trustedCertificates;
  }

  // The last step of a started task. Until then runningTasks() still lists it.
  void finishTask(const std::shared_ptr<UrlSessionTask>& task) {
    std::lock_guard<std::mutex> lock(mutex);
    running.erase(std::remove(running.begin(), running.end(), task), running.end());
  }

  // The last event of a task that never ran.
  void postCompletion(const std::shared_ptr<UrlSessionTask>& task, const std::optional<UrlError>& error);

  void transfer(const std::shared_ptr<UrlSessionTask>& task);
  bool openDownloadFile(Transfer& t, UrlRequest& request);
  void completeDataTask(Transfer& t, CURLcode result);
  void completeDownloadTask(Transfer& t, const UrlRequest& request, CURLcode result);
  // curl callbacks that reach into the task.
  static bool stopRequested(const Transfer* t);
  static bool beginBody(Transfer* t);
  static size_t onHeader(char* data, size_t size, size_t count, void* user);
  static size_t onData(char* data, size_t size, size_t count, void* user);
  static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  static CURLcode runTransfer(CURL* easy, Transfer& t, std::chrono::milliseconds idleLimit);
};

namespace {

// What one transfer keeps while curl runs (its worker thread only).
struct Transfer {
  // A plain pointer is enough: the queued job that runs transfer() holds the state for as long as
  // this struct exists.
  UrlSessionState* state;
  std::shared_ptr<UrlSessionTask> task;
  bool download = false;
  bool followRedirects = true;
  std::string path;   // the partial file
  FILE* file = nullptr;
  int64_t offset = 0;  // bytes the file held before this reply
  int64_t written = 0; // bytes of this transfer's file in total
  // The size the whole file will have, including the bytes from before a resume; -1 while unknown.
  int64_t expected = -1;
  // Set by beginBody() so that a reply is published once; a new status line clears it, since
  // another reply follows.
  bool bodyStarted = false;
  bool fileError = false;  // also: the streaming delegate refused data
  int64_t maxBytes = -1;   // downloads: the bound on the file's size
  bool tooLarge = false;   // the reply passed it (fileError is set too)
  std::string body;  // data tasks
  // Validators of the partial file a resumed download goes on from.
  std::string validatorEtag, validatorDate;
  // The reply being read.
  int status = 0;
  // Of the latest reply only; with redirects followed, those of the earlier hops are cleared at
  // the next status line.
  std::vector<std::pair<std::string, std::string>> headers;
  // Progress not yet reported.
  int64_t unreported = 0;
  Clock::time_point lastReport;
  // Bytes last seen going either way, for the idle limit.
  Clock::time_point lastActivity;
  // The highest upload count seen, so that onProgress() counts as activity only when more bytes
  // have gone out.
  curl_off_t uploaded = 0;
};

}  // namespace

// True for both kinds of cancel: stopRequest_ is 0 for none, 1 for a plain cancel and 2 for one
// that wants resume data.
bool UrlSessionState::stopRequested(const Transfer* t) { return t->task->stopRequest_.load() != 0; }

// Names are compared without regard to case, as HTTP has it. With duplicates the first one counts,
// and a missing header gives the same empty text as an empty one.
std::string UrlResponse::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return std::string();
}

// The type without its parameters, in lower case: "Text/HTML; charset=utf-8" gives "text/html".
// Empty when the reply named none.
std::string UrlResponse::mimeType() const {
  std::string type = header("Content-Type");
  size_t semicolon = type.find(';');
  if (semicolon != std::string::npos) type.resize(semicolon);
  type = trim(type);
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
  return type;
}

// -1 when the length is unknown. With a Transfer-Encoding the body is framed by that encoding, so
// a Content-Length beside it is not used.
int64_t UrlResponse::expectedContentLength() const {
  std::string length = header("Content-Length");
  if (length.empty() || !header("Transfer-Encoding").empty()) return -1;
  return strtoll(length.c_str(), nullptr, 10);
}

UrlSessionTask::UrlSessionTask(std::weak_ptr<UrlSessionState> session, Kind kind, UrlRequest request,
                               std::string resumeData)
    : session_(std::move(session)), kind_(kind), request_(std::move(request)), resumeData_(std::move(resumeData)) {}

UrlSessionTask::~UrlSessionTask() = default;

void UrlSessionTask::setTaskDescription(std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  description_ = std::move(text);
}

std::string UrlSessionTask::taskDescription() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return description_;
}

UrlResponse UrlSessionTask::response() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return response_;
}

// The handle is set and cleared under the same mutex in runTransfer(), so it cannot be cleaned up
// between the test and the call. A task still waiting for a worker has none; its worker finds the
// stop request by itself.
void UrlSessionTask::wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (wakeHandle_) curl_multi_wakeup(static_cast<CURLM*>(wakeHandle_));
}

// The exchange lets only the first call through, so a task runs once at the most. cancel() sets
// the same flag, so a task cancelled before its start cannot be started later.
void UrlSessionTask::resume() {
  if (started_.exchange(true)) return;
  if (auto session = session_.lock()) session->start(shared_from_this());
}

// The first stop request wins: the exchange changes 0 only, so a plain cancel after one for resume
// data does not turn 2 into 1. The flag is set before the wake, since the worker looks at it as
// soon as it wakes.
void UrlSessionTask::cancel() {
  int expected = 0;
  stopRequest_.compare_exchange_strong(expected, 1);
  if (started_.exchange(true)) {
    wake();
  } else if (auto session = session_.lock()) {
    session->postCompletion(shared_from_this(), cancelledError());  // never started
  }
}

void UrlSessionTask::cancelByProducingResumeData(std::function<void(const std::string&)> done) {
  {
    // Stored before the stop request is set, so that a worker that sees the request also finds the
    // callback.
    std::lock_guard<std::mutex> lock(mutex_);
    resumeDone_ = std::move(done);
  }
  int expected = 0;
  stopRequest_.compare_exchange_strong(expected, 2);
  if (started_.exchange(true)) {
    wake();
  } else if (auto session = session_.lock()) {
    // Never started: what it was given is all it has.
    auto self = shared_from_this();
    // The resume data goes out before the completion, in the same order as for a running download.
    session->post([self] {
      std::function<void(const std::string&)> callback;
      {
        std::lock_guard<std::mutex> lock(self->mutex_);
        callback = std::move(self->resumeDone_);
      }
      if (callback) callback(self->resumeData_);
    });
    session->postCompletion(self, cancelledError());
  }
}

// Takes the same route as a finished transfer would: streaming delegate first, then a data task's
// completion with an empty body, then the session's delegate. Unlike the calls made while a
// transfer runs, the streaming delegate is called through the owner's delivery here.
void UrlSessionState::postCompletion(const std::shared_ptr<UrlSessionTask>& task, const std::optional<UrlError>& error) {
  post([self = shared_from_this(), task, error] {
    if (task->dataDelegate_) {
      task->dataDelegate_->didCompleteWithError(*task, error);
    } else if (task->kind_ == UrlSessionTask::Kind::Data) {
      if (task->completion_) task->completion_(task->response(), std::string(), error);
    } else if (self->delegate) {
      self->delegate->didCompleteWithError(*task, error);
    }
  });
}

// curl gives one header line for each call, and the status line and the blank line after the
// headers as well. Returning anything but the full length makes curl stop with a write error.
size_t UrlSessionState::onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t length = size * count;
  t->lastActivity = Clock::now();
  std::string line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // A new status line starts another reply, after a redirect or an interim 1xx one, so what the
  // last one left is thrown away. "HTTP/1.1 206 Partial Content" has its first space at 8, and
  // atoi reads 206 from there.
  if (line.compare(0, 5, "HTTP/") == 0) {
    size_t space = line.find(' ');
    t->status = space == std::string::npos ? 0 : atoi(line.c_str() + space + 1);
    t->headers.clear();
    t->bodyStarted = false;
  } else if (line.empty()) {
    // A head without redirects to follow is the reply, body or not.
    if (t->status >= 200 && !t->followRedirects && !beginBody(t)) return 0;
  } else {
    size_t colon = line.find(':');
    if (colon != std::string::npos) t->headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return length;
}

// The reply's body begins: publish the reply and decide where its bytes go.
bool UrlSessionState::beginBody(Transfer* t) {
  // Reached from the end of the headers, from the first data and once more after the transfer, so
  // repeated calls must do nothing. False makes the caller stop the transfer; fileError then says
  // why.
  if (t->bodyStarted) return true;
  t->bodyStarted = true;
  UrlResponse response;
  response.status = t->status;
  response.headers = t->headers;
  int64_t length = response.expectedContentLength();
  if (t->download) {
    // A 206 goes on at the offset and its bytes are appended. Any other status means the body is
    // not the missing rest, so the old bytes must go first or the two would be joined in one file.
    if (t->status != 206 && t->offset > 0) {
      // The whole body again: start the file over.
      t->file = freopen(t->path.c_str(), "wb", t->file);
      t->offset = 0;
      t->written = 0;
      if (!t->file) {
        t->fileError = true;
        return false;
      }
    }
    // Content-Length of a 206 counts only the rest: with 1000 bytes on disk and a length of 500,
    // the file will have 1500. A maxBytes of 1200 then refuses the reply before a byte is written.
    t->expected = length >= 0 ? length + t->offset : -1;
    if (t->maxBytes >= 0 && t->expected > t->maxBytes && t->status >= 200 && t->status <= 299) {
      t->tooLarge = t->fileError = true;
      return false;
    }
  }
  {
    std::lock_guard<std::mutex> lock(t->task->mutex_);
    t->task->response_ = response;
  }
  if (t->task->dataDelegate_ && !stopRequested(t)) t->task->dataDelegate_->didReceiveResponse(*t->task, response);
  return true;
}

namespace {

// Reports the bytes gathered since the last event together with the total so far. Within the
// interval nothing is lost: unreported keeps growing and goes out with a later call. The forced
// call at the end of a download sends what remains.
void reportProgress(Transfer* t, bool force) {
  if (t->unreported == 0) return;
  auto now = Clock::now();
  if (!force && now - t->lastReport < kProgressInterval) return;
  t->lastReport = now;
  int64_t bytes = t->unreported, total = t->written, expected = t->expected;
  t->unreported = 0;
  UrlSessionState* state = t->state;
  auto task = t->task;
  state->post([state, task, bytes, total, expected] {
    if (state->delegate) state->delegate->didWriteData(*task, bytes, total, expected);
  });
}

}  // namespace

// Sends a piece of the body to one of three places: the streaming delegate, the download's file or
// the body kept in memory. Returning 0 makes curl end the transfer with a write error, which is
// how a stop, a refusal or a bound takes effect here.
size_t UrlSessionState::onData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t length = size * count;
  t->lastActivity = Clock::now();
  if (stopRequested(t) || !beginBody(t)) return 0;
  if (auto& delegate = t->task->dataDelegate_) {
    if (!delegate->didReceiveData(*t->task, data, length)) {
      t->fileError = true;
      return 0;
    }
  } else if (t->download) {
    // Needed besides the test in beginBody(), since a reply may come without a length. A file of
    // exactly maxBytes is still accepted; one byte more is not.
    if (t->maxBytes >= 0 && t->written + static_cast<int64_t>(length) > t->maxBytes) {
      t->tooLarge = t->fileError = true;
      return 0;
    }
    if (!t->file || fwrite(data, 1, length, t->file) != length) {
      t->fileError = true;
      return 0;
    }
    t->written += static_cast<int64_t>(length);
    t->unreported += static_cast<int64_t>(length);
    reportProgress(t, false);
  } else {
    if (t->body.size() + length > kMaxDataBody) return 0;
    t->body.append(data, length);
  }
  return length;
}

// curl calls this regularly, also while no data comes in. Sent bytes count as activity here, so a
// long upload does not run into the idle limit; received ones are noted by onHeader and onData.
// Returning 1 makes curl stop with CURLE_ABORTED_BY_CALLBACK.
int UrlSessionState::onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto* t = static_cast<Transfer*>(user);
  if (uploaded > t->uploaded) {
    t->uploaded = uploaded;
    t->lastActivity = Clock::now();
  }
  if (stopRequested(t)) return 1;
  // Bytes held back by the rate limit go out once the reply pauses.
  if (t->download) reportProgress(t, false);
  return 0;
}

namespace {

// Rounds to whole milliseconds, so 2.5 gives 2500, and never below 1. The negated test also
// catches a NaN; like zero and negative values it becomes one second. The cap of ten years keeps
// the conversion to an integer within range.
std::chrono::milliseconds idleLimit(double seconds) {
  if (!(seconds > 0)) seconds = 1;
  seconds = std::min(seconds, 10.0 * 365 * 86400);
  return std::chrono::milliseconds(std::max<int64_t>(1, static_cast<int64_t>(seconds * 1000 + 0.5)));
}

// The request's header lines for curl, and the Range of a resumed download.
curl_slist* requestHeaderList(const UrlRequest& request, int64_t resumeFrom, const std::string& validator) {
  // The caller frees the list, and only after the transfer, because curl keeps the pointer and
  // does not copy the lines.
  curl_slist* list = nullptr;
  bool typed = false;
  for (const auto& [rawName, rawValue] : request.headers) {
    std::string name = trim(rawName), value = trim(rawValue);
    typed |= strcasecmp(name.c_str(), "Content-Type") == 0;
    // A line break inside would end this header and let the rest of the value pass as headers of
    // their own.
    if ((name + value).find_first_of("\r\n") != std::string::npos) {
      logMessage(LOG_WARNING, "URL session: request header with a line break dropped: %s", request.url.c_str());
      continue;
    }
    if (name.empty()) continue;
    // curl leaves out "Name:" with nothing after it; "Name;" sends it empty.
    list = curl_slist_append(list, (value.empty() ? name + ";" : name + ": " + value).c_str());
  }
  // With 3000 bytes on disk this asks for "bytes=3000-". If-Range makes the server send the whole
  // file with a 200 when it has changed since, and beginBody() then starts the file over.
  if (resumeFrom > 0) {
    list = curl_slist_append(list, ("Range: bytes=" + std::to_string(resumeFrom) + "-").c_str());
    if (!validator.empty()) list = curl_slist_append(list, ("If-Range: " + validator).c_str());
  }
  // A body goes with the type its caller gave or none: libcurl would call
  // every body a form ("Name:" takes its own header away).
  if (!typed) list = curl_slist_append(list, "Content-Type:");
  // No "Expect: 100-continue" round trip before bodies.
  return curl_slist_append(list, "Expect:");
}

// POST and PUT always carry their body; other methods when they have one.
void setMethodAndBody(CURL* easy, const UrlRequest& request) {
  // GET needs no option, being curl's default. HEAD must use NOBODY: merely changing the method's
  // name would leave curl waiting for a body that does not come.
  const std::string& method = request.method;
  if (method == "GET") return;
  if (method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    return;
  }
  // Changes only the word in the request line; the POST options below are what make curl send a
  // body, for PUT and others too.
  if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  if (method == "POST" || method == "PUT" || !request.body.empty()) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // The explicit size allows zero bytes in the body and an empty body. curl keeps the pointer to
    // the body without copying it, so the request must live until the transfer ends; transfer()
    // holds it as a local.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.c_str());
  }
}

// Sets everything on the easy handle except cookies. The header list, the request's body and t are
// kept by curl as pointers and must outlive the handle's use.
void setTransferOptions(CURL* easy, const UrlRequest& request, curl_slist* headers, Transfer* t) {
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  // Transfers run on worker threads, where curl must not use signals for its timeouts.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Only the web's own protocols, also where a redirect points.
  const char* protocols = request.httpsOnly ? "https" : "http,https";
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  // When off, a 3xx reply is handed to the caller like any other, body included. When on, more
  // than ten redirects fail the transfer.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  // Servers are who they say they are, or the transfer fails.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const std::string authorities = t->state->trusted(); !authorities.empty()) {
    // libcurl copies the text; the system's folder of authorities must not
    // vouch for peers either.
    curl_easy_setopt(easy, CURLOPT_CAINFO, authorities.c_str());
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, UrlSessionState::onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, UrlSessionState::onData);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, t);
  // Without this curl would not call the progress function at all, and with it uploads would no
  // longer count as activity.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, UrlSessionState::onProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, t);
  // An empty list offers every encoding curl was built with, and onData then gets the decoded
  // bytes.
  if (request.decodeContent) curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  setMethodAndBody(easy, request);
}

}  // namespace

// Runs the transfer on a multi handle of its own, so that a cancel wakes it
// at once and the idle limit holds to the millisecond.
CURLcode UrlSessionState::runTransfer(CURL* easy, Transfer& t, std::chrono::milliseconds idleLimit) {
  CURLM* multi = curl_multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  curl_multi_add_handle(multi, easy);
  {
    // wake() may use the handle from here on. A cancel that came earlier found none, but its stop
    // request is seen by the loop's condition.
    std::lock_guard<std::mutex> lock(t.task->mutex_);
    t.task->wakeHandle_ = multi;
  }
  t.lastActivity = Clock::now();
  CURLcode result = CURLE_OK;
  bool done = false;
  while (!done && !stopRequested(&t)) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int left = 0;
    // Only this one transfer is on the handle, so its DONE message ends the loop with its result.
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      result = message->data.result;
      done = true;
    }
    if (done) break;
    // Counts from the last byte either way, not from the start: a slow but steady download may
    // take longer than the limit in total.
    auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t.lastActivity);
    if (idle >= idleLimit) {
      result = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    // Sleeps no longer than the idle limit leaves and at most 100 ms: with a limit of 60000 ms and
    // 59960 ms idle it is 40. A wakeup sent just before the poll is kept by curl and ends it at
    // once.
    int waitMs = static_cast<int>(std::clamp<int64_t>((idleLimit - idle).count(), 1, 100));
    curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
  }
  {
    // Cleared before the cleanup below, so that a late cancel() cannot wake a handle that is gone.
    std::lock_guard<std::mutex> lock(t.task->mutex_);
    t.task->wakeHandle_ = nullptr;
  }
  curl_multi_remove_handle(multi, easy);
  curl_multi_cleanup(multi);
  // A stop can show up as another failure, a write error for instance when onData returned 0; the
  // completion must still see a cancel. A transfer that had already succeeded keeps its success.
  if (result != CURLE_OK && stopRequested(&t)) result = CURLE_ABORTED_BY_CALLBACK;
  // The loop was left by its condition, on a stop request before curl was done.
  if (!done && result == CURLE_OK) result = CURLE_ABORTED_BY_CALLBACK;
  return result;
}

// Opens the download file: the partial file of the resume data when it is
// still what the data says, else a new one. False when none can be made.
bool UrlSessionState::openDownloadFile(Transfer& t, UrlRequest& request) {
  const std::shared_ptr<UrlSessionTask>& task = t.task;
  std::error_code fsError;
  std::filesystem::create_directories(folder, fsError);
  // Unreadable resume data is not an error here; the download just gets a new file.
  std::optional<ResumeInfo> resume;
  if (!task->resumeData_.empty()) {
    resume = readResumeData(task->resumeData_);
    if (!resume) logMessage(LOG_WARNING, "URL session: unreadable resume data; downloading from the start");
  }
  if (resume) {
    request.url = resume->url;
    t.path = folder + "/" + resume->fileName;
    std::error_code sizeError;
    auto size = std::filesystem::file_size(t.path, sizeError);
    // The size must match exactly: a shorter or longer file would put the server's rest in the
    // wrong place. Appending is then enough, since the request asks for the bytes from this offset
    // on.
    if (!sizeError && static_cast<int64_t>(size) == resume->offset) {
      t.file = fopen(t.path.c_str(), "ab");
      t.offset = resume->offset;
      t.written = resume->offset;
      t.validatorEtag = resume->etag;
      t.validatorDate = resume->lastModified;
    } else {
      logMessage(LOG_WARNING, "URL session: partial file of %s is gone or changed; downloading from the start",
                 resume->url.c_str());
    }
  }
  // Also taken when the old partial file matched but could not be opened, so offset and written go
  // back to 0 and no Range is sent.
  if (!t.file) {
    std::string pattern = folder + "/" + kPartialFilePrefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd >= 0) {
      t.path = name.data();
      t.file = fdopen(fd, "wb");
      // fdopen takes over the descriptor only when it succeeds; otherwise it must be closed here.
      if (!t.file) close(fd);
    }
    t.offset = 0;
    t.written = 0;
  }
  if (t.file) return true;
  logMessage(LOG_ERROR, "URL session: cannot create a download file in %s", folder.c_str());
  return false;
}

// The whole life of a started task on its worker: open the file, run curl, close the file, report,
// and leave the running list. The request is copied because a resumed download puts in the URL of
// its resume data.
void UrlSessionState::transfer(const std::shared_ptr<UrlSessionTask>& task) {
  Transfer t;
  t.state = this;
  t.task = task;
  t.download = task->kind_ == UrlSessionTask::Kind::Download;
  UrlRequest request = task->request_;
  t.followRedirects = request.followRedirects;
  t.maxBytes = t.download ? request.maxBodyBytes : -1;

  if (t.download && !openDownloadFile(t, request)) {
    UrlError error;
    error.code = kUrlErrorCannotWriteToFile;
    error.description = "cannot create the download file";
    postCompletion(task, error);
    finishTask(task);
    return;
  }

  // Stands for a task cancelled while it waited for a worker: no connection is made, and the
  // completion below reports the cancel.
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  if (!stopRequested(&t)) {
    CURL* easy = curl_easy_init();
    // The etag is preferred as the more exact of the two; the date serves when the server gave
    // none.
    const std::string& validator = !t.validatorEtag.empty() ? t.validatorEtag : t.validatorDate;
    curl_slist* headers = requestHeaderList(request, t.download ? t.offset : 0, validator);
    if (easy) {
      setTransferOptions(easy, request, headers, &t);
      cookies.use(easy);
      result = runTransfer(easy, t, idleLimit(request.timeoutSeconds));
      // onData was never called for an empty reply such as a 204, so the response would stay
      // unpublished without this.
      if (result == CURLE_OK && !beginBody(&t)) result = CURLE_WRITE_ERROR;  // a reply without a body
      curl_easy_cleanup(easy);
    } else {
      result = CURLE_FAILED_INIT;
    }
    // Only now, after the easy handle that used the list is gone.
    curl_slist_free_all(headers);
  }
  if (t.file) {
    // Closing writes out what is still buffered, so a full disk may show only here. It also has to
    // come before the completion, where the delegate reads the file by its path.
    if (fclose(t.file) != 0) t.fileError = true;
    t.file = nullptr;
  }
  if (t.download) {
    // Sends the bytes the interval held back, ahead of the completion, so the last total matches
    // the file.
    reportProgress(&t, true);
    completeDownloadTask(t, request, result);
  } else {
    completeDataTask(t, result);
  }
  finishTask(task);
}

// A cancel is tested first, then a refusal by the streaming delegate, then curl's own result. An
// HTTP error such as 404 is no error here; the caller sees it in the response's status.
void UrlSessionState::completeDataTask(Transfer& t, CURLcode result) {
  std::optional<UrlError> error;
  if (result == CURLE_ABORTED_BY_CALLBACK && stopRequested(&t)) {
    error = cancelledError();
  } else if (t.fileError) {
    error = errorForCurl(CURLE_WRITE_ERROR);
  } else if (result != CURLE_OK) {
    error = errorForCurl(result);
  }
  const auto& task = t.task;
  // Called straight on the worker, after the last didReceiveData on the same thread, so its calls
  // stay in order without passing through the owner's delivery.
  if (task->dataDelegate_) {
    task->dataDelegate_->didCompleteWithError(*task, error);
    return;
  }
  UrlResponse response = task->response();
  post([task, response, body = std::move(t.body), error] {
    if (task->completion_) task->completion_(response, body, error);
  });
}

void UrlSessionState::completeDownloadTask(Transfer& t, const UrlRequest& request, CURLcode result) {
  const std::shared_ptr<UrlSessionTask>& task = t.task;
  UrlResponse response = task->response();
  int stop = task->stopRequest_.load();
  // Empty text means the file is of no use for a resume, and the callers below then delete it. A
  // body with another status, a 404 page for instance, is not part of the wanted file.
  auto makeResume = [&]() -> std::string {
    if (t.written <= 0 || !(response.status == 200 || response.status == 206)) return std::string();
    std::string etag = response.header("ETag");
    std::string lastModified = response.header("Last-Modified");
    // A 206 may leave out the validators; those the download was resumed with still hold, since
    // the file is the same. If the whole body was sent again, offset is 0 and the old ones are not
    // used.
    if (t.offset > 0 && etag.empty() && lastModified.empty()) {
      etag = t.validatorEtag;
      lastModified = t.validatorDate;
    }
    ResumeInfo info;
    info.url = request.url;
    info.fileName = std::filesystem::path(t.path).filename().string();
    // The size of the file on disk, which is closed by now: 3000 bytes written give an offset of
    // 3000, and the next request starts there.
    info.offset = t.written;
    info.etag = etag;
    info.lastModified = lastModified;
    return writeResumeData(info);
  };
  auto dropFile = [&] {
    if (!t.path.empty()) {
      std::error_code error;
      std::filesystem::remove(t.path, error);
    }
  };

  // Any complete reply ends here, whatever its status, so the delegate has to look at it.
  if (result == CURLE_OK && !t.fileError) {
    std::string path = t.path;
    post([this, task, path] {
      // The delegate must move or copy the file during this call, as it is removed right after. If
      // it was moved, the removal finds nothing and the ignored error hides that.
      if (delegate) delegate->didFinishDownloadingToPath(*task, path);
      std::error_code error;
      std::filesystem::remove(path, error);
      if (delegate) delegate->didCompleteWithError(*task, std::nullopt);
    });
  } else if (result == CURLE_ABORTED_BY_CALLBACK && stop != 0) {
    // Only the second kind of cancel keeps the partial file. After a plain cancel, the file goes.
    std::string resumeData = stop == 2 ? makeResume() : std::string();
    if (resumeData.empty()) dropFile();
    post([this, task, resumeData] {
      std::function<void(const std::string&)> callback;
      {
        std::lock_guard<std::mutex> lock(task->mutex_);
        callback = std::move(task->resumeDone_);
      }
      if (callback) callback(resumeData);
      if (delegate) delegate->didCompleteWithError(*task, cancelledError());
    });
  } else {
    UrlError error = t.fileError ? errorForCurl(CURLE_WRITE_ERROR) : errorForCurl(result);
    // The bound also sets fileError, so its own code and text replace the general write error
    // here.
    if (t.tooLarge) {
      error.code = kUrlErrorDataLengthExceedsMaximum;
      error.description = "the reply is larger than the bound of " + std::to_string(t.maxBytes) + " bytes";
    }
    logMessage(LOG_WARNING, "URL session: download of %s failed: %s", request.url.c_str(), error.description.c_str());
    // After a failed write the file may not hold what written says, so no resume is offered. After
    // a lost connection or a timeout the file stays, and the resume data travels in the error.
    error.resumeData = t.fileError ? std::string() : makeResume();
    if (error.resumeData.empty()) dropFile();
    post([this, task, error] {
      if (delegate) delegate->didCompleteWithError(*task, error);
    });
  }
}

UrlSession::UrlSession(std::string identifier, UrlSessionDownloadDelegate* delegate, Deliver deliver,
                       std::string downloadFolder, unsigned maxConnections)
    : identifier_(std::move(identifier)), state_(std::make_shared<UrlSessionState>()) {
  ensureCurlGlobal();
  state_->delegate = delegate;
  // Without a delivery function events run on the main run loop.
  state_->deliver = deliver ? std::move(deliver) : Deliver([](std::function<void()> fn) { RunLoop::main().post(std::move(fn)); });
  state_->folder = downloadFolder.empty() ? defaultFolder(identifier_) : std::move(downloadFolder);
  // At most this many transfers run at once, and at least one; further started tasks wait in the
  // queue.
  state_->workers = std::make_unique<DispatchQueue>("url-session " + identifier_, DispatchQueue::Kind::Concurrent,
                                                    std::max(1u, maxConnections));
}

// Cancels first so that the workers end soon, then closes the session to new tasks and undelivered
// events. The queue is destroyed outside the lock: ending transfers call finishTask(), which needs
// the mutex, and waiting for them while holding it would never end.
UrlSession::~UrlSession() {
  invalidateAndCancel();
  std::unique_ptr<DispatchQueue> workers;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->invalidated = true;
    workers = std::move(state_->workers);
  }
  workers.reset();  // waits for the transfers to end
}

// The body is collected in memory, up to kMaxDataBody, and comes with the one completion call.
// Like the other makers of tasks, this starts nothing; resume() does.
std::shared_ptr<UrlSessionTask> UrlSession::dataTask(UrlRequest request, DataCompletion completion) {
  auto task = std::shared_ptr<UrlSessionTask>(
      new UrlSessionTask(state_, UrlSessionTask::Kind::Data, std::move(request), std::string()));
  task->identifier_ = state_->nextId++;
  task->completion_ = std::move(completion);
  return task;
}

// The body goes to the delegate piece by piece on a worker thread and is not collected, so
// completion_ stays unset.
std::shared_ptr<UrlSessionTask> UrlSession::dataTask(UrlRequest request,
                                                     std::shared_ptr<UrlSessionDataDelegate> delegate) {
  auto task = std::shared_ptr<UrlSessionTask>(
      new UrlSessionTask(state_, UrlSessionTask::Kind::Data, std::move(request), std::string()));
  task->identifier_ = state_->nextId++;
  task->dataDelegate_ = std::move(delegate);
  return task;
}

std::shared_ptr<UrlSessionTask> UrlSession::downloadTask(UrlRequest request) {
  auto task = std::shared_ptr<UrlSessionTask>(
      new UrlSessionTask(state_, UrlSessionTask::Kind::Download, std::move(request), std::string()));
  task->identifier_ = state_->nextId++;
  return task;
}

// The URL comes from the resume data, while the other settings, such as the timeout and the size
// bound, come from limits. Unreadable data leaves the URL empty, and the transfer then ends with
// an error from curl.
std::shared_ptr<UrlSessionTask> UrlSession::downloadTaskWithResumeData(const std::string& resumeData, UrlRequest limits) {
  UrlRequest request = std::move(limits);
  request.url.clear();
  if (auto info = readResumeData(resumeData)) request.url = info->url;
  auto task = std::shared_ptr<UrlSessionTask>(
      new UrlSessionTask(state_, UrlSessionTask::Kind::Download, std::move(request), resumeData));
  task->identifier_ = state_->nextId++;
  return task;
}

// A copy, so callers can go through it without the lock while tasks end.
std::vector<std::shared_ptr<UrlSessionTask>> UrlSession::runningTasks() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->running;
}

// Stops the tasks started so far and returns without waiting for them. Their cancelled completions
// are still delivered, and the session can start new tasks afterwards.
void UrlSession::invalidateAndCancel() {
  for (auto& task : runningTasks()) task->cancel();
}

namespace {

// The parts of a URL a cookie is matched by.
struct CookieTarget {
  bool secure = false;
  std::string host;  // lower case
  std::string path;  // "/" at least, without query
};

// Takes apart an http or https URL and gives nothing for other schemes or without a host. Host
// "Shop.Example:8080" with "/a/b?x=1" becomes host "shop.example" and path "/a/b".
std::optional<CookieTarget> cookieTarget(const std::string& url) {
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) return std::nullopt;
  CookieTarget target;
  std::string name = url.substr(0, scheme);
  for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (name != "http" && name != "https") return std::nullopt;
  target.secure = name == "https";
  size_t hostStart = scheme + 3;
  size_t hostEnd = url.find_first_of("/?#", hostStart);
  std::string authority = url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  // Drops a user name and password; the last '@' counts, as one may stand in the password.
  authority = authority.substr(authority.rfind('@') == std::string::npos ? 0 : authority.rfind('@') + 1);
  size_t colon = authority.rfind(':');
  // Cuts off the port. The colons inside an IPv6 address are followed by a ']' and are left alone,
  // so "[::1]:80" becomes "[::1]" and "[::1]" stays whole.
  if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) authority.resize(colon);
  for (char& c : authority) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (authority.empty()) return std::nullopt;
  target.host = authority;
  if (hostEnd != std::string::npos && url[hostEnd] == '/') {
    size_t pathEnd = url.find_first_of("?#", hostEnd);
    target.path = url.substr(hostEnd, pathEnd == std::string::npos ? std::string::npos : pathEnd - hostEnd);
  }
  if (target.path.empty()) target.path = "/";
  return target;
}

// The host must already be in lower case. Without tail only the same host matches. With it hosts
// below the domain do too, but only at a dot: "a.shop.example" matches "shop.example" and
// "myshop.example" does not.
bool domainMatches(const std::string& host, std::string domain, bool tail) {
  if (!domain.empty() && domain[0] == '.') domain.erase(0, 1);
  for (char& c : domain) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (host == domain) return true;
  return tail && host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
         host[host.size() - domain.size() - 1] == '.';
}

// An IPv4 or IPv6 address ("[::1]" as a URL writes it) rather than a name.
bool isAddressHost(const std::string& host) {
  std::string bare = host;
  if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  unsigned char address[sizeof(in6_addr)];
  return inet_pton(AF_INET, bare.c_str(), address) == 1 || inet_pton(AF_INET6, bare.c_str(), address) == 1;
}

// The cookie's path must end at a folder border: "/shop" covers "/shop" and "/shop/cart" but not
// "/shopping". cookiePath must not be empty, as its last character is read.
bool pathMatches(const std::string& path, const std::string& cookiePath) {
  if (path.compare(0, cookiePath.size(), cookiePath) != 0) return false;
  return path.size() == cookiePath.size() || cookiePath.back() == '/' || path[cookiePath.size()] == '/';
}

}  // namespace

// The cookies a script on this page may see, as "a=1; b=2". Filters the whole jar by the rules a
// request would follow: expiry, secure, domain and path.
std::string UrlSession::pageCookies(const std::string& url) const {
  std::optional<CookieTarget> target = cookieTarget(url);
  if (!target) return std::string();
  struct Found {
    size_t pathLength;
    std::string pair;
  };
  std::vector<Found> found;
  const int64_t now = static_cast<int64_t>(time(nullptr));
  for (const std::string& line : state_->cookies.lines()) {
    if (line.rfind("#HttpOnly_", 0) == 0) continue;  // for the transfers only
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
      size_t tab = line.find('\t', at);
      fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    // The line has seven fields: domain, tail match, path, secure, expiry, name and value, read
    // below by these positions.
    if (fields.size() < 7) continue;
    const int64_t expires = strtoll(fields[4].c_str(), nullptr, 10);
    // An expiry of 0 marks a cookie that lasts as long as the session, so it must not count as
    // past.
    if (expires > 0 && expires <= now) continue;
    if (fields[3] == "TRUE" && !target->secure) continue;
    if (!domainMatches(target->host, fields[0], fields[1] == "TRUE") || !pathMatches(target->path, fields[2])) continue;
    found.push_back({fields[2].size(), fields[5].empty() ? fields[6] : fields[5] + "=" + fields[6]});
  }
  // Cookies with longer paths come first, as browsers order them; the stable sort leaves those of
  // equal length in the jar's order.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.pathLength > b.pathLength; });
  std::string text;
  for (const Found& f : found) text += (text.empty() ? "" : "; ") + f.pair;
  return text;
}

// Sets a cookie from text such as "a=1; Path=/; Max-Age=60", as a script on the page would.
// Unfitting input is dropped silently. Without a Path the page's folder is taken: "/a/b" gives
// "/a", and "/a" gives "/". Attributes not handled below, HttpOnly among them, have no effect.
void UrlSession::setPageCookie(const std::string& url, const std::string& text) {
  std::optional<CookieTarget> target = cookieTarget(url);
  if (!target) return;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return;  // would make lines of its own
  }
  std::vector<std::string> parts;
  for (size_t at = 0;;) {
    size_t semicolon = text.find(';', at);
    parts.push_back(trim(text.substr(at, semicolon == std::string::npos ? std::string::npos : semicolon - at)));
    if (semicolon == std::string::npos) break;
    at = semicolon + 1;
  }
  size_t equals = parts[0].find('=');
  // Needs a name before the '='; "x" and "=x" are both ignored.
  if (equals == std::string::npos || equals == 0) return;
  const std::string name = trim(parts[0].substr(0, equals));
  const std::string value = trim(parts[0].substr(equals + 1));
  // The folder of the page's path, as a browser takes it without a Path.
  std::string path = target->path.substr(0, std::max<size_t>(1, target->path.rfind('/')));
  std::string domain = target->host;
  bool tail = false;
  bool secure = false;
  // 0 is written for a cookie without an expiry, which is why past times below become 1 and not 0.
  int64_t expires = 0;
  bool maxAgeGiven = false;
  for (size_t i = 1; i < parts.size(); ++i) {
    size_t eq = parts[i].find('=');
    std::string key = trim(parts[i].substr(0, eq));
    std::string attribute = eq == std::string::npos ? std::string() : trim(parts[i].substr(eq + 1));
    for (char& c : key) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (key == "path" && !attribute.empty() && attribute[0] == '/') {
      path = attribute;
    } else if (key == "domain" && !attribute.empty() && isAddressHost(target->host)) {
      // An address has no parent domains: only the address itself may be
      // named, and the cookie stays the host's own (as browsers take it).
      if (!domainMatches(target->host, attribute, false)) return;
    } else if (key == "domain" && !attribute.empty()) {
      // A page on "a.shop.example" may name "shop.example" or itself, but not "b.shop.example".
      if (!domainMatches(target->host, attribute, true)) return;  // another site's
      domain = "." + (attribute[0] == '.' ? attribute.substr(1) : attribute);
      tail = true;
    } else if (key == "secure") {
      secure = true;
    } else if (key == "max-age") {
      char* end = nullptr;
      long long seconds = strtoll(attribute.c_str(), &end, 10);
      // Text that is not wholly a number leaves the cookie as if the attribute were not there.
      if (end == attribute.c_str() || *end) continue;
      // Max-Age goes before Expires in either order: a later Expires is skipped by this flag, and
      // an earlier one is overwritten below.
      maxAgeGiven = true;
      // Zero or less: gone at once (a second after 1970 is long past).
      const int64_t now = static_cast<int64_t>(time(nullptr));
      // A count too large to add to the current time is held at the largest value instead of
      // overflowing.
      expires = seconds <= 0 ? 1 : (seconds > INT64_MAX - now ? INT64_MAX : now + seconds);
    } else if (key == "expires" && !maxAgeGiven) {
      time_t when = curl_getdate(attribute.c_str(), nullptr);
      // A date curl cannot read gives -1 and changes nothing.
      if (when != -1) expires = when <= 0 ? 1 : static_cast<int64_t>(when);
    }
  }
  if (secure && !target->secure) return;  // only a secure page sets a secure cookie
  state_->cookies.add(domain + "\t" + (tail ? "TRUE" : "FALSE") + "\t" + path + "\t" + (secure ? "TRUE" : "FALSE") +
                      "\t" + std::to_string(expires) + "\t" + name + "\t" + value);
}

// Lets a caller show what the resume data stands for, its URL and the bytes already there, without
// knowing the format. Does not check that the partial file still exists.
std::optional<std::pair<std::string, int64_t>> UrlSession::describeResumeData(const std::string& resumeData) {
  auto info = readResumeData(resumeData);
  if (!info) return std::nullopt;
  return std::make_pair(info->url, info->offset);
}

// Call it before downloads start: the files of running ones carry the same prefix and would be
// deleted too unless their names are kept. Unreadable entries of the list keep nothing.
size_t UrlSession::removePartialFilesExcept(const std::vector<std::string>& keptResumeData) {
  std::set<std::string> kept;
  for (const std::string& data : keptResumeData) {
    if (auto info = readResumeData(data)) kept.insert(info->fileName);
  }
  size_t removed = 0;
  std::error_code error;
  // With the error argument a missing folder gives an empty walk instead of an exception, so the
  // result is 0.
  for (const auto& entry : std::filesystem::directory_iterator(state_->folder, error)) {
    const std::string name = entry.path().filename().string();
    std::error_code ignored;
    if (name.rfind(kPartialFilePrefix, 0) != 0 || kept.count(name) || !entry.is_regular_file(ignored)) continue;
    if (std::filesystem::remove(entry.path(), ignored)) ++removed;
  }
  if (removed) logMessage(LOG_INFO, "URL session: removed %zu partial files left by an earlier run", removed);
  return removed;
}

// Holds for transfers that set their options after this call; those already running keep what they
// read. An empty text goes back to the system's store.
void UrlSession::setTrustedCertificates(const std::string& pemFile) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->trustedCertificates = pemFile;
}

}  // namespace vorel

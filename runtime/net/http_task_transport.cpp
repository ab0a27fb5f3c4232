#include "runtime/net/http_task_transport.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/foundation/log.h"
#include "runtime/core/util/file_util.h"
#include "runtime/core/util/url.h"
#include "runtime/net/cache_entry_record.h"
#include "runtime/net/http_request_queue.h"
#include "runtime/net/http_task.h"
#include "runtime/net/network.h"
#include "runtime/net/url_encode.h"

namespace vorel {

namespace {

bool isRedirectStatus(int status) { return (status >= 301 && status <= 303) || status == 307 || status == 308; }

// A redirect status that names where to go; one without a Location is the
// server's answer itself, body and all, as browsers take it.
bool redirects(const HttpTask* task) {
  return isRedirectStatus(task->status) && !task->headers.getLocation().empty();
}

// A 304 speaks of the stored entry only when the request asked with
// validators; one nobody asked for is the server's answer itself.
bool confirmsStored(const HttpTask* task) {
  return task->status == 304 && std::any_of(task->request->headers.begin(), task->request->headers.end(),
                                             isConditionalHeaderLine);
}

// As a browser follows a redirect: a POST answered 301 or 302, and any
// method but GET and HEAD answered 303, goes on as a GET without its body
// (and the headers that described the body); 307 and 308 keep the method
// and the body.
void redirectMethod(RequestInfo* request, int status) {
  const int32_t method = request->method;
  const bool post = method == RequestInfo::kPost || method == RequestInfo::kUpload;
  const bool getOrHead = method <= RequestInfo::kGetToMemory || method == RequestInfo::kHead;
  if (!(((status == 301 || status == 302) && post) || (status == 303 && !getOrHead))) return;
  request->method = RequestInfo::kGetToMemory;  // the result stays where the caller expects it
  request->body.clear();
  std::erase_if(request->headers, [](const std::string& line) {
    static const char* const kBodyHeaders[] = {"content-type:", "content-encoding:", "content-language:",
                                               "content-location:"};
    for (const char* name : kBodyHeaders) {
      if (strncasecmp(line.c_str(), name, strlen(name)) == 0) return true;
    }
    return false;
  });
}

// The platform request of a task's request: header lines split at their
// first ':' (lines without one are skipped).
UrlRequest platformRequest(const RequestInfo& info, const std::string& url) {
  UrlRequest request;
  request.url = url;
  // The queue never starts a request whose method cannot be sent.
  request.method = RequestInfo::httpMethod(info.method);
  if (info.method > RequestInfo::kHead) {
    request.body.assign(reinterpret_cast<const char*>(info.body.data()), info.body.size());
  }
  for (const std::string& line : info.headers) {
    size_t colon = line.find(':');
    if (colon != std::string::npos) request.headers.emplace_back(line.substr(0, colon), line.substr(colon + 1));
  }
  uint32_t timeoutMs = info.timeout == 0 ? HttpRequestQueue::kDefaultTimeoutMs : info.timeout;
  request.timeoutSeconds = timeoutMs / 1000.0;
  // Redirects go back to the network, which may answer the new URL from
  // the cache. Replies come decoded (gzip, deflate), as a page reads them
  // and as the disk cache keeps them.
  request.followRedirects = false;
  return request;
}

void removeDownloadFile(const HttpTask* task) {
  if (task->writesFile() && !task->tempPath.empty()) removePath(task->tempPath);
}

// A power cut after the rename must not leave a name whose bytes never
// reached the disk.
void syncFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

uint64_t sizeOfFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// The name of a task's own copy of its reply, beside the entry.
std::string ownReplyPath(const HttpTask* task) { return DiskCache::replyPathFor(task->savePath, task->id); }

}  // namespace

HttpTaskTransport::HttpTaskTransport(UrlSession* session, HttpTask* task)
    : session_(session), url_(percentEncodeUrl(task->request->url)), task_(task) {}

std::shared_ptr<UrlSessionTask> HttpTaskTransport::nextDataTask(bool resuming) {
  UrlRequest request = platformRequest(*task_->request, url_);
  // The rest of an encoded reply cannot be decoded on its own: it comes
  // whole again.
  if (resuming && holdsEncodedBody(task_->headers)) loadedLength_ = 0;
  if (resuming && loadedLength_ > 0) request.headers.emplace_back("Range", "bytes=" + std::to_string(loadedLength_) + "-");
  current_ = session_->dataTask(std::move(request), shared_from_this());
  state_ = State::Running;
  return current_;
}

void HttpTaskTransport::start() {
  std::shared_ptr<UrlSessionTask> next;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (task_ && state_ == State::Idle) next = nextDataTask(false);
  }
  if (next) next->resume();
}

void HttpTaskTransport::pause() {
  std::shared_ptr<UrlSessionTask> running;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == State::Running && task_) {
      state_ = State::Pausing;
      running = current_;
    } else if (state_ == State::Resuming) {
      state_ = State::Pausing;
    }
  }
  if (running) running->cancel();
}

void HttpTaskTransport::resume() {
  std::shared_ptr<UrlSessionTask> next;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == State::Paused && task_) {
      next = nextDataTask(true);
    } else if (state_ == State::Pausing) {
      state_ = State::Resuming;  // the paused transfer has not ended yet
    }
  }
  if (next) next->resume();
}

void HttpTaskTransport::abort() {
  std::shared_ptr<UrlSessionTask> running;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!task_) return;
    isAbort_ = true;
    if (current_) {
      running = current_;
    } else if (state_ == State::Paused) {
      complete(kTaskAbort, true);
    }
  }
  if (running) running->cancel();
}

void HttpTaskTransport::detach() {
  std::shared_ptr<UrlSessionTask> running;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = nullptr;
    running = std::move(current_);
  }
  if (running) running->cancel();
}

// The headers a task's response brings: delivered once, before the first
// data (or at the end when no data came). A 304 is reported as the 200 of
// the stored file it confirmed, with that file's headers when the callback
// keeps them.
void HttpTaskTransport::deliverHeaders(bool atEnd) {
  task_->headersDelivered = true;
  const bool confirmed = atEnd && confirmsStored(task_);
  std::string json = confirmed && task_->cacheChoseFile ? task_->callback->storedHeadersJson(task_->savePath) : "";
  if (json.empty()) json = task_->headers.toJson();
  task_->totalLength = totalLength_;
  task_->callback->onHeader(json, confirmed ? 200 : task_->status);
}

void HttpTaskTransport::didReceiveResponse(UrlSessionTask& task, const UrlResponse& response) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!isCurrent(task) || state_ != State::Running) return;
  const int status = response.status;
  contentLength_ = response.expectedContentLength();
  if (status != 206) loadedLength_ = 0;
  totalLength_ = contentLength_ >= 0 ? contentLength_ + loadedLength_ : -1;

  if (status == 206) {
    if (task_->status == 0) task_->status = 206;
  } else {
    task_->status = status;
    task_->headers.clear();
    task_->body.clear();
    if (task_->file && task_->bytesWritten > 0) {
      // The server sent the whole body again: start the file over.
      task_->file = freopen(task_->tempPath.c_str(), "wb", task_->file);
      task_->bytesWritten = 0;
    }
  }
  if (loadedLength_ == 0) {
    for (const auto& [name, value] : response.headers) task_->headers.addLine(name + ": " + value);
  }
}

bool HttpTaskTransport::didReceiveData(UrlSessionTask& task, const char* data, size_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!isCurrent(task) || state_ != State::Running) return false;
  loadedLength_ += static_cast<int64_t>(length);
  task_->received += length;
  if (!task_->headersDelivered && !redirects(task_)) deliverHeaders(false);
  if (task_->file) {
    const uint64_t declared = contentLength_ > 0 ? static_cast<uint64_t>(totalLength_) : 0;
    const uint64_t bound = task_->maxFileSize;
    if (bound > 0 && (task_->bytesWritten + length > bound || declared > bound)) {
      logMessage(LOG_ERROR, "download of %s is larger than the limit of %llu bytes", url_.c_str(),
                 static_cast<unsigned long long>(bound));
      // The transfer ends as a write error; the page hears the bound.
      task_->failure = "the file is larger than the download limit of " + std::to_string(bound) + " bytes";
      return false;
    }
    const auto& admits = task_->request->admitsFile;
    const uint64_t wanted = std::max(task_->bytesWritten + length, declared);
    if (admits && wanted > task_->admittedBytes) {
      if (!admits(task_->tempPath, wanted)) {
        task_->failure = "the file is larger than the room its folder has left";
        return false;
      }
      // Asked again once the file has grown as much again: the finished
      // file is asked once more before it takes its place.
      task_->admittedBytes = wanted + std::max<uint64_t>(wanted, uint64_t{1} << 20);
    }
    if (fwrite(data, 1, length, task_->file) == length) {
      task_->bytesWritten += length;
      if (task_->totalLength > 0) {
        task_->callback->onProgress(task_->bytesWritten, static_cast<uint64_t>(task_->totalLength));
      }
      return true;
    }
    const int error = errno;
    // A file the caller named is the point of the download; a cache
    // entry is only a copy, and the reply still answers the fetch.
    if (!task_->cacheChoseFile) {
      logMessage(LOG_ERROR, "Could not write file: %s (%s)", task_->tempPath.c_str(), strerror(error));
      return false;
    }
    if (!task_->keepInMemory(strerror(error))) return false;
  }
  {
    if (task_->body.size() + length > HttpRequestQueue::kMaxMemoryBody) {
      logMessage(LOG_ERROR, "HTTP reply of %s is too large to keep in memory", url_.c_str());
      return false;
    }
    task_->body.insert(task_->body.end(), data, data + length);
  }
  return true;
}

void HttpTaskTransport::didCompleteWithError(UrlSessionTask& task, const std::optional<UrlError>& error) {
  std::shared_ptr<UrlSessionTask> next;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!isCurrent(task)) return;
    current_.reset();
    const bool cancelled = error && error->code == kUrlErrorCancelled;
    // Between a pause and its cancel reaching the transfer, the data that
    // arrives is refused, which can end the transfer with a write error
    // before the cancel does: a transfer that fails while a pause is under
    // way was ended by the pause, and resumes from what was kept.
    const bool pausing = state_ == State::Pausing || state_ == State::Resuming;
    if ((cancelled || (error && pausing)) && !isAbort_) {
      // A pause took the transfer off the wire.
      if (state_ == State::Resuming) {
        next = nextDataTask(true);
      } else {
        state_ = State::Paused;
      }
    } else {
      int kind = kTaskFinished;
      if (cancelled) {
        kind = kTaskAbort;
      } else if (error) {
        logMessage(LOG_WARNING, "HTTP transfer of %s failed: %s", url_.c_str(), error->description.c_str());
        kind = error->code == kUrlErrorTimedOut ? kTaskTimeout : kTaskError;
        if (task_->failure.empty()) task_->failure = transferFailureText(error->code);
      }
      complete(kind, error.has_value());
    }
  }
  if (next) next->resume();
}

int HttpTaskTransport::followRedirect(int status) {
  std::string location = task_->headers.getLocation();
  if (++task_->redirects > Network::kMaxRedirects) {
    logMessage(LOG_ERROR, "Too many redirects: %s", url_.c_str());
    return kTaskError;
  }
  // A relative Location counts from the URL that answered.
  task_->request->url = Url::resolve(task_->request->url, location).toString();
  redirectMethod(task_->request, status);
  return kTaskRedirect;
}

// A 304 confirms the stored entry only while it is whole and still the
// one the request asked about; otherwise the entry goes and the request is
// sent again without validators (a bounded number of times, as redirects).
bool HttpTaskTransport::confirmsIntactEntry() {
  HttpTask* task = task_;
  CacheEntryRecord record;
  if (readCacheEntry(task->savePath, &record) &&
      recordAnswers(record, task->savePath, task->request->url, task->request->headers)) {
    return true;
  }
  logMessage(LOG_WARNING, "the stored reply of %s is damaged or gone: it is fetched again", url_.c_str());
  task->callback->onRemoveStored(task->savePath);
  std::erase_if(task->request->headers, isConditionalHeaderLine);
  return false;
}

// Where the body of a finished reply goes: a redirect's or a 304's body is
// dropped; a reply the cache may not keep (no-store, "Vary: *", a status
// other than 200) is handed over for this run only, and an error page
// never replaces a good file; anything else takes the place of the old file
// in one step (a reply the cache could not store takes it in memory). False
// when the reply was lost.
bool HttpTaskTransport::settleFile(int status) {
  HttpTask* task = task_;
  savedEntry_ = false;
  if (!task->writesFile()) return true;
  if (redirects(task) || confirmsStored(task)) {
    removeDownloadFile(task);
    savedEntry_ = status == 304;
  } else if (task->keptInMemory) {
    // No copy on disk, and none of an older reply either.
    removePath(task->savePath);
    removePath(DiskCache::headerPathFor(task->savePath));
    if (!task->callback->keepInMemory(task->savePath, std::move(task->body))) {
      logMessage(LOG_ERROR, "HTTP reply of %s is too large to keep in memory", url_.c_str());
      task->failure = "the reply could not be stored and is too large to keep in memory";
      return false;
    }
  } else if (task->cacheChoseFile && !(status == 200 && replyMayBeStored(task->headers))) {
    // The server's new answer (not an error) means the stored one is no
    // longer the URL's. A 200 the server forbids keeping takes the entry's
    // name for this run (the page's scripts are read from there); its
    // record says it may not answer, and it goes when the network stops.
    if (status < 400) task->callback->onRemoveStored(task->savePath);
    // (Beside another download of the entry, a name of its own: the other
    // could take the entry's name before this reply is read.)
    const bool atEntry = status == 200 && !task->overlapping;
    const std::string own = atEntry ? task->savePath : ownReplyPath(task);
    if (atEntry) syncFile(task->tempPath);
    removePath(own);
    if (!task->tempPath.empty() && renamePath(task->tempPath, own)) {
      task->resultPath = own;
    } else {
      logMessage(LOG_ERROR, "Could not move %s into place", task->tempPath.c_str());
      removeDownloadFile(task);
      task->failure = "the reply could not be kept";
      return false;
    }
  } else if (status >= 400 && fileExists(task->savePath)) {
    logMessage(LOG_WARNING, "HTTP %d for %s: the stored file is kept", status, url_.c_str());
    removeDownloadFile(task);
  } else {
    task->callback->dropFromMemory(task->savePath);
    const auto& admits = task->request->admitsFile;
    struct stat downloaded{};
    if (admits && !task->tempPath.empty() && ::stat(task->tempPath.c_str(), &downloaded) == 0 &&
        !admits(task->tempPath, static_cast<uint64_t>(downloaded.st_size))) {
      removePath(task->tempPath);
      task->failure = "the file is larger than the room its folder has left";
      return false;
    }
    if (task->overlapping && !task->tempPath.empty() && task->cacheChoseFile) {
      // Another download of this entry ran beside this one and may take
      // its place before this reply is read: the listener gets a name of
      // its own for this reply's file.
      std::string own = ownReplyPath(task);
      removePath(own);
      if (link(task->tempPath.c_str(), own.c_str()) == 0) task->resultPath = own;
    }
    // The old record goes first: between the two renames no record
    // describes the other reply's bytes.
    if (task->cacheChoseFile) removePath(DiskCache::headerPathFor(task->savePath));
    if (task->tempPath.empty() || !fileExists(task->tempPath)) {
      // Without a download file the old file still goes.
      removePath(task->savePath);
    } else {
      syncFile(task->tempPath);
      savedEntry_ = renamePath(task->tempPath, task->savePath);
      if (!savedEntry_) {
        logMessage(LOG_ERROR, "Could not move %s into place", task->tempPath.c_str());
        removePath(task->tempPath);
        removePath(task->savePath);
      }
    }
  }
  return true;
}

void HttpTaskTransport::complete(int kind, bool transportError) {
  HttpTask* task = task_;
  state_ = State::Idle;
  const int status = task->status;
  // An aborted transfer reports nothing but its abort. A 304's headers go
  // out once they are merged into the stored ones, below.
  const bool confirmsFile = confirmsStored(task) && !transportError && task->writesFile() && task->cacheChoseFile;
  const bool reports = !task->headersDelivered && status != 0 && !redirects(task) && kind != kTaskAbort;
  if (reports && !confirmsFile) deliverHeaders(true);
  task->closeDownloadFile();
  if (transportError) {
    removeDownloadFile(task);
  } else {
    if (redirects(task)) kind = followRedirect(status);
    if (confirmsFile && !confirmsIntactEntry()) {
      kind = ++task->redirects > Network::kMaxRedirects ? kTaskError : kTaskRedirect;
    }
    if (!settleFile(status)) kind = kTaskError;
    if (task->writesFile() && task->cacheChoseFile && (kind == kTaskFinished) && !task->keptInMemory) {
      // The body is kept decoded: the encoding and length it came with
      // describe other bytes.
      if (status == 200 && holdsEncodedBody(task->headers)) {
        task->headers.remove("Content-Encoding");
        task->headers.remove("Content-Length");
      }
      CacheEntryRecord record;
      record.url = task->request->url;
      record.savedAt = task->callback->currentTime();
      record.server = task->headers;
      varyOfRequest(task->headers, task->request->headers, &record.varied);
      if (savedEntry_) {
        record.length = sizeOfFile(task->savePath);
        task->callback->onSaveHeaders(task->savePath, record, status);
      }
      // The reply of its own keeps its headers too (its charset among them).
      if (!task->resultPath.empty()) {
        record.length = sizeOfFile(task->resultPath);
        task->callback->onSaveHeaders(task->resultPath, record, status);
      }
    }
  }
  if (reports && confirmsFile && kind != kTaskRedirect) deliverHeaders(true);
  task->completion = kind;
  task_ = nullptr;
  task->callback->onComplete(kind, task);  // the task is the owner's again
}

}  // namespace vorel

/*
 * Runs HTTP transfers on one background thread around a curl multi handle. The owner's calls (add,
 * finish, pause, resume, abort) only post commands; run() takes them, drives curl, and reports
 * through each task's callback on the transfer thread. The owner's side keeps tasks_, the transfer
 * thread keeps transfers_, and the mutex guards just the command queue between them. A task
 * belongs to the transfer thread from add() until onComplete hands it back; then the owner either
 * passes it to add() again, as after a redirect, or to finish(), which deletes it.
 */
#include "rt2/io/http_request_queue.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rt2/core/file_util.h"
#include "rt2/core/log.h"
#include "rt2/core/url.h"
#include "rt2/io/disk_cache.h"
#include "rt2/io/http_task.h"
#include "rt2/io/network.h"
#include "rt2/io/url_encode.h"

namespace vorel {

using Clock = std::chrono::steady_clock;

// One transfer of one task (transfer thread only). It outlives a pause;
// after a redirect the task gets a new transfer.
struct HttpRequestQueue::Transfer {
  // Commands name a transfer by this id, so one that arrives late finds nothing instead of
  // following a dead pointer.
  uint64_t id = 0;
  HttpTask* task = nullptr;  // cleared once the task was handed back
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::string url;
  bool active = false;  // on the multi handle
  bool paused = false;
  bool isAbort = false;
  int64_t loadedLength = 0;   // bytes of the body received, kept across a resume
  int64_t contentLength = -1; // expected length of the current response
  int64_t totalLength = -1;   // contentLength + what came before it
  // Renewed at each start and by every header line and data chunk received; the idle timeout
  // counts from here.
  Clock::time_point lastActivity;
  uint32_t timeoutMs = kDefaultTimeoutMs;
  // The response head being read.
  int responseStatus = 0;
  // Header lines without their line ends; the status line is not among them.
  std::vector<std::string> responseLines;
};

// A message from the owner's side to the transfer thread. Pause, Resume and Stop concern the whole
// queue and carry id 0; only Add carries a task pointer.
struct HttpRequestQueue::Command {
  enum Type { Add, Pause, Resume, Abort, Release, Stop } type;
  uint64_t transferId = 0;
  HttpTask* task = nullptr;
};

namespace {

// Just 301, 302 and 303; any other status is handled as an ordinary response.
bool isRedirectStatus(int status) { return status >= 301 && status <= 303; }

std::string trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

void ensureCurlGlobal() {
  // The initialiser of a function-local static runs once per process, however many queues are
  // built.
  static bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)initialised;
}

// The headers a task's response brings: delivered once, before the first
// data (or at the end when no data came).
void deliverHeaders(HttpTask* task, const HttpRequestQueue::Transfer* transfer, bool atEnd) {
  task->headersDelivered = true;
  // A 304 has no body, so its headers are delivered at the end, and the callback sees 200 in its
  // place. task->status keeps 304 for finishTransfer().
  int reported = atEnd && task->status == 304 ? 200 : task->status;
  task->totalLength = transfer->totalLength;
  task->callback->onHeader(task->headers.toJson(), reported);
}

// A response head is complete: take its status, length and headers.
void onResponse(HttpRequestQueue::Transfer* transfer) {
  HttpTask* task = transfer->task;
  int status = transfer->responseStatus;
  int64_t length = -1;
  bool chunked = false;
  for (const std::string& line : transfer->responseLines) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = trim(line.substr(0, colon));
    if (strcasecmp(name.c_str(), "Content-Length") == 0) {
      length = strtoll(trim(line.substr(colon + 1)).c_str(), nullptr, 10);
    } else if (strcasecmp(name.c_str(), "Transfer-Encoding") == 0) {
      chunked = true;
    }
  }
  // With chunked encoding the length is not known in advance, and a Content-Length beside it does
  // not count.
  if (chunked) length = -1;
  transfer->contentLength = length;
  if (status != 206) transfer->loadedLength = 0;
  // After 400 bytes and a resume, a 206 with Content-Length 600 gives 600 + 400 = 1000. If the
  // server answers 200 instead, loadedLength has just been reset and the total is the
  // Content-Length alone.
  transfer->totalLength = length >= 0 ? length + transfer->loadedLength : -1;

  if (status == 206) {
    // A 206 that continues an earlier response leaves the first status in place, so a resumed 200
    // still ends as 200.
    if (task->status == 0) task->status = 206;
  } else {
    task->status = status;
    task->headers.clear();
    task->body.clear();
    if (task->file && task->bytesWritten > 0) {
      // The server sent the whole body again: start the file over.
      task->file = freopen(task->tempPath.c_str(), "wb", task->file);
      task->bytesWritten = 0;
    }
  }
  // The head of a continued response is not added, since the task already holds the headers of the
  // first one.
  if (transfer->loadedLength == 0) {
    for (const std::string& line : transfer->responseLines) task->headers.addLine(line);
  }
}

size_t headerCallback(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<HttpRequestQueue::Transfer*>(user);
  size_t length = size * count;
  transfer->lastActivity = Clock::now();
  // Returning less than the given length makes curl end the transfer.
  if (!transfer->task) return 0;
  std::string line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // A status line opens a new head and discards the lines of the one before, so an interim head
  // leaves nothing behind. "HTTP/1.1 200 OK" yields 200 from the digits after the first space.
  if (line.compare(0, 5, "HTTP/") == 0) {
    size_t space = line.find(' ');
    transfer->responseStatus = space == std::string::npos ? 0 : atoi(line.c_str() + space + 1);
    transfer->responseLines.clear();
  } else if (line.empty()) {
    // End of a head; interim 1xx heads are skipped.
    if (transfer->responseStatus >= 200) onResponse(transfer);
  } else {
    transfer->responseLines.push_back(std::move(line));
  }
  return length;
}

size_t dataCallback(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<HttpRequestQueue::Transfer*>(user);
  size_t length = size * count;
  transfer->lastActivity = Clock::now();
  HttpTask* task = transfer->task;
  if (!task) return 0;
  transfer->loadedLength += static_cast<int64_t>(length);
  task->received += length;
  // Headers of a redirect are held back, because the response that counts is still to come from
  // the next URL.
  if (!task->headersDelivered && !isRedirectStatus(task->status)) deliverHeaders(task, transfer, false);
  if (task->file) {
    if (fwrite(data, 1, length, task->file) != length) {
      logMessage(LOG_ERROR, "Could not write file: %s", task->tempPath.c_str());
      return 0;  // ends the transfer with a write error
    }
    task->bytesWritten += length;
    if (task->totalLength > 0) task->callback->onProgress(task->bytesWritten, static_cast<uint64_t>(task->totalLength));
  } else {
    if (task->body.size() + length > HttpRequestQueue::kMaxMemoryBody) {
      logMessage(LOG_ERROR, "HTTP reply of %s is too large to keep in memory", transfer->url.c_str());
      return 0;  // ends the transfer with a write error
    }
    task->body.insert(task->body.end(), data, data + length);
  }
  return length;
}

}  // namespace

HttpRequestQueue::HttpRequestQueue() { ensureCurlGlobal(); }

HttpRequestQueue::~HttpRequestQueue() { cancelAll(); }

void HttpRequestQueue::start() {
  if (running_) return;
  // Created before the thread exists, since both run() and post() use it.
  multi_ = curl_multi_init();
  if (!multi_) {
    logMessage(LOG_ERROR, "HTTP transfers unavailable: no curl multi handle");
    return;
  }
  running_ = true;
  thread_ = std::thread([this] { run(); });
}

void HttpRequestQueue::post(Command command) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.push_back(command);
  }
  // One of the few multi calls allowed from another thread. A wakeup sent while the thread is not
  // polling makes its next poll return at once, so a command posted in between is not delayed.
  curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void HttpRequestQueue::add(HttpTask* task) {
  if (!running_ || !task) return;
  // A task that comes back, for example after a redirect, still has its old transfer. Release is
  // queued ahead of Add, so the old one is gone before the new one starts.
  if (task->transferId != 0) post({Command::Release, task->transferId, nullptr});
  task->bytesWritten = 0;
  task->received = 0;
  if (task->writesFile()) {
    // Two downloads of one URL at once must not write into one file.
    bool shared = false;
    if (!task->savePath.empty()) {
      // The name this download would normally use is compared with those of all the other tasks
      // still in the set, and a clash is passed on to openDownloadFile.
      std::string wanted = DiskCache::tempPathFor(task->savePath);
      for (HttpTask* other : tasks_) shared |= other != task && other->tempPath == wanted;
    }
    task->openDownloadFile(shared);
  }
  task->transferId = nextTransferId_++;
  tasks_.insert(task);
  // From here on the transfer thread works with the task, so everything above has to be set up
  // before this post.
  post({Command::Add, task->transferId, task});
}

// Call this only once onComplete has handed the task back: it is deleted right here, while the
// Release command is still waiting in the queue.
void HttpRequestQueue::finish(HttpTask* task) {
  if (!running_ || !task) return;
  tasks_.erase(task);
  if (task->transferId != 0) post({Command::Release, task->transferId, nullptr});
  delete task;
}

void HttpRequestQueue::pause() {
  if (running_) post({Command::Pause, 0, nullptr});
}

void HttpRequestQueue::resume() {
  if (running_) post({Command::Resume, 0, nullptr});
}

void HttpRequestQueue::abort(HttpTask* task) {
  // The task is looked up in tasks_ before it is read, so a pointer already given to finish() is
  // ignored.
  if (running_ && task && tasks_.count(task)) post({Command::Abort, task->transferId, nullptr});
}

// Stops the thread and deletes every task still in the set, with no onComplete for them. It must
// not be called from a task callback, because those run on the transfer thread and it cannot join
// itself. A repeated call finds nothing left to do.
void HttpRequestQueue::cancelAll() {
  if (running_) {
    running_ = false;
    post({Command::Stop, 0, nullptr});
  }
  // The join comes before everything below: run() removes its easy handles from the multi handle
  // on the way out, and until then it may still be using the tasks.
  if (thread_.joinable()) thread_.join();
  if (multi_) {
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
    multi_ = nullptr;
  }
  for (HttpTask* task : tasks_) {
    task->closeDownloadFile();
    if (!task->tempPath.empty()) removePath(task->tempPath);
    delete task;
  }
  tasks_.clear();
}

void HttpRequestQueue::run() {
  CURLM* multi = static_cast<CURLM*>(multi_);
  bool stopping = false;
  while (!stopping) {
    std::deque<Command> commands;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The whole queue is taken at once so that commands run without the lock. An abort calls
      // onComplete, and a callback that posts a new command would otherwise block on the same
      // mutex.
      commands.swap(commands_);
    }
    for (const Command& command : commands) {
      if (command.type == Command::Stop) {
        stopping = true;
        break;
      }
      runCommand(command);
    }
    if (stopping) break;

    int stillRunning = 0;
    curl_multi_perform(multi, &stillRunning);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      Transfer* transfer = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
      // Copied now because finishTransfer() takes the easy handle off the multi handle, after
      // which the message may no longer be read.
      CURLcode result = message->data.result;
      if (!transfer) continue;
      if (result == CURLE_OK) {
        finishTransfer(transfer, kTaskFinished, false);
      } else {
        logMessage(LOG_WARNING, "HTTP transfer of %s failed: %s", transfer->url.c_str(), curl_easy_strerror(result));
        finishTransfer(transfer, result == CURLE_OPERATION_TIMEDOUT ? kTaskTimeout : kTaskError, true);
      }
    }
    checkIdleTransfers();

    // Sleep until a socket is ready, a command wakes us, or the nearest
    // idle deadline (checked at least every 100 ms).
    int waitMs = 100;
    auto now = Clock::now();
    for (auto& [id, transfer] : transfers_) {
      if (!transfer->active) continue;
      auto deadline = transfer->lastActivity + std::chrono::milliseconds(transfer->timeoutMs);
      // With a timeout of 5000 ms and 4950 ms of silence this gives 50 + 1 = 51. The extra
      // millisecond makes up for the truncation, so the thread wakes after the deadline and not
      // just before it. An overdue transfer is clamped to 0.
      auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
      waitMs = static_cast<int>(std::clamp<int64_t>(remaining, 0, waitMs));
    }
    curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
  }
  // Stop: let go of every transfer without reporting.
  std::vector<uint64_t> ids;
  // The ids are gathered first because releaseTransfer() erases from the map, which would break
  // the iteration.
  for (auto& [id, transfer] : transfers_) ids.push_back(id);
  for (uint64_t id : ids) releaseTransfer(id);
}

void HttpRequestQueue::runCommand(const Command& command) {
  auto find = [&](uint64_t id) -> Transfer* {
    auto it = transfers_.find(id);
    return it == transfers_.end() ? nullptr : it->second.get();
  };
  switch (command.type) {
    case Command::Add: {
      auto transfer = std::make_unique<Transfer>();
      transfer->id = command.transferId;
      transfer->task = command.task;
      uint32_t timeout = command.task->request->timeout;
      transfer->timeoutMs = timeout == 0 ? kDefaultTimeoutMs : timeout;
      // The pointer stays good after the move, since the map owns the Transfer through a
      // unique_ptr and never relocates the object itself.
      Transfer* raw = transfer.get();
      transfers_.emplace(command.transferId, std::move(transfer));
      startTransfer(raw, false);
      break;
    }
    case Command::Pause:
      for (auto& [id, transfer] : transfers_) {
        if (!transfer->active || !transfer->task) continue;
        // Taking the handle off stops the transfer, but the easy handle, the byte count and the
        // task's open file all stay for the resume.
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), transfer->easy);
        transfer->active = false;
        transfer->paused = true;
      }
      break;
    case Command::Resume:
      // startTransfer() may fail and report the task here. That does not disturb the loop, because
      // transfers leave the map only through a Release command or at the stop.
      for (auto& [id, transfer] : transfers_) {
        if (!transfer->paused || !transfer->task) continue;
        transfer->paused = false;
        startTransfer(transfer.get(), true);
      }
      break;
    case Command::Abort:
      // A transfer that completed before the abort arrived has no task any more, so its completion
      // is not reported twice.
      if (Transfer* transfer = find(command.transferId); transfer && transfer->task) {
        transfer->isAbort = true;
        finishTransfer(transfer, kTaskAbort, true);
      }
      break;
    case Command::Release:
      releaseTransfer(command.transferId);
      break;
    case Command::Stop:
      break;
  }
}

// Starts a new transfer or continues a paused one. The easy handle and its fixed options are set
// up once; the header list is built anew each time because a resume may add a Range line.
void HttpRequestQueue::startTransfer(Transfer* transfer, bool resuming) {
  HttpTask* task = transfer->task;
  RequestInfo* request = task->request;
  if (!transfer->easy) {
    transfer->easy = curl_easy_init();
    if (!transfer->easy) {
      logMessage(LOG_ERROR, "HTTP transfer of %s cannot start", request->url.c_str());
      finishTransfer(transfer, kTaskError, true);
      return;
    }
    CURL* easy = transfer->easy;
    transfer->url = percentEncodeUrl(request->url);
    curl_easy_setopt(easy, CURLOPT_URL, transfer->url.c_str());
    // Lets run() get from a finished easy handle back to its Transfer.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer);
    // Keeps curl from using signals, which are process-wide and do not suit a program with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Only the web's own protocols, also where a redirect points.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // finishTransfer() handles redirects itself: it counts them, rewrites the request's URL and
    // gives the task back to its owner.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Servers are who they say they are, or the transfer fails.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, headerCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, dataCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer);
    switch (request->method) {
      case RequestInfo::kHead:
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        break;
      case RequestInfo::kPost:
      case RequestInfo::kPut:
        // A PUT is sent as a POST with the method word replaced, so both share the body options
        // below.
        if (request->method == RequestInfo::kPut) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request->body.size()));
        // curl keeps this pointer without copying, so the request body must stay unchanged while
        // the transfer lives. An empty body passes "" because with null curl would ask its read
        // callback for data.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request->body.empty() ? "" : reinterpret_cast<const char*>(request->body.data()));
        break;
      default:
        break;  // every other method goes out as a GET
    }
  }

  curl_slist* list = nullptr;
  for (const std::string& line : request->headers) {
    if (line.find_first_of("\r\n") != std::string::npos) {
      logMessage(LOG_WARNING, "request header with a line break dropped: %s", request->url.c_str());
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = trim(line.substr(0, colon));
    std::string value = trim(line.substr(colon + 1));
    if (name.empty()) continue;
    // curl drops "Name:" with an empty value; "Name;" sends it empty.
    std::string header = value.empty() ? name + ";" : name + ": " + value;
    list = curl_slist_append(list, header.c_str());
  }
  // With 400 bytes received this asks for "bytes=400-". onResponse() copes with either answer: a
  // 206 carries on, anything else starts over.
  if (resuming && transfer->loadedLength > 0) {
    std::string range = "Range: bytes=" + std::to_string(transfer->loadedLength) + "-";
    list = curl_slist_append(list, range.c_str());
  }
  // No "Expect: 100-continue" round trip before bodies.
  list = curl_slist_append(list, "Expect:");
  curl_easy_setopt(transfer->easy, CURLOPT_HTTPHEADER, list);
  // curl does not copy the list, so the old one is freed only after the handle points to the new
  // one.
  curl_slist_free_all(transfer->headerList);
  transfer->headerList = list;

  transfer->responseStatus = 0;
  transfer->responseLines.clear();
  transfer->lastActivity = Clock::now();
  if (curl_multi_add_handle(static_cast<CURLM*>(multi_), transfer->easy) != CURLM_OK) {
    finishTransfer(transfer, kTaskError, true);
    return;
  }
  transfer->active = true;
}

void HttpRequestQueue::checkIdleTransfers() {
  auto now = Clock::now();
  // The limit is on silence, not on total time: with a timeout of 5000 ms, a transfer that
  // receives something every 4 seconds never expires.
  std::vector<Transfer*> expired;
  for (auto& [id, transfer] : transfers_) {
    if (transfer->active && transfer->task && now - transfer->lastActivity > std::chrono::milliseconds(transfer->timeoutMs)) {
      expired.push_back(transfer.get());
    }
  }
  for (Transfer* transfer : expired) {
    logMessage(LOG_WARNING, "HTTP transfer of %s timed out", transfer->url.c_str());
    finishTransfer(transfer, kTaskTimeout, true);
  }
}

// Ends a transfer and hands its task back, once: a second call finds no task and returns.
// transportError means no usable response was completed, so the download file is dropped and the
// file at savePath is left alone. The Transfer itself stays in the map until a Release.
void HttpRequestQueue::finishTransfer(Transfer* transfer, int kind, bool transportError) {
  HttpTask* task = transfer->task;
  if (!task) return;
  // Off the multi handle first, so that no curl callback can reach the task while it is being
  // wrapped up.
  if (transfer->active) {
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), transfer->easy);
    transfer->active = false;
  }
  transfer->paused = false;

  const int status = task->status;
  // An aborted transfer reports nothing but its abort.
  if (!task->headersDelivered && status != 0 && !isRedirectStatus(status) && kind != kTaskAbort) {
    deliverHeaders(task, transfer, true);
  }
  task->closeDownloadFile();
  const bool toFile = task->writesFile();

  if (transportError) {
    if (toFile && !task->tempPath.empty()) removePath(task->tempPath);
  } else {
    if (isRedirectStatus(status)) {
      if (toFile && !task->tempPath.empty()) removePath(task->tempPath);
      std::string location = task->headers.getLocation();
      if (location.empty()) {
        logMessage(LOG_WARNING, "redirect %d without Location: %s", status, transfer->url.c_str());
      } else if (++task->redirects > Network::kMaxRedirects) {
        logMessage(LOG_ERROR, "Too many redirects: %s", transfer->url.c_str());
        kind = kTaskError;
      } else {
        // A relative Location counts from the URL that answered.
        task->request->url = Url::resolve(task->request->url, location).toString();
        if (status == 301) task->headers.set("Vorel-Response-Code", std::string_view("301"));
        kind = kTaskRedirect;
      }
    } else if (status == 304) {
      if (toFile && !task->tempPath.empty()) removePath(task->tempPath);
    } else if (toFile) {
      // If nothing is stored yet, an error page does go into place like any other reply.
      if (status >= 400 && fileExists(task->savePath)) {
        // An error page never replaces a good file.
        logMessage(LOG_WARNING, "HTTP %d for %s: the stored file is kept", status, transfer->url.c_str());
        if (!task->tempPath.empty()) removePath(task->tempPath);
      } else {
        // The rename replaces the old file in one step; without a
        // download file the old one still goes.
        if (task->tempPath.empty() || !fileExists(task->tempPath)) {
          removePath(task->savePath);
        } else if (!renamePath(task->tempPath, task->savePath)) {
          logMessage(LOG_ERROR, "Could not move %s into place", task->tempPath.c_str());
          removePath(task->tempPath);
          removePath(task->savePath);
        }
      }
    }
    // Redirects and 304 replies come through here too, which is why onSaveHeaders also receives
    // the status. Here kTaskError can only mean too many redirects.
    if (toFile && kind != kTaskError) {
      std::string now = std::to_string(task->callback->currentTime());
      task->headers.set("Vorel-Response-Time", std::string_view(now));
      task->headers.set("Vorel-Save-Time", std::string_view(now));
      if (task->cacheChoseFile) task->callback->onSaveHeaders(task->savePath, task->headers, status);
    }
  }
  task->completion = kind;
  // Cleared before the callback: once onComplete runs, the owner may delete the task from another
  // thread, so neither this transfer nor the code here may touch it afterwards.
  transfer->task = nullptr;
  task->callback->onComplete(kind, task);  // the task is the owner's again
}

// Frees a transfer without reporting anything; an unknown id does nothing. The easy handle goes
// first, because it still points to the header list and to the Transfer, which are freed after it.
void HttpRequestQueue::releaseTransfer(uint64_t id) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return;
  Transfer* transfer = it->second.get();
  if (transfer->easy) {
    if (transfer->active) curl_multi_remove_handle(static_cast<CURLM*>(multi_), transfer->easy);
    curl_easy_cleanup(transfer->easy);
  }
  curl_slist_free_all(transfer->headerList);
  transfers_.erase(it);
}

}  // namespace vorel

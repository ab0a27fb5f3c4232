#include "runtime/net/http_request_queue.h"

#include <cctype>
#include <string>
#include <utility>

#include "platform/foundation/log.h"
#include "platform/net/url_session.h"
#include "runtime/core/util/file_util.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "runtime/net/disk_cache.h"
#include "runtime/net/http_task.h"
#include "runtime/net/http_task_transport.h"
#include "runtime/net/network.h"

namespace vorel {

HttpRequestQueue::HttpRequestQueue(const RuntimeOptions& options) : options_(options) {}

HttpRequestQueue::~HttpRequestQueue() { cancelAll(); }

void HttpRequestQueue::start() {
  if (running_) return;
  // Streaming tasks report on the workers themselves; the few events that
  // go through the delivery function (a task cancelled before it ran) are
  // handled where they happen.
  session_ = std::make_unique<UrlSession>("http-request-queue", nullptr,
                                          [](std::function<void()> event) { event(); }, "", kMaxConnections);
  running_ = true;
}

void HttpRequestQueue::add(HttpTask* task) {
  if (!running_ || !task) return;
  if (!RequestInfo::httpMethod(task->request->method)) {
    // Sending it as something else would answer a request nobody made.
    // The page's own name, kept to one short line of letters.
    std::string name = task->request->methodName.substr(0, 32);
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : '?';
    if (name.empty()) name = std::to_string(task->request->method);
    logMessage(LOG_ERROR, "cannot request %s: the method %s is not one that can be sent (GET, HEAD, POST, PUT, "
               "DELETE or OPTIONS)", task->request->url.c_str(), name.c_str());
    task->completion = kTaskError;
    task->failure = "method not supported";
    task->callback->onComplete(kTaskError, task);
    return;
  }
  if (auto it = tasks_.find(task); it != tasks_.end()) it->second->detach();  // a redirect goes out anew
  task->bytesWritten = 0;
  task->received = 0;
  if (task->writesFile()) {
    // Two downloads of one URL at once must not write into one file.
    bool shared = false;
    if (!task->savePath.empty()) {
      for (const auto& [other, transport] : tasks_) {
        if (other == task || other->savePath != task->savePath || !other->writesFile()) continue;
        shared = true;
        // Each of the two hands its listener a reply of its own.
        other->overlapping = true;
        task->overlapping = true;
      }
    }
    task->keptInMemory = false;
    // A cache entry the disk cannot take still answers the fetch.
    if (!task->openDownloadFile(shared) && task->cacheChoseFile && !task->tempPath.empty()) {
      task->keepInMemory("the file cannot be created");
    }
    task->maxFileSize = static_cast<uint64_t>(
        options_.getCount(kMaxDownloadSizeOption, static_cast<int64_t>(kDefaultMaxDownloadSize)));
  }
  task->transferId = nextTransferId_++;
  auto transport = std::make_shared<HttpTaskTransport>(session_.get(), task);
  tasks_[task] = transport;
  transport->start();
}

void HttpRequestQueue::finish(HttpTask* task) {
  if (!running_ || !task) return;
  if (auto it = tasks_.find(task); it != tasks_.end()) {
    it->second->detach();
    tasks_.erase(it);
  }
  delete task;
}

void HttpRequestQueue::pause() {
  for (const auto& [task, transport] : tasks_) transport->pause();
}

void HttpRequestQueue::resume() {
  for (const auto& [task, transport] : tasks_) transport->resume();
}

void HttpRequestQueue::abort(HttpTask* task) {
  if (!running_ || !task) return;
  if (auto it = tasks_.find(task); it != tasks_.end()) it->second->abort();
}

void HttpRequestQueue::cancelAll() {
  running_ = false;
  for (const auto& [task, transport] : tasks_) transport->detach();
  session_.reset();  // waits for the transfers to end
  for (const auto& [task, transport] : tasks_) {
    task->closeDownloadFile();
    if (!task->tempPath.empty()) removePath(task->tempPath);
    delete task;
  }
  tasks_.clear();
}

}  // namespace vorel

#include "runtime/net/http_task.h"

#include <strings.h>
#include <unistd.h>

#include <ctime>
#include <mutex>

#include "platform/foundation/log.h"
#include "runtime/core/id_table.h"
#include "runtime/core/util/file_util.h"
#include "runtime/net/network.h"

namespace vorel {

bool isConditionalHeaderLine(const std::string& line) {
  return strncasecmp(line.c_str(), "If-Modified-Since:", 18) == 0 ||
         strncasecmp(line.c_str(), "If-None-Match:", 14) == 0;
}

int64_t IUrlTaskCallback::currentTime() { return static_cast<int64_t>(time(nullptr)); }

std::string IUrlTaskCallback::storedHeadersJson(const std::string&) { return std::string(); }

bool IUrlTaskCallback::keepInMemory(const std::string&, std::vector<uint8_t>) { return false; }

void IUrlTaskCallback::dropFromMemory(const std::string&) {}

void IUrlTaskCallback::onRemoveStored(const std::string& path) {
  removePath(DiskCache::headerPathFor(path));
  removePath(path);
}

uint32_t HttpTaskIds::add(HttpTask* task) {
  std::lock_guard<std::mutex> lock(mutex_);
  return table_.add(task);
}

void HttpTaskIds::remove(uint32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  table_.remove(id);
}

HttpTask* HttpTaskIds::find(uint32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return table_.getAs<HttpTask>(id);
}

HttpTask::HttpTask(RequestInfo* request, IUrlTaskCallback* callback, std::shared_ptr<HttpTaskIds> ids)
    : request(request), callback(callback), ids_(std::move(ids)) {
  hasRequestBody = request && request->method > RequestInfo::kHead;
  if (request) savePath = request->savePath;
  if (ids_) id = ids_->add(this);
}

HttpTask::~HttpTask() {
  if (ids_) ids_->remove(id);
  delete request;
  closeDownloadFile();
}

void HttpTask::addConditionalHeaders(const DiskCache& cache, const std::string& cachePath, bool withValidators) {
  if (!request || !request->savePath.empty()) return;
  savePath = cachePath;
  cacheChoseFile = true;
  if (!withValidators) return;
  ConditionalInfo info = cache.getConditionalInfo(cachePath, request->url, request->headers);
  if (!info.lastModified.empty()) request->headers.push_back("If-Modified-Since: " + info.lastModified);
  if (!info.etag.empty()) request->headers.push_back("If-None-Match: " + info.etag);
}

bool HttpTask::writesFile() const {
  return request && (request->method == RequestInfo::kGetToCache || request->method == RequestInfo::kGetToFile);
}

bool HttpTask::openDownloadFile(bool uniqueName) {
  closeDownloadFile();
  bytesWritten = 0;
  if (savePath.empty()) {
    tempPath.clear();
    return false;
  }
  if (savePath[0] != '/') {
    // A relative name (a package entry) is no place on disk to write to.
    logMessage(LOG_ERROR, "Could not create file: %s is not an absolute path", savePath.c_str());
    tempPath.clear();
    return false;
  }
  // Another process (a second player of the same game, sharing its data
  // folder) may download the same file at the same time: each writes a
  // download file of its own and moves it into place whole.
  tempPath = DiskCache::tempPathFor(savePath) + "." + std::to_string(getpid());
  if (uniqueName) tempPath += "." + std::to_string(id);
  makeParentDirectories(tempPath);
  file = fopen(tempPath.c_str(), "wb");
  if (!file) {
    logMessage(LOG_ERROR, "Could not create file: %s", tempPath.c_str());
    return false;
  }
  // Unbuffered: a write the disk refuses fails at once, and what was
  // written before it is in the file.
  setvbuf(file, nullptr, _IONBF, 0);
  return true;
}

bool HttpTask::keepInMemory(const char* reason) {
  logMessage(LOG_ERROR, "a copy of %s could not be saved in the cache (%s): the reply is kept in memory",
             request ? request->url.c_str() : savePath.c_str(), reason);
  keptInMemory = true;
  closeDownloadFile();
  if (tempPath.empty()) return true;
  bool complete = true;
  if (bytesWritten > 0) {
    // A full disk may have taken part of the last write: what counts is
    // what was written before it (the caller keeps that write whole).
    ByteBuffer written = readWholeFile(tempPath);
    complete = written.size() >= bytesWritten;
    if (complete) body.assign(written.data(), written.data() + bytesWritten);
  }
  removePath(tempPath);
  tempPath.clear();
  bytesWritten = 0;
  return complete;
}

void HttpTask::closeDownloadFile() {
  if (file) fclose(file);
  file = nullptr;
}

}  // namespace vorel

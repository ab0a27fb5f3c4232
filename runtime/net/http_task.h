#pragma once
// One HTTP transfer: the request, where its result goes (a download file
// beside the cache entry or named file, or memory), the response as it
// arrives, and the callback through which the transfer reports to its
// owner. Tasks are created and deleted on the main thread; while a task is
// being transferred only the transfer thread touches it, and it hands the
// task back through IUrlTaskCallback::onComplete.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/core/id_table.h"
#include "runtime/net/disk_cache.h"

namespace vorel {

struct RequestInfo;
struct CacheEntryRecord;
class HttpTask;

// How a transfer ended.
enum TaskCompletion : int32_t {
  kTaskFinished = 0,  // any HTTP status
  kTaskRedirect = 1,  // 301, 302, 303, 307 or 308: the request's URL now holds the Location
  kTaskTimeout = 2,
  kTaskError = 3,
  kTaskAbort = 4,
};

// An "If-Modified-Since" or "If-None-Match" request line: validators of
// one cache entry, which go when the request leaves that entry.
bool isConditionalHeaderLine(const std::string& line);

// The task's view of its owner. Every call comes on the transfer thread.
class IUrlTaskCallback {
 public:
  virtual ~IUrlTaskCallback() = default;
  virtual void onHeader(const std::string& headersJson, int status) = 0;
  // The cache chose the file: keep the record of the reply beside it (a
  // 304 merges into the stored one).
  virtual void onSaveHeaders(const std::string& path, const CacheEntryRecord& record, int status) = 0;
  // The server's reply replaces what the cache kept at path without being
  // kept itself: the stored entry goes.
  virtual void onRemoveStored(const std::string& path);
  // The headers now kept beside the stored file at path, as JSON; "" when
  // the callback keeps none. A 304 reports these: its own reply leaves out
  // most of the stored response's headers (Content-Type among them).
  virtual std::string storedHeadersJson(const std::string& path);
  virtual void onProgress(uint64_t loaded, uint64_t total) = 0;
  // The last call of a transfer: the transfer thread lets go of the task
  // before making it.
  virtual void onComplete(int kind, HttpTask* task) = 0;
  // Seconds since 1970 for the cache's time lines.
  virtual int64_t currentTime();
  // A reply that could not be stored on disk is kept in memory for its
  // path for the rest of the run (GameFiles::keepInMemory); false when the
  // callback keeps none or it is too large. The default keeps none.
  virtual bool keepInMemory(const std::string& path, std::vector<uint8_t> bytes);
  // A newer reply reached the disk: the copy kept for path goes.
  virtual void dropFromMemory(const std::string& path);
};

// The live tasks of one network by id, so an abort can name a task by its
// number. Shared with its tasks: one leaves it when it goes, on whichever
// thread deletes it, even after the network.
class HttpTaskIds {
 public:
  uint32_t add(HttpTask* task);
  void remove(uint32_t id);
  // The task with that id, or null.
  HttpTask* find(uint32_t id);

 private:
  std::mutex mutex_;
  IdTable table_;
};

class HttpTask {
 public:
  // Takes ownership of request and callback; with ids, the task takes its
  // id there and leaves when it goes (without, its id is 0).
  HttpTask(RequestInfo* request, IUrlTaskCallback* callback, std::shared_ptr<HttpTaskIds> ids = nullptr);
  ~HttpTask();
  HttpTask(const HttpTask&) = delete;
  HttpTask& operator=(const HttpTask&) = delete;

  // Only when the request names no save path of its own: the cache entry
  // becomes the save path and, unless withValidators is false (the page
  // asked for no cached answer), the entry's validators are added to the
  // request as If-Modified-Since and If-None-Match.
  void addConditionalHeaders(const DiskCache& cache, const std::string& cachePath, bool withValidators = true);

  // True for the GETs whose result goes to a file.
  bool writesFile() const;
  // Opens the download file "<savePath>#temp.<process id>" for writing
  // (creating its folder); with uniqueName the task's id is appended, for a
  // second download of the same file at the same time. False, logged, when it
  // cannot, and the body is then collected in memory.
  bool openDownloadFile(bool uniqueName = false);
  void closeDownloadFile();
  // A cache download the disk refused (reason: why): what the download file
  // holds so far is read back into body and the file goes; the rest of the
  // reply is collected in memory. Logs one line. False when the file could
  // not be read back.
  bool keepInMemory(const char* reason);

  RequestInfo* request;
  std::string savePath;
  int status = 0;
  std::vector<uint8_t> body;
  uint64_t bytesWritten = 0;
  int64_t totalLength = 0;
  bool waiting = false;
  int completion = kTaskFinished;
  bool hasRequestBody = false;
  uint32_t id = 0;
  bool headersDelivered = false;
  // What went wrong when the transfer failed ("connection refused", "no
  // such host" ...); empty otherwise.
  std::string failure;
  HttpResponseHeader headers;
  std::unique_ptr<IUrlTaskCallback> callback;
  uint64_t received = 0;
  std::string tempPath;
  FILE* file = nullptr;

  // The most bytes a download into a file may write (0: no bound); the
  // queue sets it from the option kMaxDownloadSizeOption when it adds the
  // task. A larger body ends the transfer with kTaskError and leaves no
  // file.
  uint64_t maxFileSize = 0;
  // Bytes of the download file the request's admitsFile has let in so
  // far (it is asked again past them).
  uint64_t admittedBytes = 0;
  // True when the cache chose savePath (the request named none).
  bool cacheChoseFile = false;
  // The cache could not store the reply: body holds it.
  bool keptInMemory = false;
  // The file the listener gets when it is not savePath: the task's own copy
  // of its reply, when another download of the same entry ran beside it
  // (savePath then holds whichever finished last), or when the cache may
  // not keep the reply (it goes when the network stops).
  std::string resultPath;
  // Another download of the same entry was running beside this one (set on
  // the main thread, read on the transfer thread).
  std::atomic<bool> overlapping{false};
  // Redirects followed so far; bounded by the network.
  int redirects = 0;
  // The transfer currently running the task (0: none); set by the queue.
  uint64_t transferId = 0;

 private:
  std::shared_ptr<HttpTaskIds> ids_;
};

}  // namespace vorel

#pragma once
// The transfer side of the network: one libcurl multi handle driven by its
// own thread runs every HttpTask. The main thread adds, pauses, resumes,
// aborts and finishes tasks through commands; the transfer thread owns the
// curl handles and reports through each task's IUrlTaskCallback.
//
// Redirects are not followed here: a 301, 302 or 303 ends the transfer with
// kTaskRedirect and the owner sends the task again. A transfer that receives
// nothing (no headers, no data) for its time-out ends with kTaskTimeout. A
// paused transfer is taken off the wire; on resume it asks again with a
// Range header for what it already has. TLS peers are always verified.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace vorel {

class HttpTask;

class HttpRequestQueue {
 public:
  // The time-out of a request that names none (milliseconds).
  static constexpr uint32_t kDefaultTimeoutMs = 86400u * 1000u;
  // In-memory replies larger than this end as errors (files have no limit).
  static constexpr size_t kMaxMemoryBody = size_t{256} << 20;

  HttpRequestQueue();
  ~HttpRequestQueue();  // cancels everything
  HttpRequestQueue(const HttpRequestQueue&) = delete;
  HttpRequestQueue& operator=(const HttpRequestQueue&) = delete;

  // Starts the transfer thread; tasks added before never start.
  void start();
  bool isRunning() const { return running_; }

  // Main thread. While not running, nothing happens (the task is not taken).
  // For GETs into a file the download file "<savePath>#temp" is opened
  // here; when it cannot be, the body goes to memory.
  void add(HttpTask* task);
  // After the task's completion: forgets and deletes it (its transfer is
  // released). While not running the task is left alone.
  void finish(HttpTask* task);
  void pause();
  void resume();
  // The task ends with kTaskAbort (ignored once it has finished).
  void abort(HttpTask* task);
  // Stops the thread and deletes every task without reporting; their
  // download files are removed.
  void cancelAll();

  // Tasks added and not yet finished (main thread).
  size_t taskCount() const { return tasks_.size(); }

  struct Transfer;

 private:
  struct Command;
  void post(Command command);
  void run();
  void runCommand(const Command& command);
  void startTransfer(Transfer* transfer, bool resuming);
  void checkIdleTransfers();
  void finishTransfer(Transfer* transfer, int kind, bool transportError);
  void releaseTransfer(uint64_t id);

  // Main-thread side.
  bool running_ = false;
  std::unordered_set<HttpTask*> tasks_;
  uint64_t nextTransferId_ = 1;

  // Shared: the command list and the multi handle's wake-up.
  std::mutex mutex_;
  std::deque<Command> commands_;
  void* multi_ = nullptr;  // CURLM
  std::thread thread_;

  // Transfer-thread side.
  std::unordered_map<uint64_t, std::unique_ptr<Transfer>> transfers_;
};

}  // namespace vorel

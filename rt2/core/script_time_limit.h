#pragma once
// The bound on how long one run of script may take. A page stuck in
// `while (true) {}` otherwise holds the main thread for good: no frame, no
// event, not even the check for a termination signal. The engine's
// watchdog stops a run (one script file, one timer or event call-back) that
// takes longer than the option kScriptTimeLimitOption (seconds, default 10,
// 0 for none) with an exception the script cannot catch, and a log line
// names where it was.
//
// The engine runs the promise reactions a run queued (each step of an
// `await`, each `then` of the engine's own promises) after the run returns,
// each as an entry of its own, and its watchdog measures one entry: an
// endless chain of them, `for (;;) { await null; }`, escapes it, and
// nothing outside the engine can stop it. ScriptRunWatch measures a whole
// run, reactions included, on a thread of its own; a run still going a
// grace period past the limit is one the engine cannot stop, so the watch
// logs why and ends the process with kEndlessScriptExitStatus rather than
// leave it frozen at full load for good.
//
// Main thread (the context's thread); the watchdog's own timer thread only
// asks the callback, which runs on the script's thread.

#include <JavaScriptCore/JavaScript.h>

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace vorel {

constexpr double kDefaultScriptTimeLimitSeconds = 10;
// How long past the limit the watch waits: the engine stops a run that is
// one entry itself, a little after the limit on a busy machine.
constexpr int64_t kScriptRunWatchGraceSeconds = 3;
constexpr int kEndlessScriptExitStatus = 3;

// Puts the context's group under the bound the option gives; the seconds,
// 0 when there is none.
int64_t limitScriptTime(JSGlobalContextRef context);

class ScriptRunWatch {
 public:
  // On the script's thread, whose processor time it measures.
  explicit ScriptRunWatch(int64_t limitSeconds);
  ~ScriptRunWatch();
  ScriptRunWatch(const ScriptRunWatch&) = delete;
  ScriptRunWatch& operator=(const ScriptRunWatch&) = delete;

  // The script's thread: around every call into script; the outermost pair
  // is one run.
  void enter();
  void leave();

 private:
  void watch();
  int64_t threadNanoseconds() const;

  const int64_t boundNanoseconds_;
  clockid_t scriptThreadClock_{};
  int depth_ = 0;  // the script's thread only
  std::atomic<uint64_t> runSerial_{0};
  std::atomic<bool> inRun_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

// One call into script, counted by the engine's watch (none: nothing).
class ScriptRun {
 public:
  explicit ScriptRun(ScriptRunWatch* watch) : watch_(watch) {
    if (watch_) watch_->enter();
  }
  ~ScriptRun() {
    if (watch_) watch_->leave();
  }
  ScriptRun(const ScriptRun&) = delete;
  ScriptRun& operator=(const ScriptRun&) = delete;

 private:
  ScriptRunWatch* watch_;
};

}  // namespace vorel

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
// `await`, each `then`) when its lock is last released, each as an entry
// of its own, and its watchdog measures one entry: an endless chain of
// them, `for (;;) { await null; }`, escapes it. So the outermost run holds
// the engine's lock until it is done, and then runs the reactions it
// queued inside one entry of their own, which the watchdog measures whole
// and stops like any other run past the limit; the game goes on.
//
// Inside an entry the watchdog also waits for a native call the script
// made (a synchronous request, a large upload) to return, however long it
// takes, and stops the script there: native work is bounded, so the game
// goes on. What no entry holds is only the release of the engine's lock at
// the end of a run, where the engine runs whatever reactions are still
// queued, each as an entry of its own: ScriptRunWatch measures that
// release on a thread of its own. Should the engine ever lack the call
// that runs reactions inside an entry, every reaction runs there, and one
// chain still going a grace period past the limit is one nothing can
// stop: the watch logs why and ends the process with
// kEndlessScriptExitStatus rather than leave it frozen at full load.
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

class RuntimeOptions;

constexpr double kDefaultScriptTimeLimitSeconds = 10;
// How long past the limit the watch waits: the engine stops a run that is
// one entry itself, a little after the limit on a busy machine.
constexpr int64_t kScriptRunWatchGraceSeconds = 3;
constexpr int kEndlessScriptExitStatus = 3;

// Puts the context's group under the bound the options give; the seconds,
// 0 when there is none.
int64_t limitScriptTime(JSGlobalContextRef context, const RuntimeOptions& options);

// Called from script: runs every queued promise reaction now, inside the
// caller's entry (a microtask checkpoint between the listeners of an
// event the runtime fires); false when the engine cannot.
bool runQueuedReactionsNow(JSContextRef ctx);

class ScriptRunWatch {
 public:
  // On the script's thread, whose processor time it measures.
  ScriptRunWatch(JSGlobalContextRef context, int64_t limitSeconds);
  ~ScriptRunWatch();
  ScriptRunWatch(const ScriptRunWatch&) = delete;
  ScriptRunWatch& operator=(const ScriptRunWatch&) = delete;

  // The script's thread: around every call into script; the outermost pair
  // is one run, and leave() runs the reactions it queued, then releases the
  // engine's lock under the watch.
  void enter();
  void leave();

 private:
  void runQueuedReactions();
  void watch();
  int64_t threadNanoseconds() const;

  JSGlobalContextRef context_;
  // Runs the queued reactions inside an entry; null when the engine cannot.
  JSObjectRef reactionRunner_ = nullptr;
  const int64_t boundNanoseconds_;
  clockid_t scriptThreadClock_{};
  int depth_ = 0;  // the script's thread only
  // Counts the releases; set while one runs (the only time the watch
  // measures).
  std::atomic<uint64_t> releaseSerial_{0};
  std::atomic<bool> releasing_{false};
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

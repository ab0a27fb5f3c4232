#include "runtime/core/script_time_limit.h"

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/foundation/log.h"
#include "runtime/core/script_value.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"

// Exported by the engine's library; their header is not installed.
extern "C" {
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void* context);
JS_EXPORT void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                   JSShouldTerminateCallback callback, void* context);
JS_EXPORT JSStringRef JSContextCreateBacktrace(JSContextRef ctx, unsigned maxStackSize);
JS_EXPORT void JSLock(JSContextRef ctx);
JS_EXPORT void JSUnlock(JSContextRef ctx);
}

namespace vorel {

namespace {

bool stopRunawayScript(JSContextRef ctx, void* context) {
  auto seconds = static_cast<long long>(reinterpret_cast<intptr_t>(context));
  std::string where = "unknown script";
  if (JSStringRef trace = JSContextCreateBacktrace(ctx, 4)) {
    std::string text = jsStringToUtf8(trace);
    JSStringRelease(trace);
    if (!text.empty()) where = text;
  }
  while (!where.empty() && where.back() == '\n') where.pop_back();
  logMessage(LOG_ERROR, "script stopped: it ran longer than %lld s (option %s) in %s", seconds, kScriptTimeLimitOption,
             where.c_str());
  return true;
}

// The engine's own call that runs every queued reaction now (a member of its
// virtual machine, which a context group is). Looked up rather than linked:
// without it the watch's exit is the bound.
using RunQueuedReactionsCall = void (*)(void* machine);

RunQueuedReactionsCall engineReactionCall() {
  static const auto call =
      reinterpret_cast<RunQueuedReactionsCall>(dlsym(RTLD_DEFAULT, "_ZN3JSC2VM15drainMicrotasksEv"));
  return call;
}

// Called from script, so inside an entry the watchdog measures. The engine
// lets go of its lock around a native call; the reactions run under it.
JSValueRef runReactionsInEntry(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef*, JSValueRef*) {
  JSLock(ctx);
  engineReactionCall()(const_cast<OpaqueJSContextGroup*>(JSContextGetGroup(ctx)));
  JSUnlock(ctx);
  return JSValueMakeUndefined(ctx);
}

}  // namespace

bool runQueuedReactionsNow(JSContextRef ctx) {
  if (!engineReactionCall()) return false;
  runReactionsInEntry(ctx, nullptr, nullptr, 0, nullptr, nullptr);
  return true;
}

namespace {

constexpr auto kWatchTick = std::chrono::milliseconds(200);
constexpr int64_t kNanosecondsPerSecond = 1000000000;

}  // namespace

int64_t limitScriptTime(JSGlobalContextRef context, const RuntimeOptions& options) {
  int64_t seconds = options.getCount(kScriptTimeLimitOption, static_cast<int64_t>(kDefaultScriptTimeLimitSeconds));
  if (seconds <= 0) return 0;
  // The seconds travel as the callback's context (no state to keep alive).
  JSContextGroupSetExecutionTimeLimit(JSContextGetGroup(context), static_cast<double>(seconds), stopRunawayScript,
                                      reinterpret_cast<void*>(static_cast<intptr_t>(seconds)));
  return seconds;
}

ScriptRunWatch::ScriptRunWatch(JSGlobalContextRef context, int64_t limitSeconds)
    : context_(context), boundNanoseconds_((limitSeconds + kScriptRunWatchGraceSeconds) * kNanosecondsPerSecond) {
  if (engineReactionCall()) {
    reactionRunner_ = JSObjectMakeFunctionWithCallback(context_, nullptr, runReactionsInEntry);
    JSValueProtect(context_, reactionRunner_);
  } else {
    logMessage(LOG_WARNING, "the script engine cannot run promise reactions under the script time limit");
  }
  if (pthread_getcpuclockid(pthread_self(), &scriptThreadClock_) != 0) scriptThreadClock_ = CLOCK_MONOTONIC;
  thread_ = std::thread([this] { watch(); });
}

ScriptRunWatch::~ScriptRunWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  if (reactionRunner_) JSValueUnprotect(context_, reactionRunner_);
}

void ScriptRunWatch::enter() {
  if (depth_++ > 0) return;
  // Held until leave(): the reactions this run queues wait for it.
  JSLock(context_);
}

void ScriptRunWatch::leave() {
  if (depth_ == 1) {
    // Still one deep: calls into script from the reactions are inner ones.
    if (reactionRunner_) runQueuedReactions();
    // The release runs what is still queued, outside any entry: only the
    // watch can end that.
    releaseSerial_.fetch_add(1, std::memory_order_relaxed);
    releasing_.store(true, std::memory_order_release);
    JSUnlock(context_);
    releasing_.store(false, std::memory_order_release);
  }
  --depth_;
}

void ScriptRunWatch::runQueuedReactions() {
  // The engine reports a reaction's own exception itself; what comes out is
  // the watchdog's stop, which its callback logged. A stop ends every
  // reaction still queued with it: two endless chains end together.
  JSValueRef stopped = nullptr;
  JSObjectCallAsFunction(context_, reactionRunner_, nullptr, 0, nullptr, &stopped);
}

int64_t ScriptRunWatch::threadNanoseconds() const {
  timespec now{};
  if (clock_gettime(scriptThreadClock_, &now) != 0) return 0;
  return static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

void ScriptRunWatch::watch() {
  uint64_t watchedRelease = 0;
  int64_t releaseStart = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, kWatchTick, [this] { return stopping_; })) {
    if (!releasing_.load(std::memory_order_acquire)) {
      watchedRelease = 0;
      continue;
    }
    const uint64_t release = releaseSerial_.load(std::memory_order_relaxed);
    if (release != watchedRelease) {
      // A release seen for the first time: measured from here, at most a
      // tick late, so it is never ended early.
      watchedRelease = release;
      releaseStart = threadNanoseconds();
      continue;
    }
    if (threadNanoseconds() - releaseStart < boundNanoseconds_) continue;
    const long long limit = boundNanoseconds_ / kNanosecondsPerSecond - kScriptRunWatchGraceSeconds;
    logMessage(LOG_ERROR,
               "script stopped: a run of script with the promise reactions (await, then) it queued went on "
               "for longer than %lld s (option %s) where the engine cannot stop it: the game ends",
               limit, kScriptTimeLimitOption);
    _exit(kEndlessScriptExitStatus);
  }
}

}  // namespace vorel

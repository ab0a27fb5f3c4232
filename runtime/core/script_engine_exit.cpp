// The JavaScript engine's allocator runs a scavenger thread that returns
// memory to the system and ends itself after a quiet while - at any
// moment, also while the process exits. A thread half torn down while the
// exit handlers and the leak check read every thread's memory makes the
// exit fail now and then. At exit the scavenger is told to stop and the
// process waits until its thread is gone.
//
// The allocator's controls are looked up by name: a build of the engine
// without them leaves the exit as it is.

#include "runtime/core/script_engine_exit.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vorel {

namespace {

using ActivityCallback = void (*)();

std::atomic<pid_t> gScavengerThread{0};

void scavengerStarted() { gScavengerThread = static_cast<pid_t>(syscall(SYS_gettid)); }

bool threadAlive(pid_t tid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/self/task/%d", static_cast<int>(tid));
  struct stat st{};
  return stat(path, &st) == 0;
}

// The suspend call waits until the scavenger looks at its flags again,
// which a scavenger in deep sleep does only when its sleep times out (ten
// seconds in this engine): every exit waited that long. So its sleeps are
// made short first, and a sleeping scavenger is woken; whatever it does
// next, it sees the suspension within a millisecond.
void shortenScavengerSleep() {
  for (const char* name : {"pas_scavenger_deep_sleep_timeout_in_milliseconds", "pas_scavenger_period_in_milliseconds"}) {
    if (auto* milliseconds = static_cast<double*>(dlsym(RTLD_DEFAULT, name))) *milliseconds = 1;
  }
  // Its states: 0 no thread, 1 polling, 2 deep sleep. Waking a scavenger
  // that has no thread would start one.
  auto* state = static_cast<int*>(dlsym(RTLD_DEFAULT, "pas_scavenger_current_state"));
  auto eligible = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "pas_scavenger_did_create_eligible"));
  auto notify = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "pas_scavenger_notify_eligibility_if_needed"));
  if (state && *state == 2 && eligible && notify) {
    eligible();
    notify();
  }
}

void stopScavengerAtExit() {
  auto suspend = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "pas_scavenger_suspend"));
  if (!suspend) return;
  shortenScavengerSleep();
  // Returns once the scavenger left its loop; it starts no new thread
  // afterwards.
  suspend();
  pid_t tid = gScavengerThread.load();
  if (tid == 0) return;
  // Its last steps (the thread library's own clean-up) are short; the
  // deadline only guards against a thread that never ends.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (threadAlive(tid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

void prepareScriptEngineExit() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto* started = static_cast<ActivityCallback*>(dlsym(RTLD_DEFAULT, "pas_scavenger_did_start_callback"));
    if (!started || !dlsym(RTLD_DEFAULT, "pas_scavenger_suspend")) return;
    *started = scavengerStarted;
    std::atexit(stopScavengerAtExit);
  });
}

}  // namespace vorel

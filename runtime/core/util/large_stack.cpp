// The large stack is a second execution context of the same thread
// (makecontext/swapcontext); the sanitizers are told of each switch so
// that they check the right stack.

#include "runtime/core/util/large_stack.h"

#include <exception>
#include <utility>

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define VOREL_FIBER_SWITCHES 1
#endif
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define VOREL_TSAN_FIBERS 1
#endif

namespace vorel {
namespace {

struct LargeStack {
  char* base = nullptr;  // the guard page's start
  bool failed = false;
  bool running = false;
  ucontext_t caller;
  ucontext_t callee;
  const std::function<void()>* call = nullptr;
  std::exception_ptr thrown;  // unwinding cannot cross the switch
#ifdef VOREL_FIBER_SWITCHES
  const void* callerBottom = nullptr;
  size_t callerSize = 0;
#endif
#ifdef VOREL_TSAN_FIBERS
  void* tsanFiber = nullptr;
  void* tsanCaller = nullptr;
#endif

  ~LargeStack() {
    if (base) munmap(base, kLargeStackBytes);
#ifdef VOREL_TSAN_FIBERS
    if (tsanFiber) __tsan_destroy_fiber(tsanFiber);
#endif
  }
};

thread_local LargeStack tStack;

void runOnStack() {
  LargeStack& s = tStack;
#ifdef VOREL_FIBER_SWITCHES
  __sanitizer_finish_switch_fiber(nullptr, &s.callerBottom, &s.callerSize);
#endif
  try {
    (*s.call)();
  } catch (...) {
    s.thrown = std::current_exception();
  }
#ifdef VOREL_FIBER_SWITCHES
  // Leaving for good: no fake stack to keep.
  __sanitizer_start_switch_fiber(nullptr, s.callerBottom, s.callerSize);
#endif
#ifdef VOREL_TSAN_FIBERS
  __tsan_switch_to_fiber(s.tsanCaller, 0);
#endif
  // Back to the caller without returning: a return would leave this
  // function on the caller's side of the sanitizers' books.
  setcontext(&s.caller);
}

bool reserve(LargeStack& s) {
  if (s.base) return true;
  if (s.failed) return false;
  void* memory = mmap(nullptr, kLargeStackBytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) {
    s.failed = true;
    return false;
  }
  s.base = static_cast<char*>(memory);
  // The lowest page stops an overflow of this stack at once.
  mprotect(s.base, size_t(sysconf(_SC_PAGESIZE)), PROT_NONE);
  return true;
}

}  // namespace

void callOnLargeStack(const std::function<void()>& call) {
  LargeStack& s = tStack;
  if (s.running || !reserve(s)) {
    call();
    return;
  }
  size_t guard = size_t(sysconf(_SC_PAGESIZE));
  getcontext(&s.callee);
  s.callee.uc_stack.ss_sp = s.base + guard;
  s.callee.uc_stack.ss_size = kLargeStackBytes - guard;
  s.callee.uc_link = &s.caller;
  makecontext(&s.callee, runOnStack, 0);
  s.call = &call;
  s.running = true;
#ifdef VOREL_FIBER_SWITCHES
  void* fakeStack = nullptr;
  __sanitizer_start_switch_fiber(&fakeStack, s.base + guard, kLargeStackBytes - guard);
#endif
#ifdef VOREL_TSAN_FIBERS
  if (!s.tsanFiber) s.tsanFiber = __tsan_create_fiber(0);
  s.tsanCaller = __tsan_get_current_fiber();
  __tsan_switch_to_fiber(s.tsanFiber, 0);
#endif
  swapcontext(&s.caller, &s.callee);
#ifdef VOREL_FIBER_SWITCHES
  __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
  s.running = false;
  s.call = nullptr;
  if (s.thrown) std::rethrow_exception(std::exchange(s.thrown, nullptr));
}

}  // namespace vorel

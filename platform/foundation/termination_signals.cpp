#include "platform/foundation/termination_signals.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace vorel {

namespace {

volatile sig_atomic_t gSignal = 0;
unsigned gGraceSeconds = kTerminationGraceSeconds;
unsigned gCloseDownSeconds = kCloseDownSeconds;
// Counts the process's CPU time; made at install, armed by the signal.
timer_t gWorkTimer{};
bool gHaveWorkTimer = false;

void onGraceOver(int) { _exit(128 + (gSignal ? gSignal : SIGALRM)); }

void armWorkTimer(unsigned seconds) {
  itimerspec value{};
  value.it_value.tv_sec = seconds;
  timer_settime(gWorkTimer, 0, &value, nullptr);  // async-signal-safe
}

void onTermination(int signal) {
  if (gSignal) _exit(128 + signal);  // the second one: no more waiting
  gSignal = signal;
  if (gHaveWorkTimer) {
    // The grace is the program's own work, not the clock's: on a loaded
    // machine a frame waits its turn for the processor for seconds, and
    // waiting spends none of it. On the clock, a request unseen ends the
    // program at the close-down bound or kUnseenRequestSeconds, the sooner.
    armWorkTimer(gGraceSeconds);
    alarm(gCloseDownSeconds < kUnseenRequestSeconds ? gCloseDownSeconds : kUnseenRequestSeconds);
  } else {
    alarm(gGraceSeconds);
  }
}

}  // namespace

void installTerminationSignals(unsigned graceSeconds, unsigned closeDownSeconds) {
  gGraceSeconds = graceSeconds > 0 ? graceSeconds : 1;
  gCloseDownSeconds = closeDownSeconds > 0 ? closeDownSeconds : 1;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = onGraceOver;
  sigaction(SIGALRM, &action, nullptr);
  sigaction(SIGVTALRM, &action, nullptr);
  if (!gHaveWorkTimer) {
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGVTALRM;
    gHaveWorkTimer = timer_create(CLOCK_PROCESS_CPUTIME_ID, &event, &gWorkTimer) == 0;
  }
  action.sa_handler = onTermination;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool terminationRequested() { return gSignal != 0; }

void closingDown() {
  if (!gSignal) return;
  // Had the grace run out first, the process would already be gone; from
  // here the close-down bound alone counts, on the clock (alarm() replaces
  // the pending one).
  if (gHaveWorkTimer) armWorkTimer(0);
  alarm(gCloseDownSeconds);
}

}  // namespace vorel

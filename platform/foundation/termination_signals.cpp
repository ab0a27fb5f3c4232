#include "platform/foundation/termination_signals.h"

#include <signal.h>
#include <unistd.h>

namespace vorel {

namespace {

volatile sig_atomic_t gSignal = 0;
unsigned gGraceSeconds = kTerminationGraceSeconds;
unsigned gCloseDownSeconds = kCloseDownSeconds;

void onGraceOver(int) { _exit(128 + (gSignal ? gSignal : SIGALRM)); }

void onTermination(int signal) {
  if (gSignal) _exit(128 + signal);  // the second one: no more waiting
  gSignal = signal;
  alarm(gGraceSeconds);
}

}  // namespace

void installTerminationSignals(unsigned graceSeconds, unsigned closeDownSeconds) {
  gGraceSeconds = graceSeconds > 0 ? graceSeconds : 1;
  gCloseDownSeconds = closeDownSeconds > 0 ? closeDownSeconds : 1;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = onGraceOver;
  sigaction(SIGALRM, &action, nullptr);
  action.sa_handler = onTermination;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool terminationRequested() { return gSignal != 0; }

void closingDown() {
  // alarm() replaces the pending one; had the grace period run out first,
  // the process would already be gone.
  if (gSignal) alarm(gCloseDownSeconds);
}

}  // namespace vorel

#pragma once
// SIGINT and SIGTERM end the program, also when it is busy.
//
// The first signal asks the main loop to stop (terminationRequested()
// turns true) and gives it a grace period to see the request, counted in
// the process's CPU time (a busy machine that makes the program wait for
// the processor does not use it up); when the program has not ended by
// then (a script that never returns), when the clock has run
// kUnseenRequestSeconds (or the close-down bound, if shorter) without the
// request seen, or a second signal comes, the process
// ends at once with the status a shell gives a program ended by that
// signal (128 + its number). Once the main loop has
// seen the request it says so (closingDown()): closing down in order (the
// game's teardown, the exit checks) may take longer than the grace period
// on a busy machine, so it gets a bound of its own, after which the
// process ends all the same instead of hanging.
// Main thread installs; the handlers are async-signal-safe.

namespace vorel {

constexpr unsigned kTerminationGraceSeconds = 3;
constexpr unsigned kCloseDownSeconds = 60;
constexpr unsigned kUnseenRequestSeconds = 20;

void installTerminationSignals(unsigned graceSeconds = kTerminationGraceSeconds,
                               unsigned closeDownSeconds = kCloseDownSeconds);
// True once SIGINT or SIGTERM arrived.
bool terminationRequested();
// The main loop has left for a requested termination and closes down: the
// grace period gives way to the close-down bound. Does nothing when no
// termination was requested.
void closingDown();

}  // namespace vorel

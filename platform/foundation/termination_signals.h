#pragma once
// SIGINT and SIGTERM end the program, also when it is busy.
//
// The first signal asks the main loop to stop (terminationRequested()
// turns true) and gives it a grace period to close down; when the program
// has not ended by then (a script that never returns, a close-down that
// hangs), or a second signal comes, the process ends at once with the
// status a shell gives a program ended by that signal (128 + its number).
// Main thread installs; the handlers are async-signal-safe.

namespace vorel {

constexpr unsigned kTerminationGraceSeconds = 3;

void installTerminationSignals(unsigned graceSeconds = kTerminationGraceSeconds);
// True once SIGINT or SIGTERM arrived.
bool terminationRequested();

}  // namespace vorel

#pragma once
// The application's idle timer: whether the system may dim the screen and
// let it sleep while no input arrives. Scripts turn it off to keep the
// screen on during play (vorel_native.setKeepScreenOn).
//
// The window layer installs the back end that does it on its display;
// until one is installed, and without a window, only the choice is kept,
// and it is applied when a back end arrives. Any thread.

#include <functional>

namespace vorel::device {

// true: the screen stays on.
void setIdleTimerDisabled(bool disabled);
bool idleTimerDisabled();
// Whether a script or the host has made a choice in this process.
bool idleTimerChosen();

// The back end receives each choice (and, when installed, the choice made
// before); an empty function removes it.
void setIdleTimerBackend(std::function<void(bool disabled)> apply);

// Forgets the choice and the back end (tests).
void resetIdleTimer();

}  // namespace vorel::device

#pragma once
// Connects the runtime to the screen layer (platform/ui/screen_host.h) for
// the time a player lives: the shell's HUD panel, toasts and alerts go to
// the game overlay presenter, which draws over the game and shows alerts
// through the screens (real dialogs in a window run, recorded ones
// headless). Main thread only.

namespace vorel {

void connectScreenLayer();
// Back to the logging presenter.
void disconnectScreenLayer();

}  // namespace vorel

#pragma once
// Connects the runtime to the screen layer (platform/ui/screen_host.h) for
// the time a player lives: the shell's HUD panel, toasts and alerts go to
// the game overlay presenter, which draws over the game and shows alerts
// through the screens, and the script's alerts (alert(), the runtime's
// alert queue) show there too, one at a time, each with its Cancel button:
// real dialogs in a window run, recorded ones headless. Main thread only.

namespace vorel {

// The owner of the script's alerts among the screens' alerts.
inline constexpr const char* kScriptAlertOwner = "script";

void connectScreenLayer();
// Back to the logging presenter; the script's alerts only logged again.
void disconnectScreenLayer();

}  // namespace vorel

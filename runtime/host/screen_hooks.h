#pragma once
// Connects the runtime to the screen layer (platform/ui/screen_host.h) for
// the time a player lives: the overlays over the game lay their text out
// in the system font they are drawn in, and so do the screens while their
// presenter draws no text of its own (recorded headless); the script's
// alerts (alert(), the runtime's alert queue) show on the screens, one at
// a time, each with its Cancel button: real dialogs in a window run,
// recorded ones headless. Main thread only.
//
// A game's own marks and dialogues come through the page-to-host bridge
// (host_bridge.h), under names the runtime registers here:
//   "@wx.showToast" {"title", "duration" (ms), "icon" ("success", "error",
//                   "loading" or "none")}   a toast over the game
//   "@wx.hideToast"                              the toasts go
//   "@wx.showLoading" {"title"}                  a loading mark that stays
//   "@wx.hideLoading"                            until this
//   "@wx.showModal" {"id", "title", "content", "showCancel", "cancelText",
//                    "confirmText"}              a dialogue with its buttons
// A dialogue's answer comes back as the runtime event "ModalAnswer"
// {"id", "confirm"}: what the player pressed in a window; headless, where
// nobody can press, it is recorded and answered cancel at once. The game
// is dimmed while it shows.

#include <functional>
#include <memory>
#include <string>

namespace vorel {

class ExternalInterface;
struct FontStore;
class GameOverlays;
class Screens;
class ScriptAlerts;

// Sends a runtime event ("RTGlobalEvent" {cmd, data}) to the running
// game's script.
using GameEventSink = std::function<void(const std::string& cmd, const std::string& data)>;

// The owner of the script's alerts among the screens' alerts.
inline constexpr const char* kScriptAlertOwner = "script";
// The owner of the game's dialogues (wx.showModal).
inline constexpr const char* kScriptModalOwner = "script-modal";

// The HUD panel and the game's toasts and loading marks are drawn on the
// overlays given, the alerts of the queue given and the game's dialogues
// show on the screens given (the player's; all outlive the connection); the
// game's marks and dialogues are registered on the bridge given and the
// answers go to the events sink.
// The overlays' text, and the recorded screens', is measured in the
// system font of the view fonts given (they outlive the connection).
void connectScreenLayer(GameOverlays& overlays, Screens& screens, FontStore& viewFonts, ExternalInterface& bridge,
                        const std::shared_ptr<ScriptAlerts>& alerts, GameEventSink events);
// The game's toasts, loading marks and dialogues (above); also after the
// host bridge was reset.
void connectGameDialogues(GameOverlays& overlays, Screens& screens, ExternalInterface& bridge,
                          GameEventSink events);
// The overlays and screens measure with the estimate again; the queue's
// alerts only logged again.
void disconnectScreenLayer(GameOverlays& overlays, Screens& screens, ScriptAlerts& alerts);

}  // namespace vorel

#pragma once
// The install progress overlay: a title and a progress bar drawn over the
// game's bottom edge (platform/ui/game_overlays.h) from its first change
// until it is removed; the display hook hears every change of the title and
// the bar too, removed or not. Main thread.

#include <functional>
#include <string>

namespace vorel {

class GameOverlays;

class InstallProgressOverlay {
 public:
  using DisplayHook = std::function<void(const std::string& title, double progress)>;

  // Drawn on these overlays over the game (they outlive it).
  explicit InstallProgressOverlay(GameOverlays& overlays) : overlays_(overlays) {}
  ~InstallProgressOverlay() { hide(); }
  InstallProgressOverlay(const InstallProgressOverlay&) = delete;
  InstallProgressOverlay& operator=(const InstallProgressOverlay&) = delete;

  void setDisplayHook(DisplayHook hook) { displayHook_ = std::move(hook); }
  void setTitle(const std::string& title);
  void setProgress(double progress);
  // Takes the overlay off the game for good; later changes reach only the
  // display hook.
  void remove();
  // Takes the overlay off the game when it shows it.
  void hide();

  const std::string& title() const { return title_; }
  double progress() const { return progress_; }
  bool removed() const { return removed_; }

 private:
  // Shows the title and bar over the game and tells the display hook.
  void display();

  GameOverlays& overlays_;
  DisplayHook displayHook_;
  std::string title_;
  double progress_ = 0;
  bool removed_ = false;
  bool shown_ = false;
};

}  // namespace vorel

#pragma once
// The rows of the comment boards: a review on the board, the review at the
// head of its thread, and a reply in the thread. Each shows the author's
// avatar, name, time and text, a VIP badge and a paying-player badge that
// opens the title-level page; a review and a thread head also show the like
// button with its count and the gold-coin reward ribbon.
//
// A like is sent once the user taps; the server's yes (status 1) counts it
// in the shared model and disables the button for good; anything else
// leaves the button as it was for another try. The like's reply holds the
// row weakly. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ui_node.h"
#include "platform/ui/ui_screen.h"
#include "publisher/center/community/pv_ping_model.h"

namespace vorel::publisher {

class PVPingCell : public std::enable_shared_from_this<PVPingCell> {
 public:
  enum class Kind { Review, ThreadHead, Reply };
  static constexpr const char* kTitleLevelPage = "Agreement/tx";
  static constexpr const char* kRewardColorLevel1 = "#6137E7";
  static constexpr const char* kRewardColorHigher = "#e6a04d";

  static std::shared_ptr<PVPingCell> make(Kind kind, double width);

  Kind kind() const { return kind_; }
  // The row's nodes; whoever shows the row takes them once.
  std::unique_ptr<UiNode> takeView() { return std::move(view_); }
  UiNode* view() const { return root_; }

  void setModel(std::shared_ptr<PVPingModel> model);
  const std::shared_ptr<PVPingModel>& model() const { return model_; }
  // The screen whose stack the title-level page is pushed on (the row's
  // controller's).
  UiScreen* myVC = nullptr;

  // The bundle pictures the row shows now (the like icon, the reward).
  const std::string& goodIconName() const { return goodIconName_; }
  const std::string& goldPicName() const { return goldPicName_; }

  void doGoodBtnClick();
  void goToWebVc();
  // Told after the row changed by itself (a like counted).
  std::function<void()> onChange;

 private:
  PVPingCell(Kind kind, double width);
  void showGood();

  Kind kind_;
  std::unique_ptr<UiNode> view_;
  UiNode* root_ = nullptr;
  std::weak_ptr<void> rootLife_;
  std::shared_ptr<PVPingModel> model_;
  std::string goodIconName_, goldPicName_;
};

}  // namespace vorel::publisher

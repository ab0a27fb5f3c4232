#pragma once
// The rows of the comment boards: a review on the board, the review at the
// head of its thread, and a reply in the thread. Each shows the author's
// avatar, name, time and text, a VIP badge and a paying-player badge that
// opens the title-level page; a review and a thread head also show the like
// button with its count and the gold-coin reward ribbon turned across the
// card's corner. Pictures from addresses load through the user centre's
// image cache over their placeholders; the row is told when one arrives.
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
#include "publisher/center/community/review_model.h"
#include "publisher/core/publisher_parts.h"

namespace vorel::publisher {

class ReviewRow : public std::enable_shared_from_this<ReviewRow> {
 public:
  enum class Kind { Review, ThreadHead, Reply };
  static constexpr const char* kTitleLevelPage = "Agreement/tx";
  static constexpr const char* kRewardColorLevel1 = "#6137E7";
  static constexpr const char* kRewardColorHigher = "#e6a04d";
  static constexpr double kRibbonTurn = -45;   // degrees
  static constexpr double kTextFontSize = 13;
  // A board row's card: inset from the list's sides, a gap above it.
  static constexpr double kCardInset = 16;
  static constexpr double kCardGap = 6;

  // The like goes through parts, which outlives the row.
  static std::shared_ptr<ReviewRow> make(PublisherParts& parts, Kind kind, double width);

  Kind kind() const { return kind_; }
  // The thread head's nodes, taken once by the page that shows them.
  std::unique_ptr<UiNode> takeView() { return std::move(view_); }
  // A row's nodes, shared with the list row that shows them (made shared on
  // the first call).
  std::shared_ptr<UiNode> rowView();
  UiNode* view() const { return root_; }

  void setModel(std::shared_ptr<ReviewModel> model);
  const std::shared_ptr<ReviewModel>& model() const { return model_; }
  // The screen whose stack the title-level page is pushed on (the row's
  // controller's).
  UiScreen* ownerScreen = nullptr;

  // The bundle pictures the row shows now (the like icon, the reward).
  const std::string& goodIconName() const { return goodIconName_; }
  const std::string& goldPicName() const { return goldPicName_; }

  void sendLike();
  void openTitleLevelPage();
  // Told after the row changed by itself (a like counted, a picture came).
  std::function<void()> onChange;

 private:
  ReviewRow(PublisherParts& parts, Kind kind, double width);
  PublisherParts& parts_;
  void showGood();
  // Places the text, the time and the like line under the text's height
  // and sizes the row (a thread head keeps the height its page gives it).
  void layout();
  void loadPicture(const char* node, const std::string& url, const std::string& placeholder);

  Kind kind_;
  double width_;
  std::unique_ptr<UiNode> view_;
  std::shared_ptr<UiNode> shared_;
  UiNode* root_ = nullptr;
  std::weak_ptr<void> rootLife_;
  std::shared_ptr<ReviewModel> model_;
  std::string goodIconName_, goldPicName_;
};

}  // namespace vorel::publisher

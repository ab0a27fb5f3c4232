#pragma once
// The game's review board: a picture that leads to the comment rules, the
// title "游戏点评" with a menu that sorts by time or by heat, the paged
// reviews (pull down to fetch again) and the comment bar that posts a new
// review. Tapping a review opens its thread. The board first loads by heat.
// Main thread only.

#include <string>
#include <vector>

#include "publisher/center/community/comment_list.h"
#include "publisher/core/api_paths.h"

namespace vorel::publisher {

class ReviewBoard : public CommentList {
 public:
  static constexpr const char* kListPath = apipath::kReviews;
  static constexpr const char* kRulesPage = "Agreement/yz";
  static constexpr double kOptionHeight = 30;

  static std::shared_ptr<ReviewBoard> make(PublisherParts& parts) {
    return std::shared_ptr<ReviewBoard>(new ReviewBoard(parts));
  }

  // 0: by time, 1: by heat.
  int64_t flag = 1;
  const std::vector<std::string> menuTitles{"按时间", "按热度"};

  void viewDidAppear() override;
  void openCommentRules();
  // The sort menu's choice: the list is fetched again from page 1.
  void chooseMenuOption(size_t index);
  UiDropDown* menu() const { return menu_; }
  // Pushes the thread of the review in that row.
  void openThread(size_t row);

 protected:
  using CommentList::CommentList;
  void initUI() override;
  const char* listPath() const override { return kListPath; }
  RequestParameters listParameters() override;
  RequestParameters commitParameters(const std::string& text) override;
  ReviewRow::Kind rowKind() const override { return ReviewRow::Kind::Review; }

 private:
  UiImage* pictureView_ = nullptr;
  UiNode* topView_ = nullptr;
  UiDropDown* menu_ = nullptr;
};

}  // namespace vorel::publisher

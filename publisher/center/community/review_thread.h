#pragma once
// One review's thread: the review at the head (with its like button), the
// paged replies (extended by the footer; there is no pull-down) and the
// comment bar that posts a reply to the review. Main thread only.

#include <memory>
#include <string>

#include "publisher/center/community/comment_list.h"
#include "publisher/core/api_paths.h"

namespace vorel::publisher {

class ReviewThread : public CommentList {
 public:
  static constexpr const char* kListPath = apipath::kReviewComments;

  static std::shared_ptr<ReviewThread> make(PublisherParts& parts) {
    return std::shared_ptr<ReviewThread>(new ReviewThread(parts));
  }

  // The review whose thread this is: the board's own object.
  std::shared_ptr<ReviewModel> headModel;
  ReviewRow* headView() const { return head_.get(); }

  // Pushes the thread on the screen's stack (back pops it).
  void pushOnto(UiScreen& screen);
  void viewDidAppear() override;

 protected:
  using CommentList::CommentList;
  void initUI() override;
  const char* listPath() const override { return kListPath; }
  RequestParameters listParameters() override;
  RequestParameters commitParameters(const std::string& text) override;
  ReviewRow::Kind rowKind() const override { return ReviewRow::Kind::Reply; }

 private:
  std::shared_ptr<ReviewRow> head_;
};

}  // namespace vorel::publisher

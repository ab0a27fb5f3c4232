#pragma once
// What the review board and a reply thread share: a paged list of
// comments (status "a" 1 in the reply, rows in "c"."lists"), one row
// object per comment kept for as long as the list holds it, and the
// comment bar at the bottom whose send posts the bar's text.
//
// A list reply that the server refuses shows its message, keeps the rows
// and ends the spinning control; a post shows the server's message and,
// when the server took it, fetches the list again from page 1 so that the
// new comment shows. A post that never reached the server puts its text
// back in the empty bar. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ui_screen.h"
#include "publisher/center/community/comment_bar.h"
#include "publisher/center/community/review_row.h"
#include "publisher/center/community/review_model.h"
#include "publisher/center/paged_list_screen.h"
#include "publisher/core/api_paths.h"

namespace vorel::publisher {

class CommentList : public PagedListScreen {
 public:
  static constexpr const char* kCommitPath = apipath::kPostComment;

  // Builds the page for a view of that size shown in the screen (toasts
  // go over it, pages are pushed on it) and starts the first load.
  std::unique_ptr<UiNode> loadView(UiScreen* screen, UiSize size);
  UiScreen* screen() const { return screen_; }
  UiNode* rootView() const { return root_; }

  CommentBar& inputView() { return *inputView_; }
  // The rows' comments and their row objects, in list order.
  const std::vector<std::shared_ptr<ReviewModel>>& models() const { return models_; }
  ReviewRow* cellAt(size_t row) const { return row < cells_.size() ? cells_[row].get() : nullptr; }

  // Lays the page out (each time it comes into view).
  virtual void viewDidAppear() = 0;

  void inputViewDidClickSendButton();
  void postComment(const std::string& text);

 protected:
  explicit CommentList(PublisherParts& parts);
  virtual void initUI() = 0;
  virtual const char* listPath() const = 0;
  // The list request's keys besides "pagecode".
  virtual RequestParameters listParameters() = 0;
  virtual RequestParameters commitParameters(const std::string& text) = 0;
  virtual ReviewRow::Kind rowKind() const = 0;
  // The keys every comment call carries.
  RequestParameters accountParameters();
  void redraw();

  void sendPageRequest(int32_t pagecode, PageDone done) override;
  std::optional<PageReply> acceptReply(const ReplyDocument& reply) override;
  UiListRow rowFor(const ReplyValue& row) override;

  std::unique_ptr<CommentBar> inputView_;
  UiNode* root_ = nullptr;
  UiScreen* screen_ = nullptr;

 private:
  std::vector<std::shared_ptr<ReviewModel>> models_;
  std::vector<std::shared_ptr<ReviewRow>> cells_;
};

}  // namespace vorel::publisher

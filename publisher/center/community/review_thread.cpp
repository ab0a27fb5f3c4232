/*
 * Builds a page from one review and its replies. initUI makes the head row and asks for the first
 * replies, viewDidAppear splits the height between head, table and input bar, and both requests
 * carry the id of headModel. Set headModel before the view loads; otherwise an empty model stands
 * in for it.
 */
#include "publisher/center/community/review_thread.h"

namespace vorel::publisher {

void ReviewThread::pushOnto(UiScreen& screen) {
  auto self = std::static_pointer_cast<ReviewThread>(shared_from_this());
  UiPage& page = screen.push("评论", loadView(&screen, screen.pageSize()));
  page.showsBackButton = true;
  // The page keeps its thread for as long as it is on the stack.
  page.onBack = [self] { return false; };
  screen.update();
}

void ReviewThread::initUI() {
  navigationTitleLabel()->text = "评论";
  if (!headModel) headModel = std::make_shared<ReviewModel>();
  head_ = ReviewRow::make(parts_, ReviewRow::Kind::ThreadHead, root_->frame.width);
  head_->setModel(headModel);
  head_->ownerScreen = screen_;
  head_->view()->frame.height = headModel->headHeight(parts_.screens, root_->frame.width);
  std::weak_ptr<PagedListScreen> weak = weak_from_this();
  // head_ belongs to this thread, so a strong capture here would be a cycle that keeps both alive.
  head_->onChange = [weak] {
    if (auto self = std::static_pointer_cast<ReviewThread>(weak.lock())) self->redraw();
  };
  root_->add(head_->takeView());
  tableViewDidTriggerHeaderRefresh();
  inputView_->attachTo(*root_);
}

void ReviewThread::viewDidAppear() {
  const UiRect bounds = root_->frame;
  double h = inputView_->heightThatFits();
  inputView_->setFrame({0, bounds.height - h, bounds.width, h});
  // The review heads the list; the replies scroll below it.
  UiNode* head = head_->view();
  head->frame = {0, 0, bounds.width, headModel->headHeight(parts_.screens, bounds.width)};
  double top = head->frame.bottom();
  // Needs the head and input frames set above: with 600 of height, a 120 head and a 50 bar, the
  // table gets y 120 and height 430.
  tableView()->frame = {0, top, bounds.width, inputView_->frame().y - top};
}

RequestParameters ReviewThread::listParameters() {
  RequestParameters parameters = accountParameters();
  parameters["comments_id"] = headModel ? headModel->id : int64_t{0};
  return parameters;
}

RequestParameters ReviewThread::commitParameters(const std::string& text) {
  RequestParameters parameters = accountParameters();
  parameters["content"] = text;
  parameters["pid"] = headModel ? headModel->id : int64_t{0};
  return parameters;
}

}  // namespace vorel::publisher

/*
 * Supplies the review board's own parts to the shared comment list: the rules picture, the sort
 * drop-down, the request fields and the layout. initUI builds the nodes and ends by asking for the
 * first page; viewDidAppear then places everything around the input bar. The drop-down's choice is
 * kept in flag and sent as "px", so a new choice is followed by a header refresh. Pages opened
 * from here receive the same parts_ as the board.
 */
#include "publisher/center/community/review_board.h"

#include "publisher/center/community/review_thread.h"
#include "publisher/ui/web_page_screen.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/sdk_bundle.h"

namespace vorel::publisher {

namespace {

const UiColor kMenuGrey = UiColor::rgb(85, 85, 85);

}  // namespace

void ReviewBoard::initUI() {
  std::weak_ptr<PagedListScreen> weak = weak_from_this();
  // The nodes' handlers must not own the board, so each locks a weak pointer and does nothing when
  // the board is gone.
  auto self = [weak] { return std::static_pointer_cast<ReviewBoard>(weak.lock()); };

  auto pic = std::make_unique<UiImage>("picView");
  pic->path = sdkbundle::imageFile(parts_.folders.bundle(), "pv_tab_ping_topPic.png");
  // The path names a bundle file directly, with no download to wait for, so the image is marked
  // loaded at once.
  pic->state = UiImage::State::Loaded;
  pic->aspectFit = true;
  pic->onActivate = [self](UiNode&) {
    if (auto board = self()) board->openCommentRules();
  };
  pictureView_ = root_->add(std::move(pic));

  // Matches the caption menuTitles[1] and has to precede the first refresh, whose parameters read
  // it.
  flag = 1;
  topView_ = root_->add(makeView("topView", {}));
  UiNode* title = topView_->add(makeLabel("titleL", {16, 0, 100, 30}, "游戏点评", 15));
  title->bold = true;
  auto menu = std::make_unique<UiDropDown>("menu");
  // The order of the options matters: the index chosen is sent to the server unchanged, 0 for the
  // first and 1 for the second.
  menu->options = menuTitles;
  menu->text = menuTitles[1];
  menu->background = UiColor::clear();
  menu->textColor = menu->optionTextColor = kMenuGrey;
  menu->fontSize = 12;
  menu->bold = true;
  menu->optionHeight = kOptionHeight;
  menu->optionBackground = UiColor::rgb(240, 240, 240);
  menu->separatorColor = UiColor::white();
  menu->arrowPath = sdkbundle::imageFile(parts_.folders.bundle(), "pv_tab_autoArrow.png");
  menu->onChoose = [self](UiDropDown&, size_t option) {
    if (auto board = self()) board->chooseMenuOption(option);
  };
  menu_ = topView_->add(std::move(menu));

  tableView()->onSelectRow = [self](UiList&, size_t row) {
    if (auto board = self()) board->openThread(row);
  };
  setShowRefreshHeader(true);
  tableViewDidTriggerHeaderRefresh();
  inputView_->attachTo(*root_);
}

void ReviewBoard::viewDidAppear() {
  const UiRect bounds = root_->frame;
  // The bar's height comes from its content, so it is asked for first and the bar is set against
  // the bottom edge.
  double h = inputView_->heightThatFits();
  inputView_->setFrame({0, bounds.height - h, bounds.width, h});
  pictureView_->frame = {0, 0, bounds.width, 44};
  topView_->frame = {0, pictureView_->frame.bottom() + 10, bounds.width, 30};
  menu_->frame = {bounds.width - 80 - 16, 0, 80, 30};
  UiRect input = inputView_->frame();
  // Starts at 44 + 10 + 30 = 84 and stops at the input bar: a page 700 high with a bar of 60
  // leaves 640 - 84 = 556.
  tableView()->frame = {0, topView_->frame.bottom(), bounds.width, input.y - topView_->frame.bottom()};
}

RequestParameters ReviewBoard::listParameters() {
  RequestParameters parameters = accountParameters();
  parameters["px"] = flag;
  return parameters;
}

RequestParameters ReviewBoard::commitParameters(const std::string& text) {
  // Carries no comment id, as the text starts a review of its own rather than answering one.
  RequestParameters parameters = accountParameters();
  parameters["content"] = text;
  return parameters;
}

void ReviewBoard::openCommentRules() {
  if (!screen_) return;
  auto page = std::make_shared<WebPageScreen>(parts_);
  page->name = "评论规则";
  page->url = apiBaseUrl(parts_.settings) + kRulesPage;
  page->pushOnto(*screen_);
}

void ReviewBoard::chooseMenuOption(size_t index) {
  // A choice out of range is ignored. Choosing the current order again still fetches the list
  // anew.
  if (index >= menuTitles.size()) return;
  flag = static_cast<int64_t>(index);
  tableViewDidTriggerHeaderRefresh();
  redraw();
}

void ReviewBoard::openThread(size_t row) {
  // A tap can name a row that has no model behind it, and nothing opens then.
  if (!screen_ || row >= models().size()) return;
  auto thread = ReviewThread::make(parts_);
  thread->headModel = models()[row];
  thread->pushOnto(*screen_);
}

}  // namespace vorel::publisher

/*
 * Fills in the comment list for the review board: a picture leading to the rules page, a title bar
 * with a sort menu, the reviews and the input bar. initUI creates the nodes and starts the first
 * load, and viewDidAppear places them. The chosen sort order lives in flag, which listParameters
 * sends as "px" with each page, so changing it goes along with a header refresh. Tapping a row
 * opens its thread on the same model object.
 */
#include "publisher/center/community/pv_ping_vc.h"

#include "publisher/center/community/pv_ping_two_vc.h"
#include "publisher/ui/pv_su_web_vc.h"
#include "publisher/core/pv_api_paths.h"

namespace vorel::publisher {

namespace {

const UiColor kMenuGrey = UiColor::rgb(85, 85, 85);

}  // namespace

void PVPingVC::initUI() {
  std::weak_ptr<PVRefreshViewController> weak = weak_from_this();
  // Each handler copies this lambda and so holds the board weakly; it yields null once the board
  // is gone. The downcast holds because the pointer comes from this very object.
  auto self = [weak] { return std::static_pointer_cast<PVPingVC>(weak.lock()); };

  auto pic = std::make_unique<UiImage>("picView");
  pic->path = "pv_tab_ping_topPic.png";
  pic->aspectFit = true;
  pic->onActivate = [self](UiNode&) {
    if (auto board = self()) board->goToRoleVC();
  };
  picView_ = root_->add(std::move(pic));

  // Must agree with the caption menuArr[1] below, and must be set before the refresh that ends
  // initUI, because the request reads it.
  flag = 1;
  topView_ = root_->add(makeView("topView", {}));
  UiNode* title = topView_->add(makeLabel("titleL", {16, 0, 100, 30}, "游戏点评", 15));
  title->bold = true;
  menu_ = topView_->add(makeButton("menu", {}, menuArr[1] + " \xE2\x96\xBE", [self](UiNode&) {
    if (auto board = self()) board->toggleMenu();
  }));
  menu_->background = UiColor::clear();
  menu_->textColor = kMenuGrey;
  menu_->fontSize = 12;
  menu_->bold = true;
  // Added to the root rather than to topView_, as the open menu reaches below that bar and over
  // the top of the list.
  menuOptions_ = root_->add(makeView("menuOptions", {}, UiColor::rgb(240, 240, 240)));
  menuOptions_->hidden = true;
  for (size_t i = 0; i < menuArr.size(); ++i) {
    // The option's position in menuArr is passed on as the choice, and becomes the value of flag.
    UiNode* option = menuOptions_->add(makeButton("menu#" + std::to_string(i), {}, menuArr[i], [self, i](UiNode&) {
      if (auto board = self()) board->chooseMenuOption(i);
    }));
    option->background = UiColor::clear();
    option->textColor = kMenuGrey;
    option->fontSize = 12;
    option->textAlign = UiNode::Align::Center;
  }

  tableView()->onSelectRow = [self](UiList&, size_t row) {
    if (auto board = self()) board->openThread(row);
  };
  setShowRefreshHeader(true);
  tableViewDidTriggerHeaderRefresh();
  inputView_->attachTo(*root_);
}

// Reads the node pointers that initUI sets, so it must run after it. It can run again, since each
// frame is computed afresh from the root's bounds.
void PVPingVC::viewDidAppear() {
  const UiRect bounds = root_->frame;
  double h = inputView_->heightThatFits();
  inputView_->setFrame({0, bounds.height - h, bounds.width, h});
  picView_->frame = {0, 0, bounds.width, 44};
  // The bar starts at 44 + 10 = 54 and ends at 84, where both the list and the open menu begin.
  topView_->frame = {0, picView_->frame.bottom() + 10, bounds.width, 30};
  menu_->frame = {bounds.width - 80 - 16, 0, 80, 30};
  menuOptions_->frame = {menu_->frame.x, topView_->frame.bottom(), 80, kOptionHeight * menuArr.size()};
  for (size_t i = 0; i < menuOptions_->children().size(); ++i) {
    menuOptions_->children()[i]->frame = {0, kOptionHeight * i, 80, kOptionHeight};
  }
  UiRect input = inputView_->frame();
  // The list fills what is left above the input bar, so the bar's frame is set first: with 600 of
  // height and a bar of 50, it runs from 84 to 550, 466 high.
  tableView()->frame = {0, topView_->frame.bottom(), bounds.width, input.y - topView_->frame.bottom()};
}

PVParameters PVPingVC::listParameters() {
  PVParameters parameters = accountParameters();
  parameters["px"] = flag;
  return parameters;
}

PVParameters PVPingVC::commitParameters(const std::string& text) {
  PVParameters parameters = accountParameters();
  // Account fields plus the text, with no comment id: a new review belongs to no other comment.
  parameters["content"] = text;
  return parameters;
}

void PVPingVC::goToRoleVC() {
  // screen_ is null until loadView has run, and without it there is no stack to push on.
  if (!screen_) return;
  auto page = std::make_shared<PVSuWebVC>();
  page->name = "评论规则";
  page->url = PVApiBaseURL() + kRulesPage;
  page->pushOnto(*screen_);
}

void PVPingVC::toggleMenu() {
  menuOptions_->hidden = !menuOptions_->hidden;
  redraw();
}

void PVPingVC::chooseMenuOption(size_t index) {
  // An index out of range changes nothing, not even the open menu. Otherwise flag is set before
  // the refresh, so the new request carries the new order.
  if (index >= menuArr.size()) return;
  menuOptions_->hidden = true;
  flag = static_cast<int64_t>(index);
  menu_->text = menuArr[index] + " \xE2\x96\xBE";
  tableViewDidTriggerHeaderRefresh();
  redraw();
}

void PVPingVC::openThread(size_t row) {
  if (!screen_ || row >= models().size()) return;
  auto thread = PVPingTwoVC::make();
  // The thread gets the board's own object, not a copy, so a like given there also changes the
  // model behind the board's row.
  thread->headModel = models()[row];
  thread->pushOnto(*screen_);
}

}  // namespace vorel::publisher

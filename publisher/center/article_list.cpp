/*
 * Shows one kind of post list, activities or strategies, on top of the paging PagedListScreen
 * provides. loadView has to run first: it takes the node tree, wires the taps, builds the empty
 * notice and starts the first load. After that the overrides supply the list's own part:
 * sendPageRequest asks for a page, acceptReply checks the answer and switches the notice, and
 * rowFor turns a row into a card. The kind is held by reference, so it must outlive the list, as
 * the two static kinds do.
 */
#include "publisher/center/article_list.h"

#include <algorithm>

#include "platform/ui/screen_host.h"
#include "publisher/core/api_paths.h"
#include "publisher/ui/web_page_screen.h"
#include "publisher/center/reply_rows.h"
#include "publisher/ui/screen_pictures.h"
#include "publisher/core/session_store.h"
#include "publisher/ui/card_shadow.h"

namespace vorel::publisher {

const ArticleList::Kind ArticleList::kActivities{"ActivityPosts", apipath::kGameActivities,
                                                         "此游戏暂无活动，敬请期待哦~", true, 218, true};
const ArticleList::Kind ArticleList::kStrategies{"StrategyPosts", apipath::kStrategies,
                                                         "此游戏暂无攻略，敬请期待哦~", false, 243, false};

std::shared_ptr<ArticleList> ArticleList::make(PublisherParts& parts, const Kind& kind) {
  // The constructor is protected, out of std::make_shared's reach, hence the plain new. The list
  // must be owned by a shared_ptr because loadView calls weak_from_this.
  return std::shared_ptr<ArticleList>(new ArticleList(parts, kind));
}

std::unique_ptr<UiNode> ArticleList::loadView(UiScreen* screen, UiSize size) {
  screen_ = screen;
  attachScreen(screen);
  std::unique_ptr<UiNode> root = takeView();
  // With no tree to build on, null goes back to the caller and no load is started.
  if (!root) return root;
  root->name = kind_.name;
  root->frame = {0, 0, size.width, size.height};
  root->background = UiColor::clear();
  tableView()->frame = root->frame;
  tableView()->background = UiColor::clear();
  tableView()->rowHeight = kind_.rowHeight;
  std::weak_ptr<PagedListScreen> weak = weak_from_this();
  // The handler holds the list weakly: it does not keep the list alive, and a tap after the list
  // is gone does nothing.
  tableView()->onSelectRow = [weak](UiList&, size_t row) {
    if (auto self = std::static_pointer_cast<ArticleList>(weak.lock())) self->openRow(row);
  };

  // Nothing yet: a picture and a line, centred over the list.
  auto empty = makeView("tempView", {(size.width - 200) / 2, (size.height - 120) / 2, 200, 120});
  empty->add(makeSdkImage(parts_.folders.bundle(), "noPic", {40, 0, 120, 95}, "pv_tab_noPic.png"));
  UiNode* line = empty->add(makeLabel("emptyL", {0, 100, 200, 20}, kind_.emptyText, 14));
  line->textColor = UiColor::rgb(85, 85, 85);
  line->textAlign = UiNode::Align::Center;
  // Stays hidden until a first page has come back without rows, so the notice does not show while
  // loading.
  empty->hidden = true;
  emptyView_ = root->add(std::move(empty));

  if (kind_.pullDown) setShowRefreshHeader(true);
  tableViewDidTriggerHeaderRefresh();
  return root;
}

void ArticleList::sendPageRequest(int32_t pagecode, PageDone done) {
  SessionStore& session = parts_.session;
  RequestParameters parameters{{"username", session.userName()}, {"gid", session.gameID()},
                          {"cpsId", session.channelId()},    {"appid", session.appID()},
                          {"type", std::string("ios")},    {"pagecode", int64_t{pagecode}}};
  postListPage(parts_, kind_.path, parameters, std::move(done));
}

std::optional<PagedListScreen::PageReply> ArticleList::acceptReply(const ReplyDocument& reply) {
  std::optional<PageReply> page = PagedListScreen::acceptReply(reply);
  if (!page) {
    // A reply that is no list ends the spinning control and keeps the rows.
    tableViewDidFinishTriggerHeader(replyIsHeader(), false);
    return page;
  }
  // Only a first page can tell whether the whole list is empty. A later page without rows leaves
  // the notice as it was.
  if (replyIsHeader() && emptyView_) emptyView_->hidden = !page->rows.empty();
  return page;
}

std::shared_ptr<UiNode> ArticleList::rowView(const Screens& screens, WebPictureCache& pictures, const Kind& kind, const ReplyValue& row,
                                             double width, std::function<void()> changed) {
  const double margin = 15, cardWidth = width - 2 * margin;
  auto root = std::shared_ptr<UiNode>(makeView(kind.name + std::string("Cell"), {0, 0, width, kind.rowHeight}));
  // The card's height sets everything inside it. A row of 218 gives a card of 202, a picture of
  // 150 and text starting at 154.
  UiNode* card = root->add(makeView("bgView", {margin, 8, cardWidth, kind.rowHeight - 16}, UiColor::white()));
  addCardShadow(*card, 10);
  auto picture = std::make_unique<UiImage>("picView");
  // The picture fills the card above its two lines of text.
  picture->frame = {0, 0, cardWidth, card->frame.height - 52};
  picture->aspectFit = false;
  picture->cornerRadius = 10;
  setGameIcon(pictures, *card->add(std::move(picture)), rowText(row, "pic1"), "", std::move(changed));
  const double textTop = card->frame.height - 48;
  double x = 12;
  std::string flag = rowText(row, "flag");
  auto tag = makeLabel("tagL", {}, flag, 12);
  tag->textColor = UiColor::white();
  tag->background = colorFromHexString(rowText(row, "flag_color"));
  tag->textAlign = UiNode::Align::Center;
  tag->cornerRadius = 4;
  tag->hidden = !kind.tagged || flag.empty();
  // A text measuring 30 gives a tag 40 wide and moves the title from 12 to 60. Without a tag x
  // stays 12, so the title starts at the card's inner margin.
  if (!tag->hidden) {
    double tagWidth = std::min(90.0, screens.measureText(flag, 12).width + 10);
    tag->frame = {x, textTop + 1, tagWidth, 20};
    x += tagWidth + 8;
  }
  card->add(std::move(tag));
  // The width is what remains up to 12 from the card's right edge, whatever the tag took.
  auto name = makeLabel("nameL", {x, textTop, cardWidth - 12 - x, 22}, rowText(row, "post_title"), 15);
  name->bold = true;
  name->textColor = colorFromHexString("#333333");
  card->add(std::move(name));
  auto time = makeLabel("timeL", {12, textTop + 26, cardWidth - 24, 18}, "发布时间：" + rowText(row, "post_date"), 12);
  time->textColor = colorFromHexString("#999999");
  card->add(std::move(time));
  return root;
}

UiListRow ArticleList::rowFor(const ReplyValue& row) {
  UiListRow shown{rowText(row, "post_title"), "发布时间：" + rowText(row, "post_date"), ""};
  shown.view = rowView(parts_.screens, parts_.pictures, kind_, row, rowWidth(), rowChanged());
  return shown;
}

void ArticleList::openRow(size_t row) {
  // Does nothing before loadView has set the screen, or for an index past the rows now held.
  if (!screen_ || row >= dataSource.size()) return;
  auto page = std::make_shared<WebPageScreen>(parts_);
  page->name = "";
  page->url = rowText(dataSource[row], "openurl");
  page->pushOnto(*screen_);
}

}  // namespace vorel::publisher

/*
 * Shows the server openings as a paged list with an explanatory header that the reply can switch
 * on. loadView takes the base class's view, puts the header into it and starts the first page's
 * request. Replies come back through acceptReply, which shows or hides the header, and place then
 * gives the table whatever height is left. rowFor turns each reply row into the list's texts.
 */
#include "publisher/center/welfare/server_openings.h"

#include "publisher/center/reply_rows.h"
#include "publisher/core/session_store.h"

namespace vorel::publisher {

std::unique_ptr<UiNode> ServerOpenings::loadView(UiScreen*, UiSize size) {
  std::unique_ptr<UiNode> root = takeView();
  // Without a view from the base there is nothing to lay out, and no request is sent.
  if (!root) return root;
  root_ = root.get();
  root->name = "ServerOpenings";
  root->frame = {0, 0, size.width, size.height};
  root->background = UiColor::clear();
  tableView()->background = UiColor::clear();
  tableView()->rowHeight = 44;

  auto head = makeView("headView", {0, 0, size.width, kHeadHeight});
  UiNode* title = head->add(makeLabel("headTitleL", {0, 10, size.width, 16}, "开服说明：动态开服", 15));
  title->bold = true;
  title->textAlign = UiNode::Align::Center;
  UiNode* text = head->add(makeLabel("headTextL", {0, 36, size.width, 40},
                                     "动态开服即上一区服玩家人数达到要求后自动开启下一区服，请以游戏内具体区服为准", 14));
  text->maxLines = 0;
  text->textAlign = UiNode::Align::Center;
  text->textColor = UiColor::rgb(85, 85, 85);
  head->hidden = true;
  headView_ = root->add(std::move(head));
  // place reads headView_ and root_, so both are set by now. The refresh comes last, so that its
  // reply finds the header and the frames in place.
  place();
  tableViewDidTriggerHeaderRefresh();
  return root;
}

void ServerOpenings::place() {
  double top = headView_->hidden ? 0 : kHeadHeight;
  tableView()->frame = {0, top, root_->frame.width, root_->frame.height - top};
}

void ServerOpenings::sendPageRequest(int32_t pagecode, PageDone done) {
  // Only the game and the page: the openings are the same for everyone.
  RequestParameters parameters{{"gid", parts_.session.gameID()}, {"pagecode", int64_t{pagecode}}};
  postListPage(parts_, kPath, parameters, std::move(done));
}

std::optional<PagedListScreen::PageReply> ServerOpenings::acceptReply(const ReplyDocument& reply) {
  std::optional<PageReply> page = PagedListScreen::acceptReply(reply);
  // A reply the base class turns down still has to end the running refresh, and the header stays
  // as it was.
  if (!page) {
    tableViewDidFinishTriggerHeader(replyIsHeader(), false);
    return page;
  }
  // Later pages leave the header alone; the "auto" flag is taken from a first page.
  if (replyIsHeader()) {
    headView_->hidden = !ReplyValue::fromJson(replyMember(reply.get(), "auto")).boolValue();
    place();
  }
  return page;
}

UiListRow ServerOpenings::rowFor(const ReplyValue& row) {
  bool open = rowValue(row, "status").boolValue();
  return {rowText(row, "servername"), rowText(row, "day") + " " + rowText(row, "hour") + "  " + (open ? "已开服" : "未开服"),
          ""};
}

}  // namespace vorel::publisher

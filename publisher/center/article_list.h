#pragma once
// A paged list of the game's posts that open as web pages: the welfare
// tab's activities and the strategy tab's articles. Rows are cards with
// the post's picture, its title and "发布时间：" with the date (an activity
// also its tag on the tag's colour); a tap opens the post's page on the
// screen's stack. When the first page comes back empty a picture and a
// line say there is nothing yet. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ui_screen.h"
#include "publisher/center/paged_list_screen.h"

namespace vorel::publisher {

class ArticleList : public PagedListScreen {
 public:
  struct Kind {
    const char* name;       // the page's node name
    const char* path;       // the list call
    const char* emptyText;  // shown over an empty list
    bool pullDown;          // a pull-down header reloads
    double rowHeight;
    bool tagged;            // rows show the "flag" tag
  };
  static const Kind kActivities;  // "Sdkdetail/gameActivity"
  static const Kind kStrategies;  // "Sdkdetail/gonglue"

  static std::shared_ptr<ArticleList> make(PublisherParts& parts, const Kind& kind);

  // Builds the page for a view of that size in the screen and starts the
  // first load.
  std::unique_ptr<UiNode> loadView(UiScreen* screen, UiSize size);
  UiNode* emptyView() const { return emptyView_; }
  const Kind& kind() const { return kind_; }
  void openRow(size_t row);
  // A row's card, that wide: "bgView" holding "picView" (the post's
  // picture, no placeholder; changed runs when it arrives), "tagL",
  // "nameL" and "timeL". The picture loads into pictures; the tag is as
  // wide as its text measures on the screens given.
  static std::shared_ptr<UiNode> rowView(const Screens& screens, WebPictureCache& pictures, const Kind& kind, const ReplyValue& row,
                                         double width, std::function<void()> changed);

 protected:
  ArticleList(PublisherParts& parts, const Kind& kind) : PagedListScreen(parts), kind_(kind) {}
  void sendPageRequest(int32_t pagecode, PageDone done) override;
  std::optional<PageReply> acceptReply(const ReplyDocument& reply) override;
  UiListRow rowFor(const ReplyValue& row) override;

 private:
  const Kind& kind_;
  UiScreen* screen_ = nullptr;
  UiNode* emptyView_ = nullptr;
};

}  // namespace vorel::publisher

/*
 * Makes the welfare tab's four page objects and hands them to a StripPager as titled loaders. No
 * view is built here: each loader calls its page's loadView when run. The loaders capture shared
 * pointers, which keeps the pages alive as long as the pager's list holds them.
 */
#include "publisher/center/welfare/welfare_tab.h"

#include "publisher/center/article_list.h"
#include "publisher/center/welfare/gift_packs.h"
#include "publisher/center/welfare/server_openings.h"
#include "publisher/center/welfare/welfare_page.h"

namespace vorel::publisher {

std::shared_ptr<StripPager> WelfareTab::make(PublisherParts& parts, std::function<void(size_t tab)> selectTab,
                                             Pages* pages) {
  Pages made{WelfarePage::make(parts), ArticleList::make(parts, ArticleList::kActivities),
             GiftPackList::make(parts), ServerOpenings::make(parts)};
  // Goes to the welfare page alone, whose rebate button calls it; an empty function is allowed.
  made.welfare->selectTab = std::move(selectTab);
  if (pages) *pages = made;
  // The order of the entries is the order of the pages handed to the pager.
  std::vector<StripPager::Page> list{
      {"福利", [tab = made.welfare](UiScreen* screen, UiSize size) { return tab->loadView(screen, size); }},
      {"活动", [tab = made.activities](UiScreen* screen, UiSize size) { return tab->loadView(screen, size); }},
      {"礼包", [tab = made.gifts](UiScreen* screen, UiSize size) { return tab->loadView(screen, size); }},
      {"开服", [tab = made.servers](UiScreen* screen, UiSize size) { return tab->loadView(screen, size); }},
  };
  return StripPager::make(parts.session, "WelfareTab", kTitle, std::move(list));
}

}  // namespace vorel::publisher

/*
 * Creates both page objects at once and wraps each in a loader for the pager. A page's view is
 * loaded only when its loader runs, and the loader's shared pointer keeps the page alive until
 * then.
 */
#include "publisher/center/community/strategy_tab.h"

#include "publisher/center/community/review_board.h"
#include "publisher/center/article_list.h"

namespace vorel::publisher {

std::shared_ptr<StripPager> StrategyTab::make(PublisherParts& parts, Pages* pages) {
  Pages made{ArticleList::make(parts, ArticleList::kStrategies), ReviewBoard::make(parts)};
  if (pages) *pages = made;
  std::vector<StripPager::Page> list{
      {"攻略", [tab = made.articles](UiScreen* screen, UiSize size) { return tab->loadView(screen, size); }},
      {"评论", [tab = made.reviews](UiScreen* screen, UiSize size) { return tab->loadView(screen, size); }},
  };
  return StripPager::make(parts.session, "StrategyTab", kTitle, std::move(list), kStripWidth);
}

}  // namespace vorel::publisher

/*
 * Assembles a two-tab pager with strategy articles first and the review board second. Each tab's
 * view is built when the pager calls its loader.
 */
#include "publisher/center/community/pv_su_strategy_vc.h"

#include "publisher/center/community/pv_ping_vc.h"
#include "publisher/center/pv_article_list_vc.h"

namespace vorel::publisher {

std::shared_ptr<PVStripPager> PVSuStrategyVC::make(Pages* pages) {
  Pages made{PVArticleListVC::make(PVArticleListVC::kStrategies), PVPingVC::make()};
  // Optional: a caller that passes null just gets the pager.
  if (pages) *pages = made;
  std::vector<PVStripPager::Page> list{
      {"攻略", [vc = made.articles](UiScreen* screen, UiSize size) { return vc->loadView(screen, size); }},
      {"评论", [vc = made.reviews](UiScreen* screen, UiSize size) { return vc->loadView(screen, size); }},
  };
  return PVStripPager::make("PVSuStrategyVC", kTitle, std::move(list), kStripWidth);
}

}  // namespace vorel::publisher

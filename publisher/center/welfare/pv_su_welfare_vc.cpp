/*
 * Builds the four welfare page objects and wraps each one's loadView in a titled entry for a
 * PVStripPager. Each entry captures a shared pointer to its page, so the entries own the pages,
 * and a view is built when its entry is called.
 */
#include "publisher/center/welfare/pv_su_welfare_vc.h"

#include "publisher/center/pv_article_list_vc.h"
#include "publisher/center/welfare/pv_gift_vc.h"
#include "publisher/center/welfare/pv_server_vc.h"
#include "publisher/center/welfare/pv_welfare_vc.h"

namespace vorel::publisher {

std::shared_ptr<PVStripPager> PVSuWelfareVC::make(std::function<void(size_t tab)> selectTab, Pages* pages) {
  Pages made{PVWelfareVC::make(), PVArticleListVC::make(PVArticleListVC::kActivities), PVGiftVC::make(),
             PVServerVC::make()};
  made.welfare->selectTab = std::move(selectTab);
  // Copies the shared pointers, so the caller sees the very objects that the pager's entries hold.
  if (pages) *pages = made;
  std::vector<PVStripPager::Page> list{
      {"福利", [vc = made.welfare](UiScreen* screen, UiSize size) { return vc->loadView(screen, size); }},
      {"活动", [vc = made.activities](UiScreen* screen, UiSize size) { return vc->loadView(screen, size); }},
      {"礼包", [vc = made.gifts](UiScreen* screen, UiSize size) { return vc->loadView(screen, size); }},
      {"开服", [vc = made.servers](UiScreen* screen, UiSize size) { return vc->loadView(screen, size); }},
  };
  return PVStripPager::make("PVSuWelfareVC", kTitle, std::move(list));
}

}  // namespace vorel::publisher

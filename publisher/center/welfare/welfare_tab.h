#pragma once
// The user centre's "福利" tab: four pages under a strip of titles, each
// loading its own data when the tab first stops on it: "福利" (rebate,
// welfare text, VIP table), "活动" (activities), "礼包" (gift packs) and
// "开服" (server openings). Main thread only.

#include <functional>
#include <memory>

#include "publisher/center/strip_pager.h"
#include "publisher/core/publisher_parts.h"

namespace vorel::publisher {

class WelfarePage;
class ArticleList;
class GiftPackList;
class ServerOpenings;

struct WelfareTab {
  static constexpr const char* kTitle = "福利";
  // The pages' objects, made with the tab; their views wait for the pager.
  struct Pages {
    std::shared_ptr<WelfarePage> welfare;
    std::shared_ptr<ArticleList> activities;
    std::shared_ptr<GiftPackList> gifts;
    std::shared_ptr<ServerOpenings> servers;
  };
  // The tab; selectTab (may be empty) selects a tab of the user centre
  // (the rebate button asks for the service tab). pages, when given, gets
  // the pages' objects. The pages send through parts, which outlives
  // them.
  static std::shared_ptr<StripPager> make(PublisherParts& parts, std::function<void(size_t tab)> selectTab = {},
                                          Pages* pages = nullptr);
};

}  // namespace vorel::publisher

#pragma once
// The user centre's "攻略" tab: two pages under a 240-wide strip of
// titles: "攻略" (the game's strategy articles) and "评论" (the review
// board). The board, and its first request, is made only when the tab
// first stops on it. Main thread only.

#include <memory>

#include "publisher/center/strip_pager.h"
#include "publisher/core/publisher_parts.h"

namespace vorel::publisher {

class ArticleList;
class ReviewBoard;

struct StrategyTab {
  static constexpr const char* kTitle = "攻略";
  static constexpr double kStripWidth = 240;
  struct Pages {
    std::shared_ptr<ArticleList> articles;
    std::shared_ptr<ReviewBoard> reviews;
  };
  static std::shared_ptr<StripPager> make(PublisherParts& parts, Pages* pages = nullptr);
};

}  // namespace vorel::publisher

#pragma once
// One review or reply of the game's comment boards, as the server sends
// it. A review's object is shared between its row on the board and the
// header of its thread: a like given in one shows in the other until the
// list is fetched again. Main thread only.

#include <cstdint>
#include <string>

#include "publisher/core/api_values.h"

namespace vorel {
class Screens;
}  // namespace vorel

namespace vorel::publisher {

struct ReviewModel {
  std::string authorName;
  std::string content;
  std::string createdTime;  // shown as it comes
  std::string picture;
  std::string avatar;
  int64_t replyCount = 0;
  int64_t likeCount = 0;
  int64_t likedByAccount = 0;  // 1 once this account liked it
  ReplyValue level;       // reward level; below 1: no reward
  ReplyValue goldCoins;
  int64_t id = 0;      // key "id"
  std::string vipBadgePicture;  // empty: no VIP badge
  std::string payingBadgePicture;  // the paying badge's "pic"
  bool hasPayingBadge = false; // "paypic" is a dictionary with entries
  double headerHeight = 0;  // the thread header's height, once asked

  // A reply dictionary; anything else gives an empty model.
  static ReviewModel fromJson(const rapidjson::Value* reply);
  // The thread header's height for a page of that width: the text in the
  // 13-point font at the width less 32 (as the screens given measure it),
  // rounded up, plus 147.5. Computed on the first call and kept.
  double headHeight(const Screens& screens, double screenWidth);
};

}  // namespace vorel::publisher

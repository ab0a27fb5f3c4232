#pragma once
// One review or reply of the game's comment boards, as the server sends
// it. A review's object is shared between its row on the board and the
// header of its thread: a like given in one shows in the other until the
// list is fetched again. Main thread only.

#include <cstdint>
#include <string>

#include "publisher/core/api_values.h"

namespace vorel::publisher {

struct ReviewModel {
  std::string full_name;
  std::string content;
  std::string createtime;  // shown as it comes
  std::string plpic;
  std::string avatar;
  int64_t number_reply = 0;
  int64_t good = 0;    // like count
  int64_t isgood = 0;  // 1 once this account liked it
  ReplyValue level;       // reward level; below 1: no reward
  ReplyValue goldcoin;
  int64_t Id = 0;      // key "id"
  std::string vippic;  // empty: no VIP badge
  std::string payingBadgePicture;  // the paying badge's "pic"
  bool hasPaypic = false; // "paypic" is a dictionary with entries
  double headerHeight = 0;  // the thread header's height, once asked

  // A reply dictionary; anything else gives an empty model.
  static ReviewModel fromJson(const rapidjson::Value* dic);
  // The thread header's height for a page of that width: the text in the
  // 13-point font at the width less 32, rounded up, plus 147.5. Computed
  // on the first call and kept.
  double headHeight(double screenWidth);
};

}  // namespace vorel::publisher

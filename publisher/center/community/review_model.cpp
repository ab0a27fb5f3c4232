/*
 * Reads one comment dictionary into a ReviewModel, renaming the server's keys to the model's
 * fields, and measures the height its thread header needs. Input that is no dictionary leaves the
 * default values.
 */
#include "publisher/center/community/review_model.h"

#include <cmath>

#include "platform/ui/screen_host.h"
#include "publisher/center/reply_rows.h"

namespace vorel::publisher {

ReviewModel ReviewModel::fromJson(const rapidjson::Value* reply) {
  ReviewModel model;
  if (!reply || !reply->IsObject()) return model;
  auto field = [reply](const char* key) { return ReplyValue::fromJson(replyMember(reply, key)); };
  auto text = [reply](const char* key) { return rowText(reply, key); };
  model.authorName = text("full_name");
  model.content = text("content");
  model.createdTime = text("createtime");
  model.picture = text("plpic");
  model.avatar = text("avatar");
  model.replyCount = field("number_reply").intValue();
  model.likeCount = field("good").intValue();
  model.likedByAccount = field("isgood").intValue();
  // Kept in the server's form, because the row uses the level both as a number and as part of a
  // picture name, and treats null coins apart.
  model.level = field("level");
  model.goldCoins = field("goldcoin");
  model.id = field("id").intValue();
  model.vipBadgePicture = text("vippic");
  const rapidjson::Value* paypic = replyMember(reply, "paypic");
  // An empty dictionary or another type counts as no badge. With entries but no "pic" the badge is
  // still marked present, and only its picture depends on the missing key.
  if (paypic && paypic->IsObject() && paypic->MemberCount() > 0) {
    model.hasPayingBadge = true;
    model.payingBadgePicture = ReplyValue::fromJson(replyMember(paypic, "pic")).str();
  }
  return model;
}

double ReviewModel::headHeight(const Screens& screens, double screenWidth) {
  // Zero stands for not yet measured, which no result can equal, as the least is 147.5. Later
  // calls with another width or after a change of content return the first result. A text measured
  // at 52.4 gives 53 + 147.5 = 200.5.
  if (headerHeight == 0) {
    double text = screens.measureText(content, 13, false, screenWidth - 32).height;
    headerHeight = std::ceil(text) + 147.5;
  }
  return headerHeight;
}

}  // namespace vorel::publisher

#include "publisher/center/community/review_model.h"

#include <cmath>

#include "platform/ui/ui_text.h"
#include "publisher/center/reply_rows.h"

namespace vorel::publisher {

ReviewModel ReviewModel::fromJson(const rapidjson::Value* dic) {
  ReviewModel model;
  if (!dic || !dic->IsObject()) return model;
  auto field = [dic](const char* key) { return ReplyValue::fromJson(replyMember(dic, key)); };
  auto text = [dic](const char* key) { return rowText(dic, key); };
  model.full_name = text("full_name");
  model.content = text("content");
  model.createtime = text("createtime");
  model.plpic = text("plpic");
  model.avatar = text("avatar");
  model.number_reply = field("number_reply").intValue();
  model.good = field("good").intValue();
  model.isgood = field("isgood").intValue();
  model.level = field("level");
  model.goldcoin = field("goldcoin");
  model.Id = field("id").intValue();
  model.vippic = text("vippic");
  const rapidjson::Value* paypic = replyMember(dic, "paypic");
  if (paypic && paypic->IsObject() && paypic->MemberCount() > 0) {
    model.hasPaypic = true;
    model.payingBadgePicture = ReplyValue::fromJson(replyMember(paypic, "pic")).str();
  }
  return model;
}

double ReviewModel::headHeight(double screenWidth) {
  if (headerHeight == 0) {
    double text = measureUiText(content, 13, false, screenWidth - 32).height;
    headerHeight = std::ceil(text) + 147.5;
  }
  return headerHeight;
}

}  // namespace vorel::publisher

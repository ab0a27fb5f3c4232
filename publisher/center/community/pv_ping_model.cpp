/*
 * Turns one comment from a server reply into a PVPingModel and works out the height of a thread
 * header from its text. Anything but a dictionary gives a model with its default values.
 */
#include "publisher/center/community/pv_ping_model.h"

#include <cmath>

#include "platform/ui/ui_text.h"
#include "publisher/center/pv_reply_fields.h"

namespace vorel::publisher {

PVPingModel PVPingModel::fromJson(const rapidjson::Value* dic) {
  PVPingModel model;
  if (!dic || !dic->IsObject()) return model;
  auto field = [dic](const char* key) { return PVField::fromJson(pvMember(dic, key)); };
  auto text = [dic](const char* key) { return pvText(dic, key); };
  model.full_name = text("full_name");
  model.content = text("content");
  model.createtime = text("createtime");
  model.plpic = text("plpic");
  model.avatar = text("avatar");
  model.number_reply = field("number_reply").intValue();
  model.good = field("good").intValue();
  model.isgood = field("isgood").intValue();
  // Level and coins stay as fields rather than numbers, because the cell needs their text as well,
  // and needs to tell a null amount from a given one.
  model.level = field("level");
  model.goldcoin = field("goldcoin");
  model.Id = field("id").intValue();
  model.vippic = text("vippic");
  const rapidjson::Value* paypic = pvMember(dic, "paypic");
  // A string, a list or an empty dictionary leaves hasPaypic false, which hides the badge. A
  // dictionary with entries but no "pic" still sets it.
  if (paypic && paypic->IsObject() && paypic->MemberCount() > 0) {
    model.hasPaypic = true;
    model.paypicPic = PVField::fromJson(pvMember(paypic, "pic")).str();
  }
  return model;
}

double PVPingModel::headHeight(double screenWidth) {
  // Zero means not measured yet; a computed height is at least 147.5, so it cannot be mistaken for
  // that. The first width counts: later calls ignore theirs. At 375 the text is measured at 343,
  // and a height of 31.2 gives 32 + 147.5 = 179.5.
  if (headH == 0) {
    double text = measureUiText(content, 13, false, screenWidth - 32).height;
    headH = std::ceil(text) + 147.5;
  }
  return headH;
}

}  // namespace vorel::publisher

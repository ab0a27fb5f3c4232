/*
 * Reads text and values out of reply objects by key, and posts list requests so that an empty
 * reply can be told from a failed one.
 */
#include "publisher/center/pv_reply_fields.h"

#include "platform/foundation/json_reader.h"
#include "publisher/core/pv_senders.h"

namespace vorel::publisher {

std::string pvText(const rapidjson::Value* object, const char* key) {
  PVField field = PVField::fromJson(pvMember(object, key));
  return field.isString() || field.isNumber() ? field.str() : std::string();
}

PVField pvValue(const PVField& row, const char* key) {
  if (row.kind() != PVField::Kind::Object) return {};
  // The row's JSON is parsed again on each call, so reading three keys costs three parses.
  rapidjson::Document doc;
  if (!parseJson(row.json(), &doc)) return {};
  return PVField::fromJson(pvMember(&doc, key));
}

std::string pvText(const PVField& row, const char* key) {
  PVField field = pvValue(row, key);
  return field.isString() || field.isNumber() ? field.str() : std::string();
}

void postListPage(const char* path, const PVParameters& parameters, std::function<void(const PVReply&)> done) {
  LTBVodNetTool::sharedTool().PostWithURLString(
      path, parameters, [done](PVReply reply) { done(reply ? reply : std::make_shared<rapidjson::Document>()); },
      [done](const UrlError&) { done(nullptr); });
}

}  // namespace vorel::publisher

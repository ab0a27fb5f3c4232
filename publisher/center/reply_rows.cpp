/*
 * Reads single texts out of reply rows, from a parsed object or from a row kept as text, and sends
 * the form requests that fetch list pages.
 */
#include "publisher/center/reply_rows.h"

#include "platform/foundation/json_reader.h"
#include "publisher/core/publisher_parts.h"

namespace vorel::publisher {

std::string rowText(const rapidjson::Value* object, const char* key) {
  ReplyValue field = ReplyValue::fromJson(replyMember(object, key));
  // Numbers pass as text, so 5 reads as "5"; booleans, arrays and objects read as "".
  return field.isString() || field.isNumber() ? field.str() : std::string();
}

ReplyValue rowValue(const ReplyValue& row, const char* key) {
  if (row.kind() != ReplyValue::Kind::Object) return {};
  rapidjson::Document doc;
  // The row is parsed anew for each key, and a text that does not parse counts as a missing
  // member.
  if (!parseJson(row.json(), &doc)) return {};
  return ReplyValue::fromJson(replyMember(&doc, key));
}

std::string rowText(const ReplyValue& row, const char* key) {
  ReplyValue field = rowValue(row, key);
  return field.isString() || field.isNumber() ? field.str() : std::string();
}

void postListPage(PublisherParts& parts, const char* path, const RequestParameters& parameters,
                  std::function<void(const ReplyDocument&)> done) {
  // Null is reserved for a failed request, so an empty body is replaced by a default document,
  // whose JSON type is null.
  parts.senders.form.postForm(
      path, parameters, [done](ReplyDocument reply) { done(reply ? reply : std::make_shared<rapidjson::Document>()); },
      [done](const UrlError&) { done(nullptr); });
}

}  // namespace vorel::publisher

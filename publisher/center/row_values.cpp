/*
 * Does for ReplyValue what pv_su_fields.cpp does for PVField: check the kind, parse the kept text,
 * then read, set or count in that local copy. Failures come back as an absent value, as the
 * unchanged object or as 0.
 */
#include "publisher/center/row_values.h"

#include <rapidjson/document.h>

#include "platform/foundation/json_reader.h"

namespace vorel::publisher {

namespace {

bool parse(const ReplyValue& field, rapidjson::Document& document) {
  if (field.json().empty()) return false;
  return parseJson(field.json(), &document);
}

}  // namespace

ReplyValue valueMember(const ReplyValue& object, const char* key) {
  if (object.kind() != ReplyValue::Kind::Object) return {};
  rapidjson::Document document;
  // Text that cannot be parsed gives the same absent value as a wrong kind.
  if (!parse(object, document)) return {};
  return ReplyValue::fromJson(replyMember(&document, key));
}

ReplyValue valueWithMember(const ReplyValue& object, const char* key, const std::string& value) {
  if (object.kind() != ReplyValue::Kind::Object) return object;
  rapidjson::Document document;
  if (!parse(object, document) || !document.IsObject()) return object;
  // The characters are copied into the document's own allocator, with the length given, so a null
  // byte does not cut the text short.
  rapidjson::Value text(value.c_str(), static_cast<rapidjson::SizeType>(value.size()), document.GetAllocator());
  if (auto found = document.FindMember(key); found != document.MemberEnd()) {
    found->value = text;
  } else {
    // The key is copied too, so the document does not depend on the caller's pointer.
    document.AddMember(rapidjson::Value(key, document.GetAllocator()), text, document.GetAllocator());
  }
  return ReplyValue::fromJson(&document);
}

ReplyValue arrayElement(const ReplyValue& array, size_t index) {
  if (array.kind() != ReplyValue::Kind::Array) return {};
  rapidjson::Document document;
  // IsArray is tested before Size, which rapidjson allows just on arrays.
  if (!parse(array, document) || !document.IsArray() || index >= document.Size()) return {};
  return ReplyValue::fromJson(&document[static_cast<rapidjson::SizeType>(index)]);
}

size_t valueCount(const ReplyValue& array) {
  if (array.kind() != ReplyValue::Kind::Array) return 0;
  rapidjson::Document document;
  return parse(array, document) && document.IsArray() ? document.Size() : 0;
}

}  // namespace vorel::publisher

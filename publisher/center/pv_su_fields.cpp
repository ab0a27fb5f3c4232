/*
 * Reads and edits JSON values that are kept as text: the functions check the value's kind, parse
 * its text into a local document, then take, change or count there. Nothing is kept between calls,
 * so a loop over an array parses it again at each step.
 */
#include "publisher/center/pv_su_fields.h"

#include <rapidjson/document.h>

#include "platform/foundation/json_reader.h"

namespace vorel::publisher {

namespace {

bool parse(const PVField& field, rapidjson::Document& document) {
  // An empty text is refused before it reaches the parser, which gives callers one failure path
  // for both cases.
  if (field.json().empty()) return false;
  return parseJson(field.json(), &document);
}

}  // namespace

PVField pvFieldMember(const PVField& object, const char* key) {
  if (object.kind() != PVField::Kind::Object) return {};
  rapidjson::Document document;
  if (!parse(object, document)) return {};
  return PVField::fromJson(pvMember(&document, key));
}

PVField pvFieldWith(const PVField& object, const char* key, const std::string& value) {
  if (object.kind() != PVField::Kind::Object) return object;
  rapidjson::Document document;
  if (!parse(object, document) || !document.IsObject()) return object;
  rapidjson::Value text(value.c_str(), static_cast<rapidjson::SizeType>(value.size()), document.GetAllocator());
  if (auto found = document.FindMember(key); found != document.MemberEnd()) {
    // A rapidjson assignment moves its source and leaves text null, so each branch uses it once.
    found->value = text;
  } else {
    document.AddMember(rapidjson::Value(key, document.GetAllocator()), text, document.GetAllocator());
  }
  return PVField::fromJson(&document);
}

PVField pvFieldAt(const PVField& array, size_t index) {
  if (array.kind() != PVField::Kind::Array) return {};
  rapidjson::Document document;
  // The range is checked before the index is narrowed to SizeType: an array of three accepts 0 to
  // 2.
  if (!parse(array, document) || !document.IsArray() || index >= document.Size()) return {};
  return PVField::fromJson(&document[static_cast<rapidjson::SizeType>(index)]);
}

size_t pvFieldCount(const PVField& array) {
  if (array.kind() != PVField::Kind::Array) return 0;
  rapidjson::Document document;
  return parse(array, document) && document.IsArray() ? document.Size() : 0;
}

}  // namespace vorel::publisher

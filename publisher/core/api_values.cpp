/*
 * Turns loosely typed values into forms the SDK can keep, compare and send. Each non-empty
 * ReplyValue is filled by fromJson, which works out the texts and numbers while the JSON is at
 * hand, so the copy needs no document later. The text and number factories wrap their argument in
 * a temporary JSON value and take the same path.
 */
#include "publisher/core/api_values.h"

#include "platform/foundation/json_reader.h"

namespace vorel::publisher {

RequestParameters nonEmptyParameters(std::initializer_list<std::pair<const char*, std::string>> fields) {
  RequestParameters p;
  for (const auto& [key, value] : fields) {
    // Only an empty text is left out; "0" is sent. If a key is given twice, the last non-empty
    // value wins.
    if (!value.empty()) p[key] = value;
  }
  return p;
}

std::string paramText(const ParamValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (const auto* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value)) return jsonNumberText(*d);
  return std::get<bool>(value) ? "1" : "0";
}

ReplyValue ReplyValue::fromJson(const rapidjson::Value* value) {
  ReplyValue field;
  // Absent differs from a JSON null, which gets Kind::Null and its own JSON text.
  if (!value) return field;
  field.json_ = jsonToString(*value);
  field.text_ = jsonText(value);
  if (value->IsNull()) {
    field.kind_ = Kind::Null;
  } else if (value->IsString()) {
    field.kind_ = Kind::String;
  } else if (value->IsBool()) {
    field.kind_ = Kind::Bool;
    field.number_ = value->GetBool() ? 1 : 0;
  } else if (value->IsNumber()) {
    field.kind_ = Kind::Number;
    field.number_ = value->GetDouble();
    // Read from the JSON and not from number_, because a double would turn 9007199254740993 into
    // 9007199254740992.
    field.integer_ = jsonInteger(value);
  } else {
    field.kind_ = value->IsArray() ? Kind::Array : Kind::Object;
  }
  return field;
}

ReplyValue ReplyValue::text(std::string value) {
  // Points at the argument's bytes without copying; fromJson copies them before the argument goes
  // away.
  rapidjson::Value v(value.data(), static_cast<rapidjson::SizeType>(value.size()));
  return fromJson(&v);
}

ReplyValue ReplyValue::number(double value) {
  rapidjson::Value v(value);
  return fromJson(&v);
}

std::string ReplyValue::str() const { return text_; }

rapidjson::Value ReplyValue::scalar() const {
  switch (kind_) {
    case Kind::String:
      // Borrows text_, so the result must not outlive this object.
      return rapidjson::Value(rapidjson::StringRef(text_.data(), text_.size()));
    case Kind::Number:
      return rapidjson::Value(number_);
    case Kind::Bool:
      return rapidjson::Value(number_ != 0);
    default:
      return rapidjson::Value();
  }
}

int64_t ReplyValue::intValue() const {
  // Going through scalar() would rebuild the number from the double and lose the exact integer.
  if (kind_ == Kind::Number) return integer_;
  rapidjson::Value value = scalar();
  return jsonInteger(&value);
}

bool ReplyValue::boolValue() const {
  rapidjson::Value value = scalar();
  return jsonBool(&value);
}

const rapidjson::Value* replyMember(const rapidjson::Value* object, const char* name) { return jsonMember(object, name); }

int64_t replyStatus(const ReplyDocument& reply, const char* key) { return jsonInteger(jsonMember(reply.get(), key)); }

}  // namespace vorel::publisher

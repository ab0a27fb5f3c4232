/*
 * Copies loosely typed JSON values into PVField and converts them on demand, so callers need not
 * care whether a server sent 1, "1" or true. fromJson is the one place that fills a field: text
 * and number wrap their argument in a rapidjson value and go through it too. It sets the kind and
 * the text, and intValue and boolValue later choose their conversion by that kind. pvMember and
 * pvStatus put the null-tolerant lookup in front.
 */
#include "publisher/core/pv_values.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vorel::publisher {

namespace {

// Whole numbers below 9.0e15, where a double still holds each integer exactly, print without point
// or exponent: 3.0 gives "3". Others get the fewest digits that read back equal, so 0.1 gives
// "0.1" and not "0.10000000000000001".
std::string numberText(double value) {
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e15) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
    return buf;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", value);
  // Shortest form that reads back to the same value.
  for (int precision = 1; precision <= 17; ++precision) {
    char shorter[40];
    std::snprintf(shorter, sizeof shorter, "%.*g", precision, value);
    if (std::strtod(shorter, nullptr) == value) return shorter;
  }
  return buf;
}

std::string compactJson(const rapidjson::Value& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Skips white space and one sign; returns the position of what follows.
size_t skipSpaceAndSign(const std::string& text, bool* negative) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  *negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    *negative = text[i] == '-';
    ++i;
  }
  return i;
}

}  // namespace

PVParameters nonEmptyParameters(std::initializer_list<std::pair<const char*, std::string>> fields) {
  PVParameters p;
  for (const auto& [key, value] : fields) {
    if (!value.empty()) p[key] = value;
  }
  return p;
}

// The last line relies on bool being the only alternative left; std::get would throw for a further
// one.
std::string paramText(const PVParamValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (const auto* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value)) return numberText(*d);
  return std::get<bool>(value) ? "1" : "0";
}

PVField PVField::fromJson(const rapidjson::Value* value) {
  PVField field;
  if (!value) return field;
  field.json_ = compactJson(*value);
  if (value->IsNull()) {
    field.kind_ = Kind::Null;
    // JSON null is kept apart from a missing key: str() gives "<null>" here and an empty string
    // for an absent field.
    field.text_ = "<null>";
  } else if (value->IsString()) {
    field.kind_ = Kind::String;
    field.text_.assign(value->GetString(), value->GetStringLength());
  } else if (value->IsBool()) {
    field.kind_ = Kind::Bool;
    field.boolean_ = value->GetBool();
    field.number_ = field.boolean_ ? 1 : 0;
    field.text_ = field.boolean_ ? "1" : "0";
  } else if (value->IsNumber()) {
    field.kind_ = Kind::Number;
    field.number_ = value->GetDouble();
    // Integers are printed from their integer form, because the double in number_ loses digits
    // above 2^53: 9007199254740993 keeps its last 3 in the text.
    if (value->IsInt64()) {
      field.text_ = std::to_string(value->GetInt64());
    } else if (value->IsUint64()) {
      field.text_ = std::to_string(value->GetUint64());
    } else {
      field.text_ = numberText(field.number_);
    }
  } else {
    field.kind_ = value->IsArray() ? Kind::Array : Kind::Object;
    field.text_ = field.json_;
  }
  return field;
}

PVField PVField::text(std::string value) {
  // The rapidjson value only points at the string's bytes; fromJson copies them before either goes
  // away.
  rapidjson::Value v(value.data(), static_cast<rapidjson::SizeType>(value.size()));
  PVField field = fromJson(&v);
  return field;
}

PVField PVField::number(double value) {
  rapidjson::Value v(value);
  return fromJson(&v);
}

std::string PVField::str() const { return kind_ == Kind::Absent ? std::string() : text_; }

int64_t PVField::intValue() const {
  switch (kind_) {
    case Kind::Number:
      if (!std::isfinite(number_)) return 0;
      // Casting a double outside the int64_t range is undefined, so values near the limits are
      // clamped first. The cast then drops the fraction: 2.9 gives 2.
      if (number_ >= 9.2e18) return INT64_MAX;
      if (number_ <= -9.2e18) return INT64_MIN;
      return static_cast<int64_t>(number_);
    case Kind::Bool:
      return boolean_ ? 1 : 0;
    case Kind::String: {
      bool negative = false;
      size_t i = skipSpaceAndSign(text_, &negative);
      int64_t result = 0;
      for (; i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i])); ++i) {
        int digit = text_[i] - '0';
        // Tested before multiplying, so result never overflows; too long a number clamps to the
        // limit of its sign. Reading stops at the first non-digit: " -12ab" gives -12 and "abc"
        // gives 0.
        if (result > (INT64_MAX - digit) / 10) return negative ? INT64_MIN : INT64_MAX;
        result = result * 10 + digit;
      }
      return negative ? -result : result;
    }
    default:
      return 0;
  }
}

bool PVField::boolValue() const {
  switch (kind_) {
    case Kind::Number:
      return number_ != 0;
    case Kind::Bool:
      return boolean_;
    case Kind::String: {
      bool negative = false;
      size_t i = skipSpaceAndSign(text_, &negative);
      if (i >= text_.size()) return false;
      char c = text_[i];
      // After an optional sign, a leading Y or T in either case is true; otherwise the first
      // character after any zeros must be 1 to 9. So "yes" and "007" are true, "0", "0.5" and "on"
      // false.
      if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
      while (i < text_.size() && text_[i] == '0') ++i;
      return i < text_.size() && text_[i] >= '1' && text_[i] <= '9';
    }
    default:
      return false;
  }
}

const rapidjson::Value* pvMember(const rapidjson::Value* object, const char* name) {
  // FindMember needs an object, so this check lets lookups be chained on a missing parent. The
  // returned pointer refers into the document and lives no longer than it.
  if (!object || !object->IsObject()) return nullptr;
  auto it = object->FindMember(name);
  return it == object->MemberEnd() ? nullptr : &it->value;
}

// A missing reply or key gives 0, the same as a status of 0.
int64_t pvStatus(const PVReply& reply, const char* key) {
  return PVField::fromJson(pvMember(reply.get(), key)).intValue();
}

}  // namespace vorel::publisher

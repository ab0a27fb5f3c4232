/*
 * Looks up and converts JSON reply values without keeping state or reporting errors: a missing
 * member comes back as null and an unconvertible value as 0, so callers need no type checks first.
 */
#include "shell/reply_values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "rt2/core/util/json_text.h"

namespace vorel {

// The result points into the object, so it is valid only while the document lives and is not
// changed.
const rapidjson::Value* replyMember(const rapidjson::Value& object, const char* name) {
  if (!object.IsObject()) return nullptr;
  auto it = object.FindMember(name);
  if (it == object.MemberEnd() || it->value.IsNull()) return nullptr;
  return &it->value;
}

int64_t replyInteger(const rapidjson::Value& value) {
  if (value.IsInt64()) return value.GetInt64();
  if (value.IsUint64()) return static_cast<int64_t>(value.GetUint64() > INT64_MAX ? INT64_MAX : value.GetUint64());
  if (value.IsDouble()) {
    double d = value.GetDouble();
    if (!std::isfinite(d)) return 0;
    // Casting a double outside the int64 range is undefined, so both ends clamp a little early:
    // 9.21e18 gives INT64_MAX although it would still fit.
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(d);
  }
  if (value.IsBool()) return value.GetBool() ? 1 : 0;
  if (value.IsString()) return strtoll(value.GetString(), nullptr, 10);
  return 0;
}

int64_t replyCode(const rapidjson::Value& reply) {
  const rapidjson::Value* code = replyMember(reply, "code");
  return code ? replyInteger(*code) : 0;
}

std::string replyText(const rapidjson::Value& value) {
  if (value.IsString()) return std::string(value.GetString(), value.GetStringLength());
  if (value.IsInt64()) return std::to_string(value.GetInt64());
  if (value.IsUint64()) return std::to_string(value.GetUint64());
  if (value.IsDouble()) {
    char text[64];
    // Seventeen significant digits let the double be read back exactly: 0.5 gives "0.5", 0.1 gives
    // "0.10000000000000001".
    snprintf(text, sizeof text, "%.17g", value.GetDouble());
    return text;
  }
  if (value.IsBool()) return value.GetBool() ? "1" : "0";
  if (value.IsNull()) return std::string();
  return jsonToString(value);
}

}  // namespace vorel

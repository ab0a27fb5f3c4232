#pragma once
// The values the publisher SDK sends and receives.
//
// A request's parameters are a dictionary of texts, numbers and booleans.
// A reply is a parsed JSON document, or nothing when it did not decode.
// A reply model keeps each value as it arrived (a JSON number put into a
// "text" field stays a number), because callers compare some statuses by
// integer value and others by text, as the server sends them.

#include <rapidjson/document.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace vorel::publisher {

using ParamValue = std::variant<std::string, int64_t, double, bool>;
using RequestParameters = std::map<std::string, ParamValue>;

// A parameter as the form encoder and the log write it: texts as they are,
// integers in decimal, other numbers in their shortest form, booleans 1/0.
std::string paramText(const ParamValue& value);

// The parameters of a call from (key, text) pairs: an absent (empty) value
// leaves its key out, as the server expects of every optional key.
RequestParameters nonEmptyParameters(std::initializer_list<std::pair<const char*, std::string>> fields);

// A decoded reply; null when there was none or it did not decode.
using ReplyDocument = std::shared_ptr<const rapidjson::Document>;

// One value of a reply, copied out of the document.
class ReplyValue {
 public:
  enum class Kind { Absent, Null, String, Number, Bool, Array, Object };

  ReplyValue() = default;
  // Copies the value; null gives an absent field.
  static ReplyValue fromJson(const rapidjson::Value* value);
  static ReplyValue text(std::string value);
  static ReplyValue number(double value);

  Kind kind() const { return kind_; }
  bool empty() const { return kind_ == Kind::Absent; }
  bool isString() const { return kind_ == Kind::String; }
  bool isNumber() const { return kind_ == Kind::Number; }

  // The value as every reader of loose JSON reads it (jsonText,
  // jsonInteger, jsonBool): texts as they are, numbers in their shortest
  // form, booleans "1"/"0", containers as compact JSON; "" when absent or
  // JSON null.
  std::string str() const;
  int64_t intValue() const;
  bool boolValue() const;
  // Compact JSON of the value; "" when absent.
  const std::string& json() const { return json_; }

  bool operator==(const ReplyValue& other) const { return kind_ == other.kind_ && json_ == other.json_; }

 private:
  // A string, number or boolean as a JSON value again; null for the rest.
  rapidjson::Value scalar() const;

  Kind kind_ = Kind::Absent;
  std::string json_;
  std::string text_;  // str()
  double number_ = 0;    // numbers, and booleans as 1/0
  int64_t integer_ = 0;  // numbers: their integer value read from the JSON, exact beyond 2^53
};

// The member of an object; null when the value is no object or has no such
// member.
const rapidjson::Value* replyMember(const rapidjson::Value* object, const char* name);

// Integer value of a reply's status, whether it came as number or text.
int64_t replyStatus(const ReplyDocument& reply, const char* key);

}  // namespace vorel::publisher

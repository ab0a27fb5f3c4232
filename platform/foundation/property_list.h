#pragma once
// Property lists in their XML form (settings files shipped in the bundle,
// the provisioning profile). Parsing is done by libxml2, without network
// access and refusing documents that declare entities.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorel {

class PlistValue {
 public:
  enum class Type { String, Integer, Real, Bool, Date, Data, Array, Dict };

  // Defined where PlistValue is complete: a dictionary's pairs hold values.
  PlistValue();
  PlistValue(const PlistValue&);
  PlistValue(PlistValue&&) noexcept;
  PlistValue& operator=(const PlistValue&);
  PlistValue& operator=(PlistValue&&) noexcept;
  ~PlistValue();

  Type type = Type::String;
  std::string text;     // String and Date as written; Data decoded
  int64_t integer = 0;  // Integer (also Bool as 0/1)
  double real = 0.0;    // Real (also Integer)
  bool boolean = false;
  std::vector<PlistValue> array;
  std::vector<std::pair<std::string, PlistValue>> dict;  // in file order

  // The member of a dictionary, or null (also for other types).
  const PlistValue* find(std::string_view key) const;
  // True for the types a phone system keeps as numbers: integer, real and
  // boolean.
  bool isNumber() const { return type == Type::Integer || type == Type::Real || type == Type::Bool; }
  // A number's truth: non-zero.
  bool numberAsBool() const;
};

// The root value of an XML property list, or nothing (with a log line) when
// the text is not one.
std::optional<PlistValue> parsePropertyList(std::string_view xml);

}  // namespace vorel

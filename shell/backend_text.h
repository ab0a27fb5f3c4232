#pragma once
// Text operations of the operator backend client: MD5 text, the strict
// percent-escaping used for signatures, the sorted query text that is
// signed, the backend's time parameter and Base64. Any thread.

#include <map>
#include <string>
#include <string_view>

namespace vorel {

// Request parameters: texts by key (numbers are sent as decimal text).
using BackendParameters = std::map<std::string, std::string>;

class BackendText {
 public:
  // 32 lower-case hexadecimal digits of MD5 over the text's bytes.
  static std::string md5String(std::string_view text);
  // Every byte as "%XX" (upper-case hex) except ASCII letters, digits and
  // "-", "_", ".", "~".
  static std::string urlencoding(std::string_view text);
  // "key=value" pairs joined with "&", keys in numeric-aware order (runs of
  // digits compare by value, all else by character, case-sensitive: "a9"
  // before "a10", "B" before "a"); nothing escaped.
  static std::string sortedDictionary(const BackendParameters& parameters);
  // The comparison behind sortedDictionary: <0, 0, >0.
  static int numericCompare(std::string_view a, std::string_view b);
  // Whole seconds since 1970, decimal.
  static std::string getNowTimeTimestamp();
  static std::string base64Encode(std::string_view text);
};

}  // namespace vorel

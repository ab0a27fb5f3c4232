/*
 * Checks player-entered texts against fixed formats, and trims or escapes them. The telephone,
 * e-mail and password checks go through one length-limited regex helper, while the URL and number
 * checks scan characters by hand and so have no length limit. The regex objects are function-local
 * statics, built on first use and then only read. The functions share no other state and can be
 * called in any order.
 */
#include "publisher/core/text_checks.h"

#include <iconv.h>

#include <regex>

#include "platform/foundation/percent_escape.h"
#include "platform/foundation/log.h"

namespace vorel::publisher::textcheck {

namespace {

// Pattern checks run on short texts only: std::regex recurses per
// character, so a huge input must not reach it.
constexpr size_t kMaxCheckedLength = 512;

// A text over the limit counts as not matching. regex_match must consume the entire text, so a
// pattern without ^ and $ still can't accept a mere part of it.
bool wholeMatch(std::string_view text, const std::regex& pattern) {
  if (text.size() > kMaxCheckedLength) return false;
  return std::regex_match(text.begin(), text.end(), pattern);
}

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }
bool isWhiteOrNewline(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string gb18030Escaped(std::string_view text) {
  iconv_t cd = iconv_open("GB18030", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    logMessage(LOG_ERROR, "no GB18030 converter");
    return {};
  }
  // GB 18030 needs at most four bytes per character and a UTF-8 character has at least one byte,
  // so four times the input length is room enough for the single iconv call.
  std::string converted(text.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* out = converted.data();
  size_t outLeft = converted.size();
  size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return {};
  // outLeft is the unused tail. Cutting it off keeps the padding zeros from being escaped as %00.
  converted.resize(converted.size() - outLeft);
  return percentEscape(converted, [](unsigned char c) { return isAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_'; });
}

std::string trimSpacesAndTabs(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && isSpaceOrTab(text[b])) ++b;
  while (e > b && isSpaceOrTab(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

std::string trimWhitespaceAndNewlines(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && isWhiteOrNewline(text[b])) ++b;
  while (e > b && isWhiteOrNewline(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

bool isEmptyOrWhitespace(std::string_view text) { return trimWhitespaceAndNewlines(text).empty(); }

bool isTelephone(std::string_view text) {
  static const std::regex patterns[] = {
      std::regex(R"(^1(3[0-9]|5[0-35-9]|8[025-9])\d{8}$)"),
      std::regex(R"(^1(34[0-8]|(3[5-9]|5[017-9]|8[278])\d)\d{7}$)"),
      std::regex(R"(^1(3[0-2]|5[256]|8[56])\d{8}$)"),
      std::regex(R"(^1((33|53|8[09])[0-9]|349)\d{7}$)"),
      std::regex(R"(^0(10|2[0-5789]|\d{3})\d{7,8}$)"),
  };
  // One match is enough. "13812345678" fits the first pattern (1, 38, eight digits); "01012345678"
  // fits the last (0, area code 10, eight digits).
  for (const auto& p : patterns)
    if (wholeMatch(text, p)) return true;
  return false;
}

bool isEmail(std::string_view text) {
  static const std::regex pattern(
      R"((?:[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*)"
      R"(|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*"))"
      R"(@(?:(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)"
      R"(|\[(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\]))");
  // The pattern lists lower-case letters only, so a lowered copy is matched and upper-case
  // addresses pass too.
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return wholeMatch(lower, pattern);
}

bool isPasswordOfLettersAndDigits(std::string_view text) {
  // Each lookahead scans from the start without consuming anything, then .{6,20} takes the text:
  // "abc123" passes, "abcdef" has no digit and fails.
  static const std::regex pattern(R"(^(?=.*\d.*)(?=.*[a-zA-Z].*).{6,20}$)");
  return wholeMatch(text, pattern);
}

bool isURL(std::string_view text) {
  // "[a-zA-z]+://[^\s]*", written out: the scheme range runs from 'A' to
  // 'z' and so also takes [ \ ] ^ _ and `; then no white space at all.
  size_t i = 0;
  while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'z') || (text[i] >= 'a' && text[i] <= 'z'))) ++i;
  if (i == 0 || text.substr(i, 3) != "://") return false;
  for (size_t j = i + 3; j < text.size(); ++j)
    if (isWhiteOrNewline(text[j])) return false;
  return true;
}

bool isNumber(std::string_view text) {
  if (text.empty()) return false;
  // Only the characters are checked, not their arrangement, so "1.2.3" passes while "-1" fails.
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.')) return false;
  return true;
}

}  // namespace vorel::publisher::textcheck

#pragma once
// Checks and small transforms of texts the SDK's screens take from the
// player: trimming, format checks (telephone, e-mail, password, URL,
// number) and the GB 18030 escape. Stateless; any thread.

#include <string>
#include <string_view>

namespace vorel::publisher::textcheck {

// GB 18030, percent-escaped except letters, digits and "-._" (a text that
// does not convert gives "").
std::string gb18030Escaped(std::string_view text);
std::string trimSpacesAndTabs(std::string_view text);
std::string trimWhitespaceAndNewlines(std::string_view text);  // white space and line breaks
bool isEmptyOrWhitespace(std::string_view text);
bool isTelephone(std::string_view text);
bool isEmail(std::string_view text);
// 6 to 20 characters with at least one digit and one letter.
bool isPasswordOfLettersAndDigits(std::string_view text);
bool isURL(std::string_view text);
// Only digits and points, at least one character.
bool isNumber(std::string_view text);

}  // namespace vorel::publisher::textcheck

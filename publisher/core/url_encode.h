#pragma once
// Text utilities of the publisher SDK: digests, escaping, trimming, format
// checks, signed web-page arguments, SDK bundle paths, order numbers and
// time stamps, decimal money arithmetic and the keychain device
// identifier. Free functions; none keeps state.

#include <optional>
#include <string>
#include <string_view>

#include "rt2/core/util/option_keys.h"

namespace vorel::publisher::URLEncode {

inline constexpr const char* kDeviceIdKey = "com.rididevav.app.game";

// On a text.
std::string md5String(std::string_view text);  // 32 lower-case hex digits
// GB 18030, percent-escaped except letters, digits and "-._" (a text that
// does not convert gives "").
std::string URLEncodedString(std::string_view text);
std::string trimmedWhitespaceString(std::string_view text);            // spaces and tabs
std::string trimmedWhitespaceAndNewlineString(std::string_view text);  // white space and line breaks
bool isEmptyOrWhitespace(std::string_view text);
bool isTelephone(std::string_view text);
bool isEmail(std::string_view text);
bool isWeakPswd(std::string_view text);
bool isURL(std::string_view text);
bool isSignWithUserName(std::string_view sign, std::string_view userName, std::string_view appkey,
                        std::string_view sinceTime);
// "PVSDK.bundle/<name>" when the SDK bundle is shipped, else the name.
std::string getImagePath(std::string_view name);
// The file of the SDK's picture of that name (".png" added when the name
// has no extension): getImagePath of it, in the application's bundle.
std::string sdkImageNamed(std::string_view name);

// Stand-alone.
// "?gid=..&gameid=..&sid=..&username=..&logintime=..&sign=..&device=ios",
// signed with the web-signing key (setting "publisher.webSignKey").
std::string getWebViewURLArgument();
// Same, at a given time (seconds since 1970).
std::string webViewURLArgumentAt(double seconds);
std::string getBundlePath();
// Milliseconds since 1970 followed by a random 0-9999.
std::string getOrderNumber();
bool isNumber(std::string_view text);
std::string getNowTimeTimestamp();
// way "-": first minus second; "*": first times second; rounded down to
// two decimals, written without trailing zeros. Nothing for another way or
// a text that is not a decimal number.
std::optional<std::string> calculateMoney(std::string_view money, std::string_view money1, std::string_view way);
// The keychain device identifier, made once (upper-case UUID).
std::string createUUID();

// A new random UUID text, upper-case 8-4-4-4-12.
std::string newUuidString();

}  // namespace vorel::publisher::URLEncode

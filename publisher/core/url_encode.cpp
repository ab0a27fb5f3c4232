/*
 * Gathers text checks and escapes, image paths, signed web query strings, order numbers, device
 * ids and exact money arithmetic. The money path parses two texts into scaled 128-bit integers,
 * computes without floating point, cuts to two decimals and writes the result back as text. The
 * web path takes the account from ShareVale and the key from the options, and signs them with the
 * time. Most functions hold no state, but createUUID keeps its id in the keychain across calls.
 */
#include "publisher/core/url_encode.h"

#include <iconv.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/percent_escape.h"
#include "publisher/core/pv_keychain.h"
#include "publisher/core/share_vale.h"
#include "rt2/core/util/md5.h"
#include "rt2/core/util/options.h"

namespace vorel::publisher::URLEncode {

namespace {

// The server's default; a deployment sets its own through the setting.
constexpr const char* kDefaultWebSignKey = "Tv9#kQ2mZ";

// Pattern checks run on short texts only: std::regex recurses per
// character, so a huge input must not reach it.
constexpr size_t kMaxCheckedLength = 512;

// Over-long texts are reported as not matching, and a match has to cover the entire text, whether
// or not the pattern has anchors.
bool wholeMatch(std::string_view text, const std::regex& pattern) {
  if (text.size() > kMaxCheckedLength) return false;
  return std::regex_match(text.begin(), text.end(), pattern);
}

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }
bool isWhiteOrNewline(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

uint32_t random32() {
  uint32_t value = 0;
  // When OpenSSL can't supply random bytes, the standard random device does, so a value is
  // returned either way.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) {
    std::random_device device;
    value = device();
  }
  return value;
}

// True for a file or a directory alike; a stat failure of whatever kind reads as absent.
bool pathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// ---- decimal money

struct Decimal {
  // "12.50" is held as mantissa 1250 with scale 2.
  __int128 mantissa = 0;
  int scale = 0;  // value = mantissa / 10^scale
};

// The largest 38-digit number is below 2^127, so digits can be gathered up to this count without
// overflowing the signed 128-bit mantissa.
constexpr int kMaxDigits = 38;

// Accepts outer spaces, a sign, digits with one point and an exponent; anything else gives
// nullopt. For "-1.5e2" the digits give 15 with scale 1, the exponent makes the scale -1, one
// multiplication by ten gives 150 with scale 0, and the sign comes last: -150.
std::optional<Decimal> parseDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  Decimal d;
  int digits = 0;
  bool any = false, point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    any = true;
    // Zeros before the first significant digit don't use up the digit limit, but zeros after the
    // point must count toward the scale: "0.05" becomes mantissa 5, scale 2.
    if (digits == 0 && c == '0' && !point) continue;  // leading zeros
    if (digits >= kMaxDigits) {
      if (!point) return std::nullopt;  // an integer part beyond the range
      continue;                          // further fraction digits are dropped
    }
    d.mantissa = d.mantissa * 10 + (c - '0');
    if (d.mantissa != 0 || point) ++digits;
    if (point) ++d.scale;
  }
  if (!any) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
    int exponent = 0;
    bool expDigits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      expDigits = true;
      // Growth stops once the exponent reaches 1000, so it never exceeds 9999 and a long run of
      // digits can't overflow the int. The remaining digits are still consumed.
      if (exponent < 1000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (!expDigits) return std::nullopt;
    d.scale += expNegative ? exponent : -exponent;
  }
  while (i < text.size() && text[i] == ' ') ++i;
  if (i != text.size()) return std::nullopt;
  // A negative scale: multiply out while it fits.
  while (d.scale < 0) {
    // A zero mantissa never overflows here, so "0e9999" ends as plain 0, while a nonzero value too
    // large for 128 bits gives nullopt.
    if (__builtin_mul_overflow(d.mantissa, static_cast<__int128>(10), &d.mantissa)) return std::nullopt;
    ++d.scale;
  }
  // Besides being negligible, such a scale would make the digit-by-digit loops in the callers
  // long.
  if (d.scale > 1000) return Decimal{};  // below any amount: zero
  if (negative) d.mantissa = -d.mantissa;
  return d;
}

// C++ division truncates toward zero, so a negative value with a remainder needs one less: -125 /
// 10 gives -12, corrected to -13.
__int128 floorDiv(__int128 value, __int128 divisor) {
  __int128 q = value / divisor;
  if (value % divisor != 0 && value < 0) --q;
  return q;
}

// Drops the last digit toward negative infinity.
void dropDigit(Decimal& d) {
  d.mantissa = floorDiv(d.mantissa, 10);
  --d.scale;
}

std::string writeDecimal(Decimal d) {
  // Trailing fraction zeros go, so 1250 with scale 2 is written "12.5" and 100 with scale 2 is
  // written "1".
  while (d.scale > 0 && d.mantissa % 10 == 0) {
    d.mantissa /= 10;
    --d.scale;
  }
  bool negative = d.mantissa < 0;
  // Negating in the unsigned type is defined even for the lowest 128-bit value, whose magnitude
  // has no signed counterpart.
  unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(d.mantissa) : d.mantissa;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude);
  if (d.scale > 0) {
    // Pads so that a digit stands before the point: mantissa 5 with scale 2 becomes "005", then
    // "0.05".
    if (static_cast<int>(digits.size()) <= d.scale) digits.insert(0, d.scale - digits.size() + 1, '0');
    digits.insert(digits.size() - d.scale, ".");
  }
  if (negative && d.mantissa != 0) digits.insert(0, "-");
  return digits;
}

}  // namespace

std::string md5String(std::string_view text) { return md5HexString(text); }

// Converts UTF-8 to GB 18030 and percent-escapes the resulting bytes. Invalid or incomplete UTF-8
// makes iconv fail, and the result is then empty rather than a partial text.
std::string URLEncodedString(std::string_view text) {
  iconv_t cd = iconv_open("GB18030", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    logMessage(LOG_ERROR, "no GB18030 converter");
    return {};
  }
  // No UTF-8 byte can lead to more than four GB 18030 bytes, so one iconv call has enough room.
  std::string converted(text.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* out = converted.data();
  size_t outLeft = converted.size();
  size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return {};
  converted.resize(converted.size() - outLeft);
  return percentEscape(converted, [](unsigned char c) { return isAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_'; });
}

std::string trimmedWhitespaceString(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && isSpaceOrTab(text[b])) ++b;
  while (e > b && isSpaceOrTab(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

std::string trimmedWhitespaceAndNewlineString(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && isWhiteOrNewline(text[b])) ++b;
  while (e > b && isWhiteOrNewline(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

bool isEmptyOrWhitespace(std::string_view text) { return trimmedWhitespaceAndNewlineString(text).empty(); }

bool isTelephone(std::string_view text) {
  static const std::regex patterns[] = {
      std::regex(R"(^1(3[0-9]|5[0-35-9]|8[025-9])\d{8}$)"),
      std::regex(R"(^1(34[0-8]|(3[5-9]|5[017-9]|8[278])\d)\d{7}$)"),
      std::regex(R"(^1(3[0-2]|5[256]|8[56])\d{8}$)"),
      std::regex(R"(^1((33|53|8[09])[0-9]|349)\d{7}$)"),
      std::regex(R"(^0(10|2[0-5789]|\d{3})\d{7,8}$)"),
  };
  for (const auto& p : patterns)
    if (wholeMatch(text, p)) return true;
  return false;
}

// The part before the @ may be dotted words or a quoted string; the part after it a dotted domain
// or an IPv4 address in square brackets. Case is folded first because the pattern knows only lower
// case.
bool isEmail(std::string_view text) {
  static const std::regex pattern(
      R"((?:[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*)"
      R"(|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*"))"
      R"(@(?:(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)"
      R"(|\[(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\]))");
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return wholeMatch(lower, pattern);
}

// True means the text has 6 to 20 characters with at least one digit and one ASCII letter.
bool isWeakPswd(std::string_view text) {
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

// Rebuilds the same field layout that webViewURLArgumentAt signs and compares the hex digests
// exactly, so field order and letter case both matter.
bool isSignWithUserName(std::string_view sign, std::string_view userName, std::string_view appkey,
                        std::string_view sinceTime) {
  std::string text = "username=" + std::string(userName) + "&appkey=" + std::string(appkey) +
                     "&logintime=" + std::string(sinceTime);
  return sign == md5String(text);
}

// The result is relative to bundleDir(), which sdkImageNamed puts in front. The folder prefix
// appears only when PVSDK.bundle exists.
std::string getImagePath(std::string_view name) {
  if (pathExists(bundleDir() + "/PVSDK.bundle")) return "PVSDK.bundle/" + std::string(name);
  return std::string(name);
}

std::string sdkImageNamed(std::string_view name) {
  std::string file(name);
  // A dot anywhere counts as an extension: "logo" becomes "logo.png", while "logo.jpg" stays as it
  // is.
  if (file.find('.') == std::string::npos) file += ".png";
  return bundleDir() + "/" + getImagePath(file);
}

std::string getBundlePath() {
  std::string path = bundleDir() + "/PVSDK.bundle";
  // The error_code overloads report failures through ec instead of throwing. A missing or empty
  // PVSDK.bundle falls back to the main bundle folder.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec) && !std::filesystem::is_empty(path, ec)) return path;
  return bundleDir();
}

std::string webViewURLArgumentAt(double seconds) {
  auto share = ShareVale::sharedInstance();
  char when[48];
  // The time is rounded to whole seconds once, and this same text goes into both the signature and
  // the query. Formatting it separately could make the two disagree.
  std::snprintf(when, sizeof when, "%.0f", seconds);
  std::string key = getStringOption(kWebSignKeyOption, kDefaultWebSignKey);
  std::string userName = share->userName();
  std::string sign = md5String("username=" + userName + "&appkey=" + key + "&logintime=" + when);
  std::string gameID = share->gameID();
  return "?gid=" + gameID + "&gameid=" + gameID + "&sid=" + share->sid() + "&username=" + userName +
         "&logintime=" + when + "&sign=" + sign + "&device=ios";
}

std::string getWebViewURLArgument() { return webViewURLArgumentAt(nowSeconds()); }

// Joins the time in milliseconds and a number from 0 to 9999. That number isn't zero-padded, so
// the length varies: 1700000000123 and 42 give "170000000012342".
std::string getOrderNumber() {
  double ms = nowSeconds() * 1000.0;
  uint32_t r = (random32() + 1000u) % 10000u;  // the sum wraps at 2^32
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.f%ld", ms, static_cast<long>(r));
  return buf;
}

bool isNumber(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.')) return false;
  return true;
}

std::string getNowTimeTimestamp() {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%0.f", nowSeconds());
  return buf;
}

// Multiplies or subtracts exactly, then cuts to two decimals toward negative infinity. "19.99" *
// "0.85" is 1999 * 85 = 169915 with scale 4, cut to 1699 with scale 2: "16.99". Another operator
// or an unreadable amount gives nullopt.
std::optional<std::string> calculateMoney(std::string_view money, std::string_view money1, std::string_view way) {
  if (way != "-" && way != "*") return std::nullopt;
  std::optional<Decimal> a = parseDecimal(money);
  std::optional<Decimal> b = parseDecimal(money1);
  if (!a || !b) return std::nullopt;
  Decimal result;
  if (way == "*") {
    __int128 product;
    while (__builtin_mul_overflow(a->mantissa, b->mantissa, &product)) {
      // Precision far below a cent goes first.
      Decimal& finer = a->scale >= b->scale ? *a : *b;
      // Neither operand is cut below two decimals. If the product still doesn't fit when the finer
      // one is down to two, there is no result.
      if (finer.scale <= 2) return std::nullopt;
      dropDigit(finer);
    }
    result = {product, a->scale + b->scale};
  } else {
    // Each pass narrows the gap between the scales by one, preferably by widening the coarser
    // number, which loses nothing. For "10" - "0.5", 10 becomes 100 with scale 1, and 100 - 5 = 95
    // is written "9.5".
    while (a->scale != b->scale) {
      Decimal& coarser = a->scale < b->scale ? *a : *b;
      Decimal& finer = a->scale < b->scale ? *b : *a;
      __int128 widened;
      if (__builtin_mul_overflow(coarser.mantissa, static_cast<__int128>(10), &widened)) {
        if (finer.scale <= 2) return std::nullopt;
        dropDigit(finer);
      } else {
        coarser.mantissa = widened;
        ++coarser.scale;
      }
    }
    if (__builtin_sub_overflow(a->mantissa, b->mantissa, &result.mantissa)) return std::nullopt;
    // Both scales are equal by now, so either serves. Flooring the surplus digits moves negative
    // results away from zero: "1" - "1.005" gives -5 with scale 3 and ends as "-0.01".
    result.scale = a->scale;
  }
  while (result.scale > 2) dropDigit(result);
  return writeDecimal(result);
}

std::string newUuidString() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    std::random_device device;
    for (auto& b : bytes) b = static_cast<unsigned char>(device());
  }
  // Only the upper half of the byte is fixed: 0xAB becomes 0x4B, so the third group starts with 4.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // 32 hex digits, four hyphens and the terminating zero make 37.
  char out[37];
  std::snprintf(out, sizeof out, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return out;
}

// Returns the stored id if there is a non-empty one; otherwise it makes a new one and saves it
// under the same key, where later calls look first.
std::string createUUID() {
  std::optional<std::string> stored = PVKeyChain::load(kDeviceIdKey);
  if (stored && !stored->empty()) return *stored;
  std::string made = newUuidString();
  PVKeyChain::save(kDeviceIdKey, made);
  return made;
}

}  // namespace vorel::publisher::URLEncode

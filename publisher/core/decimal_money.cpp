/*
 * Does decimal arithmetic on 128-bit integers that carry a decimal scale. Calculate parses both
 * texts, brings them together by product or by aligned subtraction, cuts the result to two
 * decimals and writes it. Digits are dropped one at a time toward negative infinity, which gives
 * the same result as one single floor. Input that cannot be parsed or does not fit ends in an
 * empty optional.
 */
#include "publisher/core/decimal_money.h"

#include <algorithm>

namespace vorel::publisher::decimalmoney {

namespace {

// "12.50" is mantissa 1250 with scale 2. The same value may also be 125 with scale 1, so scales
// must be aligned before mantissas are subtracted.
struct Decimal {
  __int128 mantissa = 0;
  int scale = 0;  // value = mantissa / 10^scale
};

// The largest 38-digit number is below 2^127, about 1.7 * 10^38, so adding digits in parseDecimal
// needs no overflow check.
constexpr int kMaxDigits = 38;

// Accepts ".5" and "5." but not "." alone. An unexpected character, such as a second point or a
// comma, ends the digit loop and then fails the end-of-text test.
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
    if (digits == 0 && c == '0' && !point) continue;  // leading zeros
    if (digits >= kMaxDigits) {
      if (!point) return std::nullopt;  // an integer part beyond the range
      continue;                          // further fraction digits are dropped
    }
    d.mantissa = d.mantissa * 10 + (c - '0');
    // Zeros after the point count as digits even while the mantissa is 0, so "0.001" has three and
    // the scale stays bounded too.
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
      // Stops growing at four digits, so a long exponent cannot overflow the int.
      if (exponent < 1000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (!expDigits) return std::nullopt;
    // "1.5e3" is mantissa 15 with scale 1 - 3 = -2, which the loop below multiplies out to 1500.
    d.scale += expNegative ? exponent : -exponent;
  }
  while (i < text.size() && text[i] == ' ') ++i;
  if (i != text.size()) return std::nullopt;
  // A negative scale: multiply out while it fits.
  while (d.scale < 0) {
    if (__builtin_mul_overflow(d.mantissa, static_cast<__int128>(10), &d.mantissa)) return std::nullopt;
    ++d.scale;
  }
  if (d.scale > 1000) return Decimal{};  // below any amount: zero
  if (negative) d.mantissa = -d.mantissa;
  return d;
}

__int128 floorDiv(__int128 value, __int128 divisor) {
  __int128 q = value / divisor;
  // Division truncates toward zero, so a negative value with a remainder needs one less: -125 by
  // 10 gives -12, then -13. The divisor must be positive.
  if (value % divisor != 0 && value < 0) --q;
  return q;
}

// Drops the last digit toward negative infinity.
void dropDigit(Decimal& d) {
  d.mantissa = floorDiv(d.mantissa, 10);
  --d.scale;
}

std::string writeDecimal(Decimal d) {
  while (d.scale > 0 && d.mantissa % 10 == 0) {
    d.mantissa /= 10;
    --d.scale;
  }
  bool negative = d.mantissa < 0;
  // Negated as unsigned, because the lowest signed value has no positive counterpart.
  unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(d.mantissa) : d.mantissa;
  // The digits last first, then turned round; the text is then appended
  // piece by piece. (Inserting into the text's middle made GCC 12 warn of
  // overlapping copies of impossible sizes, a known false alarm.)
  std::string digits;
  do {
    digits.push_back(static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude);
  if (d.scale > 0 && static_cast<int>(digits.size()) <= d.scale) {
    // Mantissa 5 with scale 2 becomes "500", reversed "005", and is written as "0.05".
    digits.append(static_cast<size_t>(d.scale) - digits.size() + 1, '0');  // leading zeros, still reversed
  }
  std::reverse(digits.begin(), digits.end());
  std::string text;
  if (negative && d.mantissa != 0) text.push_back('-');
  if (d.scale > 0) {
    size_t point = digits.size() - static_cast<size_t>(d.scale);
    text.append(digits, 0, point);
    text.push_back('.');
    text.append(digits, point, std::string::npos);
  } else {
    text += digits;
  }
  return text;
}

}  // namespace

std::optional<std::string> calculate(std::string_view money, std::string_view money1, std::string_view way) {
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
      // Digits are given up only beyond the second decimal; if the product still does not fit,
      // there is no result.
      if (finer.scale <= 2) return std::nullopt;
      dropDigit(finer);
    }
    // Scales add up: 1.25 * 0.3 is 125 * 3 = 375 with scale 3, cut to 37 with scale 2, "0.37".
    result = {product, a->scale + b->scale};
  } else {
    // Each pass closes the gap by one digit, so the loop ends. For 10 - 0.015 the 10 widens to
    // 10000 at scale 3, leaving 9985, which is cut to "9.98".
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
    result.scale = a->scale;
  }
  while (result.scale > 2) dropDigit(result);
  return writeDecimal(result);
}

}  // namespace vorel::publisher::decimalmoney

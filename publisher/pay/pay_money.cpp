/*
 * Runs amounts through decimalmoney::calculate as text, so a double enters only as a factor
 * printed by factorText and leaves only through coins and floatValue. A text the arithmetic
 * refuses gives nothing from times and minus but 0 from the rounding functions and coins, so a
 * caller that must tell a bad amount from zero asks isAmount first.
 */
#include "publisher/pay/pay_money.h"

#include <cstdio>
#include <cstdlib>

#include "publisher/core/decimal_money.h"
#include "publisher/core/text_checks.h"

namespace vorel::publisher::paymoney {

std::string factorText(double factor) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", factor);
  return buf;
}

std::optional<std::string> times(const std::string& amount, double factor) {
  return decimalmoney::calculate(amount, factorText(factor), "*");
}

std::optional<std::string> minus(const std::string& amount, const std::string& value) {
  return decimalmoney::calculate(amount, value, "-");
}

// Only the sign is looked at: "-0.50" becomes "0", while an empty text comes back empty.
std::string atLeastZero(const std::string& amount) {
  return !amount.empty() && amount[0] == '-' ? "0" : amount;
}

int64_t wholeRoundedUp(const std::string& amount) {
  // Normalised by the arithmetic itself (an exact product with 1).
  std::optional<std::string> text = decimalmoney::calculate(amount, "1", "*");
  if (!text) return 0;
  bool negative = !text->empty() && (*text)[0] == '-';
  std::string digits = negative ? text->substr(1) : *text;
  size_t dot = digits.find('.');
  int64_t whole = std::strtoll(digits.substr(0, dot).c_str(), nullptr, 10);
  // The dot test must come first: with no dot, npos + 1 wraps to 0 and the search would take whole
  // digits for a fraction. "54.00" stays 54, "54.01" becomes 55.
  bool fraction = dot != std::string::npos && digits.find_first_not_of('0', dot + 1) != std::string::npos;
  // Dropping the fraction already rounds a negative amount up: "-2.5" gives -2.
  if (negative) return -whole;
  return fraction ? whole + 1 : whole;
}

int64_t coinsRoundedUp(const std::string& amount) {
  // Scaled before rounding: 5.41 yuan is 54.1 coins and so 55, where rounding the yuan first would
  // give 60.
  std::optional<std::string> text = decimalmoney::calculate(amount, std::to_string(kCoinsPerYuan), "*");
  return text ? wholeRoundedUp(*text) : 0;
}

double coins(const std::string& amount) {
  std::optional<std::string> text = decimalmoney::calculate(amount, std::to_string(kCoinsPerYuan), "*");
  return text ? std::strtod(text->c_str(), nullptr) : 0;
}

bool isAmount(const std::string& text) {
  return textcheck::isNumber(text) && decimalmoney::calculate(text, "1", "*").has_value();
}

double floatValue(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

}  // namespace vorel::publisher::paymoney

/*
 * Turns a decimal text, or a double by way of its JSON text, into whole cents using integer
 * arithmetic, so no binary rounding enters the sum.
 */
#include "platform/channel/pay_amount.h"

#include <cmath>

#include "platform/foundation/json_reader.h"

namespace vorel::channel {

namespace {
// Leading zeros count too. The largest result, 999999999999999 cents, is far inside int64_t.
constexpr size_t kMaxWholeDigits = 13;
}  // namespace

std::optional<int64_t> payAmountCents(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t\r\n"), end = text.find_last_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return std::nullopt;
  text = text.substr(begin, end - begin + 1);
  size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (whole.size() > kMaxWholeDigits) return std::nullopt;
  int64_t cents = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    cents = cents * 10 + (c - '0');
  }
  cents *= 100;
  // "1.239" gives 100 + 20 + 3 = 123. Later digits add nothing but are still checked, which also
  // rejects a second point.
  for (size_t i = 0; i < fraction.size(); ++i) {
    char c = fraction[i];
    if (c < '0' || c > '9') return std::nullopt;
    if (i == 0) cents += (c - '0') * 10;
    if (i == 1) cents += c - '0';
  }
  if (cents < 1) return std::nullopt;
  return cents;
}

std::optional<int64_t> payAmountCents(double amount) {
  if (!std::isfinite(amount)) return std::nullopt;
  return payAmountCents(jsonNumberText(amount));
}

}  // namespace vorel::channel

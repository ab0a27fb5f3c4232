#pragma once
// The pay screens' money: amounts travel as decimal texts in yuan, one
// yuan is ten platform coins, and every product or difference goes through
// the SDK's decimal arithmetic (decimalmoney::calculate), never through
// binary floating point, so that 5.4 yuan is 54 coins and not 55.
// Stateless; any thread.

#include <cstdint>
#include <optional>
#include <string>

namespace vorel::publisher::paymoney {

inline constexpr int kCoinsPerYuan = 10;

// A factor as the arithmetic takes it: "%f" (0.9 gives "0.900000").
std::string factorText(double factor);
// amount × factor, rounded down to cents; nothing when the amount is no
// decimal number.
std::optional<std::string> times(const std::string& amount, double factor);
// amount − value; nothing when either is no decimal number.
std::optional<std::string> minus(const std::string& amount, const std::string& value);
// "0" for a negative amount, else the amount.
std::string atLeastZero(const std::string& amount);
// The smallest whole number not below the decimal amount (0 for a text
// that is no decimal number).
int64_t wholeRoundedUp(const std::string& amount);
// The amount in coins, rounded up to a whole coin.
int64_t coinsRoundedUp(const std::string& amount);
// The amount in coins as a decimal (for "%.f" list prices).
double coins(const std::string& amount);
// Whether the text is an amount the arithmetic can take.
bool isAmount(const std::string& text);
// A text read as a float, the way the server's numbers are read (0 when
// not a number).
double floatValue(const std::string& text);

}  // namespace vorel::publisher::paymoney

#pragma once
// The SDK's decimal money arithmetic: amounts are decimal texts, worked
// out exactly (never through binary floating point) and rounded down to
// cents. Stateless; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace vorel::publisher::decimalmoney {

// way "-": first minus second; "*": first times second; rounded down to
// two decimals, written without trailing zeros. Nothing for another way or
// a text that is not a decimal number.
std::optional<std::string> calculate(std::string_view money, std::string_view money1, std::string_view way);

}  // namespace vorel::publisher::decimalmoney

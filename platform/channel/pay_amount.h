#pragma once
// The one rule for an amount a game asks to pay, used where a payment
// enters (the script command bridge) and where the SDK takes it (its
// facade): a plain decimal number of yuan (digits with at most one point
// among them, white space around it allowed; no sign, exponent,
// hexadecimal, "nan" or "inf"), at most 13 digits before the point (what a
// double still carries to the cent), worth at least one whole cent.
// Fractions of a cent are dropped, as the pay centre counts them.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorel::channel {

// The amount in whole cents; nothing for an amount that is no price.
std::optional<int64_t> payAmountCents(std::string_view text);
// A number the game sent, read through its shortest decimal form.
std::optional<int64_t> payAmountCents(double amount);

}  // namespace vorel::channel

#pragma once
// Form fields as the HTTP client writes them: "key=value" pairs in key
// order joined by "&", keys and values percent-escaped (UTF-8, upper-case
// hex) except letters, digits and "-._~/?". Stateless; any thread.

#include <string>
#include <string_view>

#include "publisher/core/api_values.h"

namespace vorel::publisher {

std::string formPercentEscape(std::string_view text);
std::string formQueryString(const RequestParameters& parameters);

}  // namespace vorel::publisher

#pragma once
// Percent-encoding of a request URL before it goes on the wire. Bytes
// outside the characters a URL query may hold are encoded; an escape that
// is already there ('%' and two hex digits) is kept, so a URL that was
// encoded before is not encoded twice. The scheme and authority are left
// as written (an IPv6 literal keeps its brackets).

#include <string>
#include <string_view>

namespace vorel {

std::string percentEncodeUrl(std::string_view url);

}  // namespace vorel

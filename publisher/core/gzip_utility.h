#pragma once
// gzip for the publisher's request and reply bodies, over zlib, each in one
// stream over the whole input. Stateless; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace vorel::publisher::Gzip {

// The gzip stream of the bytes (default level); nothing for empty input or
// a zlib error (logged with zlib's code).
std::optional<std::string> gzipData(std::string_view bytes);
// The inflated bytes of a gzip or zlib stream (the header is recognised);
// nothing for empty input, a damaged or cut stream (logged).
std::optional<std::string> uncompressZippedData(std::string_view bytes);

}  // namespace vorel::publisher::Gzip

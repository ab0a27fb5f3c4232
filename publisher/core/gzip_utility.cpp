#include "publisher/core/gzip_utility.h"

#include <zlib.h>

#include "platform/foundation/log.h"

namespace vorel::publisher::Gzip {

namespace {

// Replies are small; this only bounds what a hostile stream can make us
// allocate (a "zip bomb").
constexpr size_t kMaxInflatedBytes = 64u << 20;

}  // namespace

std::optional<std::string> gzipData(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  z_stream stream{};
  // Window bits 31: deflate with a gzip wrapper.
  int rc = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) {
    logMessage(LOG_ERROR, "gzip: deflateInit2 failed with zlib code %d", rc);
    return std::nullopt;
  }
  std::string out;
  out.resize(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  rc = deflate(&stream, Z_FINISH);
  if (rc != Z_STREAM_END) {
    logMessage(LOG_ERROR, "gzip: deflate failed with zlib code %d", rc);
    deflateEnd(&stream);
    return std::nullopt;
  }
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::optional<std::string> uncompressZippedData(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  z_stream stream{};
  // Window bits 47: gzip or zlib header, detected.
  int rc = inflateInit2(&stream, 47);
  if (rc != Z_OK) {
    logMessage(LOG_ERROR, "gunzip: inflateInit2 failed with zlib code %d", rc);
    return std::nullopt;
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char chunk[16384];
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    rc = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - stream.avail_out);
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK && out.size() <= kMaxInflatedBytes) continue;
    // Z_BUF_ERROR here means the input ended before the stream did.
    logMessage(LOG_ERROR, "gunzip: inflate failed with zlib code %d", rc == Z_OK ? Z_MEM_ERROR : rc);
    inflateEnd(&stream);
    return std::nullopt;
  }
  inflateEnd(&stream);
  return out;
}

}  // namespace vorel::publisher::Gzip

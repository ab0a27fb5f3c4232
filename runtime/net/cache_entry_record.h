#pragma once
// What the disk cache keeps beside a stored reply, in its "#header" side
// file: first the cache's own record of the entry (the URL it answers, the
// body's length, when it was saved, the request headers its Vary names),
// then, after a blank line, the server's headers as they came. The two
// parts never mix: a server header named like one of the cache's fields is
// only a server header.
//
//   vorel cache entry 2\r\n
//   URL: <absolute URL>\r\n
//   Length: <bytes of the data file>\r\n
//   Vorel-Response-Time: <seconds since 1970>\r\n
//   Vorel-Save-Time: <the same>\r\n
//   Vary-Sent: <name>=<value>\r\n    (or Vary-Absent: <name>, one per name)
//   \r\n
//   <server headers, "name: value\r\n" each>
//
// Values are stored with '%', '=', controls and blanks percent-escaped, so no
// text can end a line or be trimmed away. Side files of earlier versions
// (server and cache lines in one list) are not records: their entries are
// fetched again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/net/disk_cache.h"

namespace vorel {

struct CacheEntryRecord {
  std::string url;           // the absolute URL the reply answered
  uint64_t length = 0;       // bytes of the data file
  int64_t savedAt = 0;       // seconds since 1970 at which the reply finished
  // Each header name the reply's Vary lists (lower case) with the value the
  // request sent for it; none when the request did not send it.
  std::vector<std::pair<std::string, std::optional<std::string>>> varied;
  HttpResponseHeader server;  // the server's headers
};

std::string serializeCacheEntry(const CacheEntryRecord& record);
// False for any other text (an earlier version's side file, a cut or
// damaged one).
bool parseCacheEntry(std::string_view text, CacheEntryRecord* record);
// The record kept beside a data file; false when there is none.
bool readCacheEntry(const std::string& dataFile, CacheEntryRecord* record);

// The names the reply's Vary lists, each with the request's value (request
// lines "name: value"; several lines of one name join with ", "). False for
// "Vary: *", which no later request can match.
bool varyOfRequest(const HttpResponseHeader& server, const std::vector<std::string>& requestHeaders,
                   std::vector<std::pair<std::string, std::optional<std::string>>>* varied);

// True when the record may answer a request of url with these headers: it
// names that URL, its data file has the stored length, and every header
// its Vary names has the value the stored request sent.
bool recordAnswers(const CacheEntryRecord& record, const std::string& dataFile, const std::string& url,
                   const std::vector<std::string>& requestHeaders);

// True when the server allows keeping the reply at all: no "no-store" and
// no "Vary: *".
bool replyMayBeStored(const HttpResponseHeader& server);

}  // namespace vorel

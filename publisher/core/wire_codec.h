#pragma once
// The publisher API's wire format for scrambled requests and replies.
//
// A request body is: the parameters as compact JSON, base64 with lines of
// 64 characters separated by CR LF, each character (line breaks included)
// shifted by the code unit of the codec table's entry at its position
// mod 64, the shifted values in decimal joined by "_", framed as "x...y",
// the whole gzipped. A reply is undone the same way backwards; its base64
// must carry no line breaks.
//
// The codec table is the shared key of client and server. It comes from
// the setting "publisher.codecTable" (64 characters) of the settings given
// when that is set and valid, else from the built-in default; a build for a
// real server sets its table there. Stateless apart from reading the
// setting; any thread.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "publisher/core/api_values.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"

namespace vorel::publisher::WireCodec {

// The wrong codec-table settings a sender has reported: a wrong value is
// logged once by each sender that keeps one, not on every request (without
// one, every time). Any thread.
struct TableReports {
  std::mutex mutex;
  std::string lastReported;
};

// The request body; nothing (logged) when the parameters cannot be written
// as JSON (a text that is not UTF-8, a number that is not finite).
std::optional<std::string> codingJSON(const RequestParameters& parameters, const RuntimeOptions& settings,
                                      TableReports* reports = nullptr);
// The decoded reply, or null (a parse error is logged).
ReplyDocument decodingJSON(std::string_view replyBytes, const RuntimeOptions& settings,
                           TableReports* reports = nullptr);
// The JSON of the gunzipped bytes, without unscrambling; null on error.
ReplyDocument decodeReply(std::string_view replyBytes);

// The 64 entries of the codec table, built afresh.
std::vector<std::string> getArray(const RuntimeOptions& settings, TableReports* reports = nullptr);
// The text's characters (UTF-8 sequences) as one-character texts, in order.
std::vector<std::string> splitTable(std::string_view text);

// The parameters as compact JSON; nothing when they cannot be written.
std::optional<std::string> parametersJson(const RequestParameters& parameters, std::string* error = nullptr);
// Base64 with CR LF after every 64 characters (none at the end).
std::string base64WithLineBreaks(std::string_view bytes);

}  // namespace vorel::publisher::WireCodec

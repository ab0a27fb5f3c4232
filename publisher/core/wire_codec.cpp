/*
 * Turns request parameters into the scrambled, gzipped body and turns replies back into JSON
 * documents. codingJSON chains parametersJson, base64WithLineBreaks, the table shift and gzip;
 * decodingJSON runs the inverse and ends in replyOf, which decodeReply reaches straight after
 * gunzipping. Both directions read the table anew through tableUnits and getArray, so a changed
 * setting takes effect with the next message. Nothing outlasts a call except what the caller's
 * TableReports remembers.
 */
#include "publisher/core/wire_codec.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>
#include <climits>
#include <mutex>

#include "platform/foundation/json_reader.h"
#include "platform/foundation/log.h"
#include "publisher/core/gzip_utility.h"
#include "runtime/core/util/options.h"
#include "runtime/core/util/text_codec.h"

namespace vorel::publisher::WireCodec {

namespace {

// The built-in table; a deployment against a real server replaces it
// through the setting.
constexpr char kDefaultTable[] = "Q7mZ2pXa9LkT0vRc4HwN8bYf1GjS6dUe3KxM5qVi+/PnBhAtCrDsEgFlIoJuOyWz";
// The 65 is 64 entries and the terminating zero. The entries are ASCII, so splitTable gives back
// exactly 64 one-byte texts.
static_assert(sizeof(kDefaultTable) == 65, "the codec table has 64 entries");

// The first UTF-16 code unit of each table entry.
std::vector<char16_t> tableUnits(const RuntimeOptions& settings, TableReports* reports) {
  std::vector<char16_t> units;
  units.reserve(64);
  for (const std::string& entry : getArray(settings, reports)) {
    std::u16string utf16 = utf8ToUtf16String(entry);
    // An entry that converts to nothing still adds a unit, so the callers' index mod 64 stays in
    // range. An entry that needs a surrogate pair counts with its first half only.
    units.push_back(utf16.empty() ? u'\0' : utf16[0]);
  }
  return units;
}

// The integer value of a text the way the platform reads one: white space,
// an optional sign, leading digits; saturating at the int range.
int32_t leadingInt(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    // Checked after every digit, so a digit run of any length stays far inside int64_t. "-12x"
    // gives -12, and a text without digits gives 0.
    if (value > INT32_MAX) return negative ? INT32_MIN : INT32_MAX;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

bool isBase64Char(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/';
}

// Strict base64: only the alphabet, padding at the end, whole groups.
std::optional<std::string> strictBase64Decode(std::u16string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == u'=') ++padding;
  std::string ascii;
  ascii.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (i >= text.size() - padding) {
      ascii.push_back('=');
      continue;
    }
    // Past this check c is ASCII, so the narrowing below loses nothing. A CR or LF fails here, and
    // so does a third "=" at the end, since at most two count as padding.
    if (!isBase64Char(c)) return std::nullopt;
    ascii.push_back(static_cast<char>(c));
  }
  return base64Decode(ascii);
}

ReplyDocument replyOf(std::string_view text) {
  auto doc = std::make_shared<rapidjson::Document>();
  std::string error;
  if (!vorel::parseJson(text, doc.get(), &error)) {
    logMessage(LOG_WARNING, "JSON序列化失败----%s", error.c_str());
    return nullptr;
  }
  return doc;
}

}  // namespace

std::vector<std::string> splitTable(std::string_view text) {
  std::vector<std::string> chars;
  size_t i = 0;
  while (i < text.size()) {
    size_t length = static_cast<size_t>(utf8SequenceLength(static_cast<uint8_t>(text[i])));
    // A length of 0, or a sequence cut off by the end of the text, makes the single byte an entry
    // of its own, so the loop moves on.
    if (length == 0 || i + length > text.size()) length = 1;
    chars.emplace_back(text.substr(i, length));
    i += length;
  }
  return chars;
}

std::vector<std::string> getArray(const RuntimeOptions& settings, TableReports* reports) {
  std::string configured = settings.getString(kCodecTableOption);
  if (!configured.empty()) {
    std::vector<std::string> entries = splitTable(configured);
    // Counts characters, not bytes: 64 three-byte characters pass, while 64 bytes of two-byte
    // characters make 32 entries and fall back to the built-in table.
    if (entries.size() == 64) return entries;
    bool report = true;
    if (reports) {
      // Not held while logging: the log's observers run in that call.
      std::lock_guard<std::mutex> lock(reports->mutex);
      // Only the latest wrong value is remembered: the wrong settings A, A, B, A in turn are
      // logged three times.
      report = reports->lastReported != configured;
      reports->lastReported = configured;
    }
    if (report)
      logMessage(LOG_ERROR, "setting %s has %zu characters, 64 needed; using the built-in table", kCodecTableOption,
                 entries.size());
  }
  return splitTable(kDefaultTable);
}

std::optional<std::string> parametersJson(const RequestParameters& parameters, std::string* error) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator,
                    rapidjson::kWriteValidateEncodingFlag>
      writer(buffer);
  bool ok = writer.StartObject();
  for (const auto& [key, value] : parameters) {
    if (!ok) break;
    ok = writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
    if (!ok) {
      if (error) *error = "a key is not UTF-8 text";
      return std::nullopt;
    }
    if (const auto* s = std::get_if<std::string>(&value)) {
      ok = writer.String(s->data(), static_cast<rapidjson::SizeType>(s->size()));
      if (!ok && error) *error = "the value of \"" + key + "\" is not UTF-8 text";
    } else if (const auto* i = std::get_if<int64_t>(&value)) {
      ok = writer.Int64(*i);
    } else if (const auto* d = std::get_if<double>(&value)) {
      ok = writer.Double(*d);
      if (!ok && error) *error = "the value of \"" + key + "\" is not a finite number";
    } else {
      ok = writer.Bool(std::get<bool>(value));
    }
  }
  // Catches a failure in the last value, which the check at the top of the loop no longer sees, so
  // a half-written object is not returned.
  if (!ok) return std::nullopt;
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string base64WithLineBreaks(std::string_view bytes) {
  std::string plain = base64Encode(bytes.data(), bytes.size());
  std::string out;
  // Two bytes for each 64 characters is size / 32: 128 characters reserve 4 bytes for breaks and
  // use 2, as the last line has none.
  out.reserve(plain.size() + plain.size() / 32 + 2);
  for (size_t i = 0; i < plain.size(); i += 64) {
    if (i) out += "\r\n";
    out.append(plain, i, 64);
  }
  return out;
}

std::optional<std::string> codingJSON(const RequestParameters& parameters, const RuntimeOptions& settings,
                                      TableReports* reports) {
  std::string error;
  std::optional<std::string> json = parametersJson(parameters, &error);
  if (!json) {
    logMessage(LOG_ERROR, "JSON序列化失败----%s", error.c_str());
    return std::nullopt;
  }
  std::string base64 = base64WithLineBreaks(*json);
  std::vector<char16_t> units = tableUnits(settings, reports);
  std::string framed = "x";
  framed.reserve(base64.size() * 4 + 2);
  // Base64 is ASCII, so each byte is one UTF-16 code unit.
  for (size_t i = 0; i < base64.size(); ++i) {
    if (i) framed.push_back('_');
    // The position counts line breaks too. JSON of a non-empty parameter set begins with "ey" in
    // base64; with the built-in table, 101 + 81 and 121 + 55 make the body begin "x182_176".
    unsigned value = static_cast<unsigned char>(base64[i]) + units[i % 64];
    framed += std::to_string(value);
  }
  framed.push_back('y');
  return Gzip::gzipData(framed);
}

ReplyDocument decodingJSON(std::string_view replyBytes, const RuntimeOptions& settings, TableReports* reports) {
  std::optional<std::string> text = Gzip::uncompressZippedData(replyBytes);
  if (!text || text->empty()) return nullptr;
  std::u16string utf16 = utf8ToUtf16String(*text);
  // A frame needs its two characters; a shorter text carries nothing.
  if (utf16.size() < 2) {
    logMessage(LOG_WARNING, "publisher reply too short to hold a frame (%zu characters)", utf16.size());
    return nullptr;
  }
  // Drops the first and last code unit. A frame of just two characters leaves inner empty, and the
  // loop below then runs once on an empty part.
  std::u16string_view inner(utf16.data() + 1, utf16.size() - 2);
  std::vector<char16_t> units = tableUnits(settings, reports);
  std::u16string base64;
  size_t position = 0;
  size_t start = 0;
  for (;;) {
    size_t end = inner.find(u'_', start);
    std::u16string_view part = inner.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
    int32_t value = leadingInt(part);
    // Unsigned subtraction wraps instead of overflowing, and the mask brings the result back to
    // one code unit. With the built-in table, 182 at position 0 gives 182 - 81 = 101, "e"; an
    // empty part there gives 65455, which strictBase64Decode refuses.
    base64.push_back(static_cast<char16_t>((static_cast<uint32_t>(value) - units[position % 64]) & 0xFFFFu));
    ++position;
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  std::optional<std::string> json = strictBase64Decode(base64);
  // A failed base64 decode goes on as an empty text, so replyOf settles that case as well.
  return replyOf(json ? std::string_view(*json) : std::string_view());
}

ReplyDocument decodeReply(std::string_view replyBytes) {
  std::optional<std::string> text = Gzip::uncompressZippedData(replyBytes);
  if (!text) return nullptr;
  return replyOf(*text);
}

}  // namespace vorel::publisher::WireCodec

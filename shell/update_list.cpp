/*
 * Turns an update reply into a list of entries, from raw bytes or from JSON already parsed. The
 * byte form only parses and then hands over to the other, which checks that "data" is an array
 * within the size limit before reading each package. Problems with the list as a whole return
 * false with an optional error text, while a missing field in a package leaves that entry's
 * default.
 */
#include "shell/update_list.h"

#include <cctype>
#include <string>

#include "platform/foundation/json_reader.h"

namespace vorel {

namespace {

// Nothing, null, an empty text and a text of only white space and line
// breaks.
bool isBlank(const rapidjson::Value* value) {
  if (!value || value->IsNull()) return true;
  // A number, object or other non-text value counts as present, not blank.
  if (!value->IsString()) return false;
  const char* text = value->GetString();
  for (rapidjson::SizeType i = 0; i < value->GetStringLength(); ++i) {
    if (!isspace(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

std::string lowercase(std::string text) {
  // The cast to unsigned char is needed: tolower is undefined for negative values, which bytes
  // above 0x7F can be.
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

UpdateListEntry readEntry(const rapidjson::Value& package) {
  UpdateListEntry entry;
  // The version is kept both as text and as an integer; hasVersion tells a missing one from a
  // version that reads as zero.
  if (const rapidjson::Value* v = jsonPresentMember(&package, "version")) {
    entry.version = jsonText(v);
    entry.hasVersion = true;
    entry.versionNumber = jsonInteger(v);
  }
  if (const rapidjson::Value* v = jsonPresentMember(&package, "describe")) entry.describe = jsonText(v);
  const rapidjson::Value* hotUrl = jsonPresentMember(&package, "hotUrl");
  if (hotUrl) entry.hotUrl = jsonText(hotUrl);
  entry.hotUrlBlank = isBlank(hotUrl);
  // Taken only from a text and stored in lower case, so "AB12" is kept as "ab12".
  if (const rapidjson::Value* v = jsonPresentMember(&package, "md5"); v && v->IsString()) {
    entry.md5 = lowercase(jsonText(v));
  }
  if (const rapidjson::Value* v = jsonPresentMember(&package, "size"); v && v->IsNumber()) {
    entry.size = jsonInteger(v);
  }
  return entry;
}

}  // namespace

bool readUpdateList(const rapidjson::Value& reply, UpdateList* list, std::string* error) {
  // Cleared before any check, so a failed read leaves no entries from an earlier reply.
  list->entries.clear();
  const rapidjson::Value* data = jsonPresentMember(&reply, "data");
  if (!data || !data->IsArray()) {
    if (error) *error = data ? "the update list is not an array" : "the reply has no update list";
    return false;
  }
  // Checked before reserve, so an oversized list is refused without allocating entries; exactly
  // the limit is accepted.
  if (data->Size() > kMaxUpdateListEntries) {
    if (error) {
      *error = "the update list has " + std::to_string(data->Size()) + " entries, over the limit of " +
               std::to_string(kMaxUpdateListEntries);
    }
    return false;
  }
  list->entries.reserve(data->Size());
  for (const rapidjson::Value& package : data->GetArray()) list->entries.push_back(readEntry(package));
  return true;
}

bool parseUpdateList(std::string_view replyBytes, UpdateList* list, std::string* error) {
  // Needed here as well, since a parse failure returns before readUpdateList can clear the list.
  list->entries.clear();
  rapidjson::Document reply;
  std::string why;
  if (!parseJson(replyBytes, &reply, &why)) {
    if (error) *error = "the reply is not JSON: " + why;
    return false;
  }
  return readUpdateList(reply, list, error);
}

}  // namespace vorel

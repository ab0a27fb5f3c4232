// Fuzz target of the one reader of JSON from outside (server replies, page
// bridge messages, settings and stored files): any input is parsed under
// the depth bound, and an accepted document is walked with the loose
// accessors and written back to a text that reads again (numbers may move in
// their last digit: the reader is not of full precision).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/foundation/json_reader.h"

namespace {

using namespace vorel;

void walk(const rapidjson::Value& value) {
  (void)jsonText(&value);
  (void)jsonInteger(&value);
  (void)jsonNumber(&value);
  (void)jsonBool(&value);
  if (value.IsObject()) {
    for (const auto& member : value.GetObject()) {
      (void)jsonPresentMember(&value, member.name.GetString());
      walk(member.value);
    }
  } else if (value.IsArray()) {
    for (const auto& element : value.GetArray()) walk(element);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  rapidjson::Document doc;
  std::string error;
  if (!parseJson(text, &doc, &error)) {
    if (error.empty() || !doc.IsNull()) abort();
    return 0;
  }
  walk(doc);
  std::string written = jsonToString(doc);
  rapidjson::Document again;
  if (!parseJson(written, &again) || again.GetType() != doc.GetType()) abort();
  return 0;
}

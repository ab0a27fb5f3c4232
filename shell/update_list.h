#pragma once
// The operator backend's update list: the reply to the hot-update request,
// {"data":[{"version","describe","hotUrl","md5","size"}, ...]}, read into
// plain entries. The reply is outside input: any text gives either the
// entries or an error, never a crash. Any thread; no state.

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorel {

// One package of the list, as the installer uses it.
struct UpdateListEntry {
  std::string version;      // as text ("" when missing); the version recorded once installed
  bool hasVersion = false;  // "version" present and not null
  int64_t versionNumber = 0;  // its leading integer (a text "3" is 3)
  std::string describe;     // the package's name for the progress title
  std::string hotUrl;       // the download address as given
  bool hotUrlBlank = true;  // missing, null, or only white space (nothing to fetch)
  std::string md5;          // lower case; "" when not given as a text
  int64_t size = -1;        // bytes; -1 when not given as a number
};

struct UpdateList {
  std::vector<UpdateListEntry> entries;
};

// Lists longer than this are refused: packages are fetched one by one
// before the game starts, so a list of thousands would keep it from
// starting for hours.
inline constexpr size_t kMaxUpdateListEntries = 256;

// Reads a parsed reply. False, with *error saying why, when "data" is
// missing, null, not an array, or longer than kMaxUpdateListEntries; an
// empty array is a list of no packages.
// Elements that are not objects read as entries with nothing in them
// (blank address), so they are accounted for and not fetched.
bool readUpdateList(const rapidjson::Value& reply, UpdateList* list, std::string* error);

// The same from the reply's bytes; also false when they are not JSON (or
// nest too deep).
bool parseUpdateList(std::string_view replyBytes, UpdateList* list, std::string* error);

}  // namespace vorel

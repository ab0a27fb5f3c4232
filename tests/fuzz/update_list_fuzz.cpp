// Fuzz target of the operator backend's update list: any reply gives the
// entries or an error. Entries come only from an accepted list, an error
// always says why, and the loose fields keep their promises (lower-case
// MD5, a blank flag that matches the address).

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/update_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view reply(reinterpret_cast<const char*>(data), size);
  vorel::UpdateList list;
  std::string error;
  if (!vorel::parseUpdateList(reply, &list, &error)) {
    if (error.empty() || !list.entries.empty()) abort();
    return 0;
  }
  if (!error.empty()) abort();
  for (const vorel::UpdateListEntry& entry : list.entries) {
    for (char c : entry.md5) {
      if (isupper(static_cast<unsigned char>(c))) abort();
    }
    bool blankText = true;
    for (char c : entry.hotUrl) {
      if (!isspace(static_cast<unsigned char>(c))) blankText = false;
    }
    if (!blankText && entry.hotUrlBlank) abort();
    if (!entry.hasVersion && (!entry.version.empty() || entry.versionNumber != 0)) abort();
  }
  return 0;
}

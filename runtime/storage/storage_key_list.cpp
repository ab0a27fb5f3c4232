/*
 * Writes the key list as a JSON object with the limit, the current size and the keys in the order
 * given; the file variant only looks up the size and hands over to the other.
 */
#include "runtime/storage/storage_key_list.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>

namespace vorel {

std::string makeStorageKeyList(const std::string& storageFile, const std::vector<std::string>& keys) {
  struct stat st{};
  bool known = !storageFile.empty() && ::stat(storageFile.c_str(), &st) == 0;
  return makeStorageKeyListOfSize(known ? static_cast<int64_t>(st.st_size) : -1, keys);
}

std::string makeStorageKeyListOfSize(int64_t storedBytes, const std::vector<std::string>& keys) {
  // Whole KiB only: 5000 bytes give 4, and anything under 1024 gives 0.
  int64_t currentKiB = storedBytes < 0 ? 2 : storedBytes / 1024;
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> writer(out);
  writer.StartObject();
  writer.Key("limitSize");
  writer.Int64(kLocalStorageLimitKiB);
  writer.Key("currentSize");
  writer.Int64(currentKiB);
  writer.Key("keys");
  writer.StartArray();
  for (const std::string& key : keys) {
    writer.String(key.data(), static_cast<rapidjson::SizeType>(key.size()));
  }
  writer.EndArray();
  writer.EndObject();
  return std::string(out.GetString(), out.GetSize());
}

}  // namespace vorel

/*
 * Describes a store as JSON with its size limit, its current size in KiB and its keys in the order
 * given.
 */
#include "rt2/io/storage_key_list.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>

namespace vorel {

std::string makeStorageKeyList(const std::string& storageFile, const std::vector<std::string>& keys) {
  // The 2 stands when the path is empty or stat fails. Otherwise whole KiB are reported, rounded
  // down: 5000 bytes give 4, and 1000 bytes give 0.
  int64_t currentKiB = 2;
  struct stat st{};
  if (!storageFile.empty() && ::stat(storageFile.c_str(), &st) == 0) currentKiB = st.st_size / 1024;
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

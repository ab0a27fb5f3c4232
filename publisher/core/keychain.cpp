/*
 * Wraps a value in a small JSON envelope before it goes into the secure store and unwraps it on
 * the way back. save clears the key's item and stores what archive returns; load accepts only data
 * with the same marker and a string root, so the two must change together. No state is held here:
 * the store in the given folders is the only link between the calls.
 */
#include "publisher/core/keychain.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/foundation/json_reader.h"
#include "platform/foundation/log.h"
#include "platform/foundation/secure_store.h"

namespace vorel::publisher::KeychainValues {

namespace {
constexpr const char* kArchiver = "vorel.keyed-archive.1";
}

KeychainQuery getKeychainQuery(const std::string& key) { return {key, key}; }

std::string archive(const std::string& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("$archiver");
  writer.String(kArchiver);
  writer.Key("root");
  // The explicit length, matched by GetStringLength in load, carries a value with embedded NUL
  // bytes through whole. The value abc gives {"$archiver":"vorel.keyed-archive.1","root":"abc"}.
  writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

void save(const AppFolders& folders, const std::string& key, const std::string& value) {
  KeychainQuery query = getKeychainQuery(key);
  secureStoreDelete(folders, query.service, query.account);
  if (!secureStoreSet(folders, query.service, query.account, archive(value)))
    logMessage(LOG_WARNING, "keychain: could not store the item of %s", key.c_str());
}

std::optional<std::string> load(const AppFolders& folders, const std::string& key) {
  KeychainQuery query = getKeychainQuery(key);
  std::optional<std::string> data = secureStoreGet(folders, query.service, query.account);
  if (!data) return std::nullopt;
  rapidjson::Document doc;
  const char* why = nullptr;
  // FindMember may be used only on an object, so a bare array or number is turned away first.
  if (!parseJson(*data, &doc) || !doc.IsObject()) {
    why = "not an archive";
  } else {
    auto archiver = doc.FindMember("$archiver");
    auto root = doc.FindMember("root");
    // Each iterator is compared with MemberEnd before its value is read. The marker is judged
    // first, so foreign data is reported as such even when it has no root either.
    if (archiver == doc.MemberEnd() || !archiver->value.IsString() || std::string(archiver->value.GetString()) != kArchiver)
      why = "unknown archiver";
    else if (root == doc.MemberEnd() || !root->value.IsString())
      why = "no root value";
    else
      return std::string(root->value.GetString(), root->value.GetStringLength());
  }
  logMessage(LOG_WARNING, "Unarchive of %s failed: %s", key.c_str(), why);
  return std::nullopt;
}

void deleteKeyData(const AppFolders& folders, const std::string& key) {
  KeychainQuery query = getKeychainQuery(key);
  secureStoreDelete(folders, query.service, query.account);
}

}  // namespace vorel::publisher::KeychainValues

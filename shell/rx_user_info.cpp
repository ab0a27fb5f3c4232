/*
 * Keeps the shared user record and moves it between memory and storage. load and save both walk
 * fields(): secret fields are separate entries in the secure store, the others share one
 * dictionary in the user defaults. sharedUser loads on first use, and changes to the record
 * persist only through save.
 */
#include "shell/rx_user_info.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <memory>
#include <vector>

#include "platform/foundation/secure_store.h"
#include "platform/foundation/user_defaults.h"
#include "rt2/core/json_text.h"
#include "shell/debug_log.h"

namespace vorel {

namespace {

struct Field {
  const char* name;  // archived as "_" + name
  // A pointer to member, so one loop can read or write whichever field the entry names.
  std::optional<std::string> RXUserInfo::*member;
  bool secret;
};

// The record's field list: saving and loading walk it, so a new field is
// kept without further code.
const std::vector<Field>& fields() {
  static const std::vector<Field> list = {
      {"mobile", &RXUserInfo::mobile, false},     {"passWord", &RXUserInfo::passWord, true},
      {"token", &RXUserInfo::token, true},        {"msgcode", &RXUserInfo::msgcode, true},
      {"username", &RXUserInfo::username, false}, {"hotVersion", &RXUserInfo::hotVersion, false},
  };
  return list;
}

std::unique_ptr<RXUserInfo>& sharedSlot() {
  static std::unique_ptr<RXUserInfo> shared;
  return shared;
}

}  // namespace

RXUserInfo& RXUserInfo::sharedUser() {
  if (!sharedSlot()) sharedSlot() = std::make_unique<RXUserInfo>(load());
  return *sharedSlot();
}

// Replaces the object, so references obtained earlier from sharedUser dangle; fetch it again after
// a reload. Unsaved changes are lost.
void RXUserInfo::reloadSharedUser() { sharedSlot() = std::make_unique<RXUserInfo>(load()); }

RXUserInfo RXUserInfo::load() {
  RXUserInfo record;
  auto defaults = UserDefaults::standard();
  std::optional<PrefValue::Dict> stored = defaults->getDict(kDefaultsKey);
  // Only the plain fields depend on this dictionary; the secrets are still loaded when it is
  // missing or of another type.
  if (!stored && defaults->contains(kDefaultsKey)) {
    DV_LOG("userinfo is not a record; starting with an empty one");
  }
  for (const Field& field : fields()) {
    std::string key = std::string("_") + field.name;
    if (field.secret) {
      record.*field.member = secureStoreGet(kSecretService, key);
      continue;
    }
    if (!stored) continue;
    auto it = stored->find(key);
    if (it != stored->end() && it->second.string()) record.*field.member = *it->second.string();
  }
  return record;
}

bool RXUserInfo::save() const {
  PrefValue::Dict dict;
  bool ok = true;
  for (const Field& field : fields()) {
    std::string key = std::string("_") + field.name;
    const std::optional<std::string>& value = this->*field.member;
    // Each &= still makes its call after an earlier failure, so one failed field does not keep the
    // rest from being stored. An unset secret is deleted only if an entry exists.
    if (field.secret) {
      if (value) {
        ok &= secureStoreSet(kSecretService, key, *value);
      } else if (secureStoreGet(kSecretService, key)) {
        ok &= secureStoreDelete(kSecretService, key);
      }
      continue;
    }
    if (value) dict[key] = PrefValue(*value);
  }
  ok &= UserDefaults::standard()->setDict(kDefaultsKey, dict);
  return ok;
}

std::string RXUserInfo::convertToJsonData(const rapidjson::Value& dictionary) {
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
  if (!dictionary.Accept(writer)) {
    DV_LOG("%s", "JSON serialisation failed");
    return std::string();
  }
  std::string text(buffer.GetString(), buffer.GetSize());
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Works on characters, not structure: spaces inside texts go too, so {"a": "x y"} becomes
    // {"a":"xy"}. A newline inside a text stays, as the writer has already escaped it.
    if (c != ' ' && c != '\n') out += c;
  }
  return out;
}

// Arrays and plain values give none instead of text.
std::optional<std::string> RXUserInfo::compactFormatDataForDictionary(const rapidjson::Value& object) {
  if (!object.IsObject()) return std::nullopt;
  return jsonToString(object);
}

}  // namespace vorel

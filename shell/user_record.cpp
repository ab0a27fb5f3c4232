/*
 * Moves the user record between memory and disk, and sends its two blocking POSTs. Loading and
 * saving walk the same field table, whose secret flag sends a field either to the secure store or
 * into one settings dictionary, so both directions agree on where a value lives. Both POSTs go
 * through one helper that turns the session's asynchronous completion into a return value. The
 * JSON helpers at the end touch no record.
 */
#include "shell/user_record.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cctype>
#include <cstring>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/percent_escape.h"
#include "platform/foundation/secure_store.h"
#include "platform/net/url_session.h"
#include "platform/foundation/settings_suite.h"
#include "platform/foundation/json_reader.h"
#include "shell/debug_log.h"

namespace vorel {

namespace {

// Ties a stored key to a member of the record. Renaming a field or changing its secret flag makes
// load look elsewhere, so a value stored before is no longer found.
struct Field {
  const char* name;  // archived as "_" + name
  std::optional<std::string> UserRecord::*member;
  bool secret;
};

// The record's field list: saving and loading walk it, so a new field is
// kept without further code.
const std::vector<Field>& fields() {
  static const std::vector<Field> list = {
      {"mobile", &UserRecord::mobile, false},     {"passWord", &UserRecord::passWord, true},
      {"token", &UserRecord::token, true},        {"msgcode", &UserRecord::msgcode, true},
      {"username", &UserRecord::username, false}, {"hotVersion", &UserRecord::hotVersion, false},
  };
  return list;
}

// One blocking POST through a session of its own; events run on the
// transfer's thread, so the wait needs no run loop.
std::optional<std::string> blockingPost(const std::string& url, std::vector<std::pair<std::string, std::string>> headers,
                                        std::string body) {
  // The callback runner calls each function on the spot. A runner that queued to the calling
  // thread would never get its turn, since that thread is blocked in the wait below.
  UrlSession session("RXUserInfo", nullptr, [](std::function<void()> fn) { fn(); }, "", 1);
  UrlRequest request;
  request.url = UserRecord::escapeForQuery(url);
  request.method = "POST";
  request.timeoutSeconds = 60;
  request.headers = std::move(headers);
  request.body = std::move(body);
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::optional<std::string> result;
  // The completion captures this function's locals by reference, so the function may not return
  // before it has run. The response argument is ignored: without a transport error, the body is
  // returned whatever the status.
  auto task = session.dataTask(request, [&](const UrlResponse&, const std::string& data, const std::optional<UrlError>& error) {
    std::lock_guard<std::mutex> lock(mutex);
    if (error) {
      SHELL_LOG("http post error: %s", error->description.c_str());
    } else {
      result = data;
    }
    finished = true;
    // Notifying with the lock still held keeps the waiter from returning and destroying the
    // condition variable during this call.
    done.notify_all();
  });
  task->resume();
  std::unique_lock<std::mutex> lock(mutex);
  // The predicate covers a completion that ran before the wait began, as well as spurious
  // wake-ups.
  done.wait(lock, [&] { return finished; });
  return result;
}

}  // namespace

std::string UserRecord::escapeForQuery(const std::string& text) {
  return percentEscape(text, [](unsigned char c) {
    // strchr also matches the terminating zero, so a NUL byte has to be excluded by hand. '%' is
    // not in the kept set, so text that is already escaped gets escaped a second time.
    return isAsciiAlphanumeric(c) || (c != 0 && c < 0x80 && strchr("!$&'()*+,-./:;=?@_~", c) != nullptr);
  });
}

std::optional<std::string> UserRecord::post(const std::string& url, const std::string&) const {
  std::vector<std::pair<std::string, std::string>> headers;
  if (token && !token->empty()) headers.emplace_back("Authorization", "Bearer " + *token);
  return blockingPost(url, std::move(headers), std::string());
}

std::optional<std::string> UserRecord::post1(const std::string& url, const std::string&) const {
  return blockingPost(url, {{"Content-Type", "application/json"}}, "{\n  \"channelId\" : \"1\"\n}");
}

UserRecord UserRecord::load(const AppFolders& folders) {
  UserRecord record;
  auto defaults = SettingsSuite::standard(folders);
  std::optional<PrefValue::Dict> stored = defaults->getDict(kDefaultsKey);
  // Only the plain fields are lost here; secrets are still read in the loop.
  if (!stored && defaults->contains(kDefaultsKey)) {
    SHELL_LOG("userinfo is not a record; starting with an empty one");
  }
  for (const Field& field : fields()) {
    std::string key = std::string("_") + field.name;
    if (field.secret) {
      record.*field.member = secureStoreGet(folders, kSecretService, key);
      continue;
    }
    if (!stored) continue;
    auto it = stored->find(key);
    // A value that is not a string leaves its field unset.
    if (it != stored->end() && it->second.string()) record.*field.member = *it->second.string();
  }
  return record;
}

bool UserRecord::save(const AppFolders& folders) const {
  // The dictionary is built afresh and replaces the stored one, so a plain field that is unset now
  // also vanishes from the settings.
  PrefValue::Dict dict;
  bool ok = true;
  for (const Field& field : fields()) {
    std::string key = std::string("_") + field.name;
    const std::optional<std::string>& value = this->*field.member;
    if (field.secret) {
      if (value) {
        // &= does not short-circuit: after one failure the remaining fields are still written, and
        // the result stays false.
        ok &= secureStoreSet(folders, kSecretService, key, *value);
      } else if (secureStoreGet(folders, kSecretService, key)) {
        // An unset secret must be deleted, or the next load would bring the old one back. Looking
        // first avoids deleting an item that is not there.
        ok &= secureStoreDelete(folders, kSecretService, key);
      }
      continue;
    }
    if (value) dict[key] = PrefValue(*value);
  }
  ok &= SettingsSuite::standard(folders)->setDict(kDefaultsKey, dict);
  return ok;
}

std::string UserRecord::convertToJsonData(const rapidjson::Value& dictionary) {
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
  // RapidJSON's writer refuses NaN and infinite numbers by default; the caller then gets an empty
  // text.
  if (!dictionary.Accept(writer)) {
    SHELL_LOG("%s", "JSON serialisation failed");
    return std::string();
  }
  std::string text(buffer.GetString(), buffer.GetSize());
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // A line feed inside a string was already written as a backslash and an n, so it survives; a
    // space there does not: {"a":"x y"} becomes {"a":"xy"}.
    if (c != ' ' && c != '\n') out += c;
  }
  return out;
}

std::optional<std::string> UserRecord::compactFormatDataForDictionary(const rapidjson::Value& object) {
  if (!object.IsObject()) return std::nullopt;
  return jsonToString(object);
}

}  // namespace vorel

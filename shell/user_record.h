#pragma once
// The shell's persisted user record: the operator account name of the last
// backend login and the version of the last installed update package, plus
// fields the shell keeps but never sets.
//
// The record lives in the standard user defaults under "userinfo", as a
// dictionary of its fields under their names with a leading underscore
// ("_mobile", "_username", "_hotVersion", ...). Secrets (the password, the
// token and the SMS code) never go there: they are kept in the secure
// store, service "userinfo", one item per field. Main thread.

#include <rapidjson/fwd.h>

#include <optional>
#include <string>

namespace vorel {

class AppFolders;

class UserRecord {
 public:
  // The record as stored: empty fields where nothing is stored (a damaged
  // record reads as empty). One record is read where the program is
  // assembled and handed to the shell's parts.
  static UserRecord load(const AppFolders& folders);

  std::optional<std::string> mobile;
  std::optional<std::string> passWord;
  std::optional<std::string> token;
  std::optional<std::string> msgcode;
  std::optional<std::string> username;
  std::optional<std::string> hotVersion;

  // Writes the record: plain fields to the user defaults, secrets to the
  // secure store (both of the folders given). False when either could not be written.
  bool save(const AppFolders& folders) const;

  // Compact JSON of a JSON object with every space and line feed removed
  // (also inside strings: "a b" becomes "ab"); the game's login data.
  static std::string convertToJsonData(const rapidjson::Value& dictionary);
  // Compact JSON of an object; nothing for any other value.
  static std::optional<std::string> compactFormatDataForDictionary(const rapidjson::Value& object);

  // Synchronous POSTs (they block the calling thread up to 60 s; never on
  // the main thread). The URL text is escaped for a query; the body text
  // is not sent. post adds "Authorization: Bearer <token>" when the record
  // has a token; post1 sends {"channelId":"1"} as its body. The reply's
  // body, or nothing after a failure (logged).
  std::optional<std::string> post(const std::string& url, const std::string& bodyString) const;
  std::optional<std::string> post1(const std::string& url, const std::string& bodyString) const;
  // Escapes what a URL's query may not hold (space, '%', quotes, ...).
  static std::string escapeForQuery(const std::string& text);

  static constexpr const char* kDefaultsKey = "userinfo";
  static constexpr const char* kSecretService = "userinfo";

};

}  // namespace vorel

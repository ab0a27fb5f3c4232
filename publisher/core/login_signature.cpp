/*
 * Hashes user name, key and time in one fixed text, to check a login's sign and to sign web page
 * arguments. isLoginSign takes all parts from its caller; webPageArgumentsAt takes them from the
 * session, the settings and the given time, and webPageArguments only adds the clock.
 */
#include "publisher/core/login_signature.h"

#include <chrono>
#include <cstdio>

#include "publisher/core/session_store.h"
#include "runtime/core/util/md5.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"

namespace vorel::publisher::signing {

namespace {

// The server's default; a deployment sets its own through the setting.
constexpr const char* kDefaultWebSignKey = "Tv9#kQ2mZ";

}  // namespace

std::string md5Hex(std::string_view text) { return md5HexString(text); }

bool isLoginSign(std::string_view sign, std::string_view userName, std::string_view appkey,
                 std::string_view sinceTime) {
  // The labels and their order belong to the hashed text; webPageArgumentsAt builds the same form.
  std::string text = "username=" + std::string(userName) + "&appkey=" + std::string(appkey) +
                     "&logintime=" + std::string(sinceTime);
  return sign == md5Hex(text);
}

std::string webPageArgumentsAt(SessionStore& session, double seconds, const RuntimeOptions& settings) {
  char when[48];
  // Rounded to whole seconds, 1700000000.6 giving 1700000001. The same string is hashed and sent,
  // so sign and logintime agree.
  std::snprintf(when, sizeof when, "%.0f", seconds);
  std::string key = settings.getString(kWebSignKeyOption, kDefaultWebSignKey);
  std::string userName = session.userName();
  std::string sign = md5Hex("username=" + userName + "&appkey=" + key + "&logintime=" + when);
  std::string gameID = session.gameID();
  return "?gid=" + gameID + "&gameid=" + gameID + "&sid=" + session.sessionId() + "&username=" + userName +
         "&logintime=" + when + "&sign=" + sign + "&device=ios";
}

std::string webPageArguments(SessionStore& session, const RuntimeOptions& settings) {
  return webPageArgumentsAt(
      session, std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(),
      settings);
}

}  // namespace vorel::publisher::signing

/*
 * Sends the account calls (logins, registration, identity check, notice, role, online time,
 * logout) and keeps the list of saved accounts. Each network call takes a snapshot of the session
 * values from ShareVale, files them under short keys, posts them and turns the reply's status into
 * one of the caller's callbacks. ShareVale is the shared state: logins write the token and box
 * address there, logout clears the user name, and later calls read whatever is current. The saved
 * accounts are separate, a JSON list in the secure store that no network call here touches.
 */
#include "publisher/core/pv_login_api.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/foundation/secure_store.h"
#include "publisher/core/pv_api_paths.h"
#include "publisher/core/pv_senders.h"
#include "publisher/core/share_vale.h"
#include "rt2/core/log.h"

namespace vorel::publisher::PVLoginAPI {

namespace {

constexpr const char* kServerError = "服务器错误";
constexpr const char* kCannotConnect = "无法连接服务器";
constexpr const char* kCode501 = "501";
constexpr const char* kAccountsKey = "PV_accounts";

// An empty value leaves its key out altogether, so the server sees a missing key and not a blank
// one.
void put(PVParameters& p, const char* key, const std::string& value) {
  if (!value.empty()) p[key] = value;
}

// The identity keys most calls carry, under the letters each call uses.
struct Identity {
  // identity() fills these by position, and all are strings, so a changed order here still
  // compiles but sends values under the wrong keys.
  std::string phoneType, gameID, idfa, chanelid, appID, version, userName, loginToken, subUserName;
};

// Copies the values at the time of the call; a request already built is not affected by a later
// change in ShareVale.
Identity identity() {
  auto s = ShareVale::sharedInstance();
  return {s->phoneType(), s->gameID(), s->idfaStr(), s->chanelid(), s->appID(), s->version(),
          s->userName(),  s->loginToken(), s->subUserName()};
}

PVField field(const PVReply& reply, const char* key) { return PVField::fromJson(pvMember(reply.get(), key)); }

// The sender of every call here except getSdkCodeWithNumber(), which posts through LTBVodNetTool.
void scrambled(const char* path, const PVParameters& params, PVSuccess success, PVFailure failure) {
  NetWorkManager::sharedInstance().PostCouponURL(path, params, std::move(success), std::move(failure));
}

// The three logins share their reply handling.
void sendLogin(const char* path, const PVParameters& params, bool keepsToken, bool keepsWapUrl,
               const char* transportText, LoginSuccess success, CodedFailure failed) {
  // The handlers capture by copy, so they do not depend on this call's arguments still existing
  // when the reply comes. transportText is copied only as a pointer and must therefore be a string
  // that lives for the whole program, as the constants above do.
  scrambled(
      path, params,
      [=](PVReply reply) {
        if (pvStatus(reply, "z") == 1) {
          auto share = ShareVale::sharedInstance();
          // The token and address are stored before success runs, so a call made from that
          // callback already uses the new values. With keepsToken false the stored token stays as
          // it was.
          if (keepsToken) share->setLoginToken(field(reply, "tk").str());
          if (keepsWapUrl) share->iosWapBoxUrl = field(reply, "url").str();
          if (success) success(LoginResult::responseWithDic(reply.get()));
        } else if (failed) {
          // A refusal hands over the server's own message ("x") and status ("z"); only a failed
          // transport gives the fixed text with "501".
          failed(field(reply, "x"), field(reply, "z"));
        }
      },
      [=](const UrlError&) {
        if (failed) failed(PVField::text(transportText), PVField::text(kCode501));
      });
}

}  // namespace

void doPhoneYzmLoginWithNumber(const std::string& phone, const std::string& code, LoginSuccess success,
                               CodedFailure failed) {
  Identity id = identity();
  PVParameters p;
  put(p, "z", phone);
  put(p, "c", id.phoneType);
  put(p, "d", id.gameID);
  put(p, "e", id.idfa);
  put(p, "f", id.chanelid);
  put(p, "x", id.appID);
  put(p, "h", id.version);
  // The code the player typed takes the place of a password; this login stores both the token and
  // the box address.
  put(p, "i", code);
  sendLogin(pvpath::kLoginTelregister, p, true, true, kServerError, std::move(success), std::move(failed));
}

void doNoPwdLoginWithSuccess(LoginSuccess success, CodedFailure failed) {
  Identity id = identity();
  PVParameters p;
  put(p, "z", id.userName);
  // Set directly and not through put(), which would drop the key if its value were empty.
  p["b"] = std::string();
  put(p, "c", id.phoneType);
  put(p, "d", id.gameID);
  put(p, "e", id.idfa);
  put(p, "f", id.chanelid);
  put(p, "x", id.appID);
  // The token kept by an earlier login goes with the account name. When none is stored the key is
  // left out and the server decides.
  put(p, "tk", id.loginToken);
  // Renews the token but leaves the box address alone, and reports a failed transport with its own
  // text.
  sendLogin(pvpath::kLoginAutoLogin, p, true, false, kCannotConnect, std::move(success), std::move(failed));
}

void LonginWithUsername(const std::string& name, const std::string& password, LoginSuccess success,
                        CodedFailure failed) {
  Identity id = identity();
  PVParameters p;
  put(p, "z", name);
  put(p, "b", password);
  put(p, "c", id.phoneType);
  put(p, "d", id.gameID);
  put(p, "e", id.idfa);
  put(p, "f", id.chanelid);
  put(p, "x", id.appID);
  // The password login keeps the box address only; it does not touch the stored token.
  sendLogin(pvpath::kLoginDologin, p, false, true, kServerError, std::move(success), std::move(failed));
}

void getSdkCodeWithNumber(const std::string& phone, const std::string& name, const std::string& type,
                          std::function<void(const PVBaseResponse&)> success, TextFailure failed) {
  // The phone and name go as given: the unbind request sends an empty phone
  // on purpose.
  PVParameters p{{"sj", phone}, {"username", name}, {"type", type}};
  LTBVodNetTool::sharedTool().PostWithURLString(
      pvpath::kSdkhomeYzm, p,
      [=](PVReply reply) {
        // This call has its status under "a" and its message under "b", unlike the logins with "z"
        // and "x".
        if (pvStatus(reply, "a") == 1) {
          PVBaseResponse response;
          // The text shown on success is fixed here; nothing is taken from the reply.
          response.mesage = PVField::text("验证码已发送");
          if (success) success(response);
        } else if (failed) {
          failed(field(reply, "b"));
        }
      },
      [=](const UrlError&) {
        if (failed) failed(PVField::text(kServerError));
      });
}

// Only reports the outcome: this function writes neither the token nor the user name to ShareVale.
// A refusal's message is under "d".
void registerNewWithUsername(const std::string& name, const std::string& password,
                             std::function<void(const RegisterResult&)> success, TextFailure failed) {
  Identity id = identity();
  PVParameters p;
  put(p, "z", name);
  put(p, "b", password);
  put(p, "c", id.phoneType);
  put(p, "d", id.gameID);
  put(p, "e", id.idfa);
  put(p, "f", id.chanelid);
  put(p, "x", id.appID);
  put(p, "h", id.version);
  scrambled(
      pvpath::kLoginRegister, p,
      [=](PVReply reply) {
        if (pvStatus(reply, "z") == 1) {
          if (success) success(RegisterResult::responseWithDic(reply.get()));
        } else if (failed) {
          failed(field(reply, "d"));
        }
      },
      [=](const UrlError&) {
        if (failed) failed(PVField::text(kServerError));
      });
}

void postRealNameToServerWithRealName(const std::string& realName, const std::string& idNumber,
                                      std::function<void(const rzResult&)> success, TextFailure failed) {
  Identity id = identity();
  PVParameters p;
  put(p, "id", idNumber);
  put(p, "r", realName);
  // Ties the real name to the account in the session, so the user name must be set before this
  // call; with none, the key is missing from the request.
  put(p, "i", id.userName);
  put(p, "g", id.gameID);
  scrambled(
      pvpath::kLoginIdcheck, p,
      [=](PVReply reply) {
        if (pvStatus(reply, "z") == 1) {
          if (success) success(rzResult::responseWithDic(reply.get()));
        } else if (failed) {
          failed(field(reply, "b"));
        }
      },
      [=](const UrlError&) {
        if (failed) failed(PVField::text(kServerError));
      });
}

void GetNoticeWithSuccess(std::function<void(const GetNotice&)> success, CodedFailure failed) {
  Identity id = identity();
  PVParameters p;
  put(p, "z", id.userName);
  put(p, "b", id.chanelid);
  put(p, "c", id.gameID);
  scrambled(
      pvpath::kSdkmsgGetmsg, p,
      [=](PVReply reply) {
        if (pvStatus(reply, "code") == 1) {
          if (success) success(GetNotice::responseWithDic(reply.get()));
        } else if (failed) {
          // The message is fixed and only the code comes from the server, so callers must tell
          // refusals apart by the code.
          failed(PVField::text("获取失败"), field(reply, "code"));
        }
      },
      [=](const UrlError&) {
        if (failed) failed(PVField::text(kServerError), PVField::text(kCode501));
      });
}

// The letters differ from the logins: "d" is the device identifier here and the game there, so
// keys cannot be copied between the calls.
void LonginOutSendToService() {
  Identity id = identity();
  PVParameters p;
  put(p, "z", id.userName);
  put(p, "b", id.phoneType);
  put(p, "c", id.gameID);
  put(p, "e", id.chanelid);
  put(p, "f", id.appID);
  put(p, "h", id.version);
  put(p, "d", id.idfa);
  scrambled(
      pvpath::kLoginLogout, p, [](PVReply) { ShareVale::sharedInstance()->setUserName(""); },
      [](const UrlError& error) {
        logMessage(LOG_INFO, "logout report not delivered: %s", error.description.c_str());
      });
}

void SetRoleInfoWithInfoDic(const std::map<std::string, std::string>& role, std::function<void()> success,
                            TextFailure failed) {
  // A key absent from the map becomes an empty string, which put() then leaves out, so the game
  // may pass only the role values it has.
  auto roleValue = [&](const char* key) {
    auto it = role.find(key);
    return it == role.end() ? std::string() : it->second;
  };
  Identity id = identity();
  PVParameters p;
  put(p, "z", id.userName);
  put(p, "b", id.gameID);
  put(p, "c", roleValue("roleId"));
  put(p, "d", roleValue("roleName"));
  put(p, "e", roleValue("roleLevel"));
  put(p, "f", roleValue("zoneId"));
  put(p, "x", roleValue("zoneName"));
  put(p, "h", roleValue("ext"));
  put(p, "i", id.appID);
  put(p, "xh", id.subUserName);
  scrambled(
      pvpath::kUserSetRole, p,
      [=](PVReply reply) {
        if (pvStatus(reply, "code") == 1) {
          if (success) success();
        } else if (failed) {
          failed(PVField::text("信息错误"));
        }
      },
      [=](const UrlError&) {
        if (failed) failed(PVField::text(kServerError));
      });
}

// Sends only the account and the game, no duration. The callback is not a completion signal: it
// runs for status -2 alone, with the message under "b", and every other outcome, a failed
// transport included, is silent.
void doUploadUserOlineTimeBlock(std::function<void(const PVField& message)> callback) {
  Identity id = identity();
  PVParameters p;
  put(p, "n", id.userName);
  put(p, "g", id.gameID);
  scrambled(
      pvpath::kLoginSetTime, p,
      [=](PVReply reply) {
        if (reply && pvStatus(reply, "z") == -2 && callback) callback(field(reply, "b"));
      },
      [](const UrlError&) {});
}

// The list runs from the least to the most recently saved account, each entry a [name, password]
// pair. Nothing stored, or text that does not parse as an array, gives an empty list, and the next
// save then replaces what was there.
std::vector<std::pair<std::string, std::string>> savedAccounts() {
  std::vector<std::pair<std::string, std::string>> accounts;
  std::optional<std::string> stored = secureStoreGet(ShareVale::kSecretService, kAccountsKey);
  if (!stored) return accounts;
  rapidjson::Document doc;
  doc.Parse(stored->data(), stored->size());
  if (doc.HasParseError() || !doc.IsArray()) {
    logMessage(LOG_WARNING, "saved accounts do not read; starting a new list");
    return accounts;
  }
  for (const auto& entry : doc.GetArray()) {
    // An entry of another shape is skipped and not treated as an error; it disappears from the
    // store at the next save.
    if (entry.IsArray() && entry.Size() == 2 && entry[0].IsString() && entry[1].IsString())
      accounts.emplace_back(entry[0].GetString(), entry[1].GetString());
  }
  return accounts;
}

void userLoginInfoWriteToLocal(const LoginResult& result) {
  std::vector<std::pair<std::string, std::string>> accounts = savedAccounts();
  std::string name = result.userName.str();
  // Removing the old entry before appending moves the account to the end and takes over its new
  // password: saving a into [a, b, c] gives [b, c, a]. Names therefore stay unique, and one
  // removal is enough. The loop must stop there, because erase makes the iterator invalid.
  for (auto it = accounts.begin(); it != accounts.end(); ++it) {
    if (it->first == name) {
      accounts.erase(it);
      break;
    }
  }
  accounts.emplace_back(name, result.urserPwd.str());
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartArray();
  for (const auto& [n, pw] : accounts) {
    writer.StartArray();
    writer.String(n.c_str(), static_cast<rapidjson::SizeType>(n.size()));
    writer.String(pw.c_str(), static_cast<rapidjson::SizeType>(pw.size()));
    writer.EndArray();
  }
  writer.EndArray();
  // The whole list is written back in one piece. A failure is only logged, so the caller does not
  // learn that the account was not saved.
  if (!secureStoreSet(ShareVale::kSecretService, kAccountsKey, std::string_view(buffer.GetString(), buffer.GetSize())))
    logMessage(LOG_ERROR, "could not store the saved accounts");
}

}  // namespace vorel::publisher::PVLoginAPI

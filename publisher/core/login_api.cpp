/*
 * Turns each account call into one request and sorts the answer into callbacks. A call copies the
 * session's keys through identity, joins them with its own arguments and hands the parameters to
 * send, which compares the reply's status entry with 1 and runs the accepted or the refused
 * handler. Parameter letters, status keys and message keys differ from call to call, so they stand
 * at each call site. The logins and the logout report also write back to the session; the
 * saved-account functions at the end work on the secure store alone.
 */
#include "publisher/core/login_api.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/foundation/json_reader.h"
#include "platform/foundation/log.h"
#include "platform/foundation/secure_store.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/core/session_store.h"

namespace vorel::publisher::LoginApi {

namespace {

constexpr const char* kCannotConnect = "无法连接服务器";
constexpr const char* kCode501 = "501";
constexpr const char* kAccountsKey = "PV_accounts";

using Fields = std::initializer_list<std::pair<const char*, std::string>>;

// The parameters of a call: empty values are left out.
RequestParameters nonEmpty(Fields fields) { return nonEmptyParameters(fields); }

// The identity keys most calls carry, under the letters each call uses.
struct Identity {
  // identity fills these by position, and all are strings, so a changed order here still compiles
  // but sends values under the wrong letters unless the list there changes too.
  std::string deviceType, gameID, deviceIdentifier, channelId, appID, version, userName, loginToken, subUserName;
};

Identity identity(SessionStore& session) {
  return {session.deviceType(), session.gameID(),    session.deviceIdentifier(), session.channelId(),
          session.appID(),      session.version(),   session.userName(),         session.loginToken(),
          session.subUserName()};
}

// The device keys of the logins and the registration, with the call's own.
RequestParameters withDevice(const Identity& id, Fields own) {
  RequestParameters p = nonEmpty(own);
  // merge keeps an entry p already has, so a call's own value would win over a device key; at
  // present no caller passes c, d, e, f or x itself.
  p.merge(nonEmpty({{"c", id.deviceType}, {"d", id.gameID}, {"e", id.deviceIdentifier}, {"f", id.channelId}, {"x", id.appID}}));
  return p;
}

ReplyValue field(const ReplyDocument& reply, const char* key) { return ReplyValue::fromJson(replyMember(reply.get(), key)); }

using ReplyHandler = std::function<void(const ReplyDocument& reply)>;
using Sender = void (*)(PublisherParts& parts, const char* path, const RequestParameters& params, SendSuccess success,
                        SendFailure failure);

void scrambled(PublisherParts& parts, const char* path, const RequestParameters& params, SendSuccess success,
               SendFailure failure) {
  parts.senders.scrambled.postScrambled(path, params, std::move(success), std::move(failure));
}

void plain(PublisherParts& parts, const char* path, const RequestParameters& params, SendSuccess success,
           SendFailure failure) {
  parts.senders.form.postForm(path, params, std::move(success), std::move(failure));
}

// One account call. A reply whose status entry (statusKey) is 1 goes to
// accepted, any other reply to refused, and no reply to unanswered; each
// may be empty.
struct Call {
  const char* path;
  RequestParameters params;
  // The logins answer under z, the SMS call under a, the notice and role calls under code.
  const char* statusKey;
  Sender sender = scrambled;
};

void send(PublisherParts& parts, const Call& call, ReplyHandler accepted, ReplyHandler refused,
          SendFailure unanswered) {
  // The handlers may run after send has returned, so they hold their own copies of the key and the
  // callbacks instead of pointing into call.
  const std::string statusKey = call.statusKey;
  call.sender(
      parts, call.path, call.params,
      [=](ReplyDocument reply) {
        if (replyStatus(reply, statusKey.c_str()) == 1) {
          if (accepted) accepted(reply);
        } else if (refused) {
          refused(reply);
        }
      },
      [=](const UrlError& error) {
        if (unanswered) unanswered(error);
      });
}

// Failure callbacks: the reply's message entry, or a fixed text (and code).
ReplyHandler refusedWith(TextFailure failed, const char* messageKey) {
  // The message is looked up when the reply arrives; the other overload ignores the reply and
  // passes the text fixed at the call.
  return [=](const ReplyDocument& reply) {
    if (failed) failed(field(reply, messageKey));
  };
}

ReplyHandler refusedWith(TextFailure failed, ReplyValue message) {
  return [=](const ReplyDocument&) {
    if (failed) failed(message);
  };
}

SendFailure unansweredWith(TextFailure failed, const char* text = kServerError) {
  return [=](const UrlError&) {
    if (failed) failed(ReplyValue::text(text));
  };
}

SendFailure unansweredWith(CodedFailure failed, const char* text = kServerError) {
  return [=](const UrlError&) {
    if (failed) failed(ReplyValue::text(text), ReplyValue::text(kCode501));
  };
}

// The three logins share their reply handling.
void sendLogin(PublisherParts& parts, const char* path, const RequestParameters& params, bool keepsToken,
               bool keepsGameBoxUrl, const char* transportText, LoginSuccess success, CodedFailure failed) {
  // The entry z does double duty: 1 means accepted, and any other value is handed to failed as the
  // code, beside the message under x.
  send(
      parts, {path, params, "z"},
      [=, &session = parts.session](const ReplyDocument& reply) {
        // The session is updated before success runs, so the callback already finds the new values
        // there. It is held by reference and must outlive the request.
        if (keepsToken) session.setLoginToken(field(reply, "tk").str());
        if (keepsGameBoxUrl) session.gameBoxUrl = field(reply, "url").str();
        if (success) success(LoginResult::fromReply(reply.get()));
      },
      [=](const ReplyDocument& reply) {
        if (failed) failed(field(reply, "x"), field(reply, "z"));
      },
      unansweredWith(failed, transportText));
}

// A success callback that takes the reply's model.
template <typename Model>
ReplyHandler acceptedAs(std::function<void(const Model&)> success) {
  return [=](const ReplyDocument& reply) {
    if (success) success(Model::fromReply(reply.get()));
  };
}

}  // namespace

void loginWithPhoneCode(PublisherParts& parts, const std::string& phone, const std::string& code, LoginSuccess success,
                        CodedFailure failed) {
  Identity id = identity(parts.session);
  // The two flags are keepsToken and keepsGameBoxUrl: this login takes both from the reply.
  sendLogin(parts, apipath::kPhoneCodeLogin, withDevice(id, {{"z", phone}, {"h", id.version}, {"i", code}}), true,
            true, kServerError, std::move(success), std::move(failed));
}

void loginWithSavedToken(PublisherParts& parts, LoginSuccess success, CodedFailure failed) {
  Identity id = identity(parts.session);
  // Name and token both come from the session, and nonEmpty drops either one when the session has
  // none.
  RequestParameters p = withDevice(id, {{"z", id.userName}, {"tk", id.loginToken}});
  // Set after nonEmpty has filtered the rest, so b is part of the request whatever its value.
  p["b"] = std::string();
  // Stores the token of the reply but leaves gameBoxUrl alone; a missing reply is reported with
  // the connection text instead of the server one.
  sendLogin(parts, apipath::kTokenLogin, p, true, false, kCannotConnect, std::move(success), std::move(failed));
}

void loginWithPassword(PublisherParts& parts, const std::string& name, const std::string& password,
                       LoginSuccess success, CodedFailure failed) {
  // keepsToken is false, so a token already in the session stays as it is; only gameBoxUrl is
  // taken from the reply.
  sendLogin(parts, apipath::kPasswordLogin, withDevice(identity(parts.session), {{"z", name}, {"b", password}}), false,
            true, kServerError, std::move(success), std::move(failed));
}

void sendSmsCode(PublisherParts& parts, const std::string& phone, const std::string& name, const std::string& type,
                 std::function<void(const ReplyModel&)> success, TextFailure failed) {
  // The phone and name go as given: the unbind request sends an empty phone
  // on purpose.
  RequestParameters p{{"sj", phone}, {"username", name}, {"type", type}};
  send(
      parts, {apipath::kSendSmsCode, p, "a", plain},
      [=](const ReplyDocument&) {
        ReplyModel response;
        response.message = ReplyValue::text("验证码已发送");
        if (success) success(response);
      },
      refusedWith(failed, "b"), unansweredWith(failed));
}

void registerAccount(PublisherParts& parts, const std::string& name, const std::string& password,
                     std::function<void(const RegisterResult&)> success, TextFailure failed) {
  Identity id = identity(parts.session);
  send(parts, {apipath::kRegister, withDevice(id, {{"z", name}, {"b", password}, {"h", id.version}}), "z"},
       acceptedAs(std::move(success)), refusedWith(failed, "d"), unansweredWith(failed));
}

void submitRealName(PublisherParts& parts, const std::string& realName, const std::string& idNumber,
                    std::function<void(const RealNameResult&)> success, TextFailure failed) {
  Identity id = identity(parts.session);
  // The letters mean other things than in the logins: i is the user name, not the SMS code, and
  // the game ID goes under g instead of d.
  send(parts,
       {apipath::kRealNameCheck, nonEmpty({{"id", idNumber}, {"r", realName}, {"i", id.userName}, {"g", id.gameID}}),
        "z"},
       acceptedAs(std::move(success)), refusedWith(failed, "b"), unansweredWith(failed));
}

void fetchLoginNotice(PublisherParts& parts, std::function<void(const GetNotice&)> success, CodedFailure failed) {
  Identity id = identity(parts.session);
  send(parts, {apipath::kNotice, nonEmpty({{"z", id.userName}, {"b", id.channelId}, {"c", id.gameID}}), "code"},
       acceptedAs(std::move(success)),
       [=](const ReplyDocument& reply) {
         // The text is fixed and only the code comes from the reply; without a reply the code is
         // 501.
         if (failed) failed(ReplyValue::text("获取失败"), field(reply, "code"));
       },
       unansweredWith(failed));
}

void reportLogout(PublisherParts& parts) {
  Identity id = identity(parts.session);
  // Only the account logged out is forgotten: one signed in since keeps
  // its name.
  auto forget = [&session = parts.session, name = id.userName](const ReplyDocument&) {
    // If A logs out and B signs in before the reply comes, name is A and userName is B, so nothing
    // is cleared.
    if (session.userName() == name) session.setUserName("");
  };
  // forget serves as both handlers because a refused logout forgets the account too; without a
  // reply the name stays stored.
  send(parts,
       {apipath::kLogout,
        nonEmpty({{"z", id.userName}, {"b", id.deviceType}, {"c", id.gameID}, {"e", id.channelId}, {"f", id.appID},
                  {"h", id.version}, {"d", id.deviceIdentifier}}),
        "z"},
       forget, forget, [](const UrlError& error) {
         logMessage(LOG_INFO, "logout report not delivered: %s", error.description.c_str());
       });
}

void reportRole(PublisherParts& parts, const std::map<std::string, std::string>& role, std::function<void()> success,
                TextFailure failed) {
  // A role key that is missing gives an empty string, which nonEmpty then leaves out. The lambda
  // refers to role and is used only before the function returns.
  auto roleValue = [&](const char* key) {
    auto it = role.find(key);
    return it == role.end() ? std::string() : it->second;
  };
  Identity id = identity(parts.session);
  RequestParameters p = nonEmpty({{"z", id.userName}, {"b", id.gameID}, {"c", roleValue("roleId")},
                             {"d", roleValue("roleName")}, {"e", roleValue("roleLevel")}, {"f", roleValue("zoneId")},
                             {"x", roleValue("zoneName")}, {"h", roleValue("ext")}, {"i", id.appID},
                             {"xh", id.subUserName}});
  send(
      parts, {apipath::kReportRole, p, "code"},
      [=](const ReplyDocument&) {
        if (success) success();
      },
      refusedWith(failed, ReplyValue::text("信息错误")), unansweredWith(failed));
}

void reportOnlineTime(PublisherParts& parts, std::function<void(const ReplyValue& message)> callback) {
  Identity id = identity(parts.session);
  // Only status -2 (play time used up) is news.
  send(parts, {apipath::kReportOnlineTime, nonEmpty({{"n", id.userName}, {"g", id.gameID}}), "z"}, nullptr,
       [=](const ReplyDocument& reply) {
         // A reply that did not decode is ruled out before its status is read. With z at -2 the
         // message under b is passed on; with z at 0 nothing happens.
         if (reply && replyStatus(reply, "z") == -2 && callback) callback(field(reply, "b"));
       },
       nullptr);
}

std::vector<std::pair<std::string, std::string>> savedAccounts(const AppFolders& folders) {
  std::vector<std::pair<std::string, std::string>> accounts;
  std::optional<std::string> stored = secureStoreGet(folders, SessionStore::kSecretService, kAccountsKey);
  if (!stored) return accounts;
  rapidjson::Document doc;
  // Unreadable data counts as an empty list, so the next saveAccount writes a new list over it.
  if (!parseJson(*stored, &doc) || !doc.IsArray()) {
    logMessage(LOG_WARNING, "saved accounts do not read; starting a new list");
    return accounts;
  }
  for (const auto& entry : doc.GetArray()) {
    // Entries of another shape are skipped, and since saveAccount rewrites what was read here,
    // they disappear at the next save.
    if (entry.IsArray() && entry.Size() == 2 && entry[0].IsString() && entry[1].IsString())
      accounts.emplace_back(entry[0].GetString(), entry[1].GetString());
  }
  return accounts;
}

void saveAccount(const AppFolders& folders, const LoginResult& result) {
  std::vector<std::pair<std::string, std::string>> accounts = savedAccounts(folders);
  std::string name = result.userName.str();
  // Removing the old entry before appending keeps each name once and moves it to the end: A/1, B/2
  // saved with A/3 becomes B/2, A/3. The loop must stop after erase, which invalidates its
  // iterator.
  for (auto it = accounts.begin(); it != accounts.end(); ++it) {
    if (it->first == name) {
      accounts.erase(it);
      break;
    }
  }
  accounts.emplace_back(name, result.password.str());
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
  if (!secureStoreSet(folders, SessionStore::kSecretService, kAccountsKey, std::string_view(buffer.GetString(), buffer.GetSize())))
    logMessage(LOG_ERROR, "could not store the saved accounts");
}

}  // namespace vorel::publisher::LoginApi

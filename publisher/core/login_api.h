#pragma once
// The account calls of the publisher SDK: logins by phone code, password
// or saved token, SMS codes, registration, real-name check, the login
// notice, and the logout, role and online-time reports. Each builds its
// parameters from its arguments and the session store of the parts given,
// sends one request through its sender among their senders and calls
// exactly one of its callbacks on the main run loop (the reports: as
// stated). Stored values that are empty are left out of a request.
//
// Failure callbacks with two arguments get (message, code): the reply's
// entries as received, or the texts "服务器错误"/"无法连接服务器" and "501"
// when no reply arrived.

#include <functional>
#include <map>
#include <string>

#include "publisher/core/publisher_parts.h"
#include "publisher/core/reply_models.h"

namespace vorel::publisher::LoginApi {

using LoginSuccess = std::function<void(const LoginResult& result)>;
using CodedFailure = std::function<void(const ReplyValue& message, const ReplyValue& code)>;
using TextFailure = std::function<void(const ReplyValue& message)>;

// SMS-code types the screens send.
inline constexpr const char* kCodePhoneLogin = "8";
inline constexpr const char* kCodeBindPhone = "4";
inline constexpr const char* kCodeResetPassword = "5";
inline constexpr const char* kCodeUnbindPhone = "7";

void loginWithPhoneCode(PublisherParts& parts, const std::string& phone, const std::string& code, LoginSuccess success,
                        CodedFailure failed);
void loginWithSavedToken(PublisherParts& parts, LoginSuccess success, CodedFailure failed);
void sendSmsCode(PublisherParts& parts, const std::string& phone, const std::string& name, const std::string& type,
                 std::function<void(const ReplyModel&)> success, TextFailure failed);
void loginWithPassword(PublisherParts& parts, const std::string& name, const std::string& password,
                       LoginSuccess success, CodedFailure failed);
void registerAccount(PublisherParts& parts, const std::string& name, const std::string& password,
                     std::function<void(const RegisterResult&)> success, TextFailure failed);
void submitRealName(PublisherParts& parts, const std::string& realName, const std::string& idNumber,
                    std::function<void(const RealNameResult&)> success, TextFailure failed);
void fetchLoginNotice(PublisherParts& parts, std::function<void(const GetNotice&)> success, CodedFailure failed);
// Fire and forget: any reply clears the stored account name.
void reportLogout(PublisherParts& parts);
// Role keys read: "roleId", "roleName", "roleLevel", "zoneId", "zoneName",
// "ext".
void reportRole(PublisherParts& parts, const std::map<std::string, std::string>& role, std::function<void()> success,
                TextFailure failed);
// The callback runs only when the server answers status -2 (play time used
// up), with its message.
void reportOnlineTime(PublisherParts& parts, std::function<void(const ReplyValue& message)> callback);

// Saved accounts: [name, password] pairs, the last used at the end, each
// name once. Kept in the secure store of `folders` (they hold passwords).
void saveAccount(const AppFolders& folders, const LoginResult& result);
std::vector<std::pair<std::string, std::string>> savedAccounts(const AppFolders& folders);

}  // namespace vorel::publisher::LoginApi

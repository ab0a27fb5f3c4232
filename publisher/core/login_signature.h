#pragma once
// The MD5 signatures of a login: checking the sign a login reply carries,
// and the signed arguments the SDK appends to its web pages' addresses.

#include <string>
#include <string_view>

namespace vorel {
class RuntimeOptions;
}  // namespace vorel

namespace vorel::publisher {
class SessionStore;
}

namespace vorel::publisher::signing {

std::string md5Hex(std::string_view text);  // 32 lower-case hex digits
// Whether sign is the MD5 of "username=..&appkey=..&logintime=..".
bool isLoginSign(std::string_view sign, std::string_view userName, std::string_view appkey,
                 std::string_view sinceTime);
// "?gid=..&gameid=..&sid=..&username=..&logintime=..&sign=..&device=ios",
// signed with the web-signing key (setting "publisher.webSignKey" of the
// settings given), now.
std::string webPageArguments(SessionStore& session, const RuntimeOptions& settings);
// Same, at a given time (seconds since 1970).
std::string webPageArgumentsAt(SessionStore& session, double seconds, const RuntimeOptions& settings);

}  // namespace vorel::publisher::signing

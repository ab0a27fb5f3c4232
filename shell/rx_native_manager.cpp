/*
 * Signs the shell's backend requests and hands their results on. login and pay sign through
 * withSignature and post; a reply succeeds only with code 1 and usable data, otherwise the player
 * sees an alert. A login updates the shared user record and then reaches the game runtime through
 * caller_, which setNative or setExternalCaller must have filled before the reply arrives.
 * getVersion posts unsigned and only logs.
 */
#include "shell/rx_native_manager.h"

#include <rapidjson/document.h>

#include <cstdlib>

#include "platform/foundation/json_reader.h"
#include "platform/ui/overlay_presenter.h"
#include "rt2/core/util/option_keys.h"
#include "rt2/core/util/options.h"
#include "rt2/iOS/vorel_native_ios.h"
#include "shell/debug_log.h"
#include "shell/rx_keychain_tool.h"
#include "shell/rx_network_request.h"
#include "shell/rx_user_info.h"

namespace vorel {

namespace {

// Built-in defaults; deployments set the options instead of editing code.
constexpr const char* kDefaultBaseUrl = "https://api.vorel-game.example";
constexpr const char* kDefaultSignKey = "q7k2m9x4v1b8n3c6z5w0r2t8y4p6";  // 28 lower-case letters and digits

void alertFailure(const char* message) {
  OverlayAlert alert;
  alert.message = message;
  alert.buttons.push_back({"我知道了", OverlayAlertButton::Style::Cancel, nullptr});
  overlayPresenter().presentAlert(alert);
}

}  // namespace

// Never deleted, so the reply block in login can capture this without a lifetime check.
RXNativeManager& RXNativeManager::sharedManager() {
  static RXNativeManager* shared = new RXNativeManager();  // lives for the process
  return *shared;
}

// Trailing slashes go because the request paths are appended directly: "host//" becomes "host".
std::string RXNativeManager::baseUrl() {
  std::string url = getStringOption(kShellBackendUrlOption, kDefaultBaseUrl);
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string RXNativeManager::signKey() { return getStringOption(kShellSignKeyOption, kDefaultSignKey); }

// The lambda keeps the bare pointer: pass null here before the runtime is destroyed, or a late
// login reply would call into a dead object. setExternalCaller fills the same slot, so the last
// call wins.
void RXNativeManager::setNative(VorelNativeIOS* native) {
  if (!native) {
    caller_ = nullptr;
    return;
  }
  caller_ = [native](const std::string& name, const std::string& value) { native->callExternalInterface(name, value); };
}

void RXNativeManager::setExternalCaller(std::function<void(const std::string&, const std::string&)> caller) {
  caller_ = std::move(caller);
}

// The key goes in front of the sorted parameters, and the joined text is URL-encoded before
// hashing; changing the order of these steps can change the digest.
std::string RXNativeManager::signatureFor(const RXParameters& parameters) {
  std::string input = signKey() + RXNString::sortedDictionary(parameters);
  return RXNString::md5String(RXNString::urlencoding(input));
}

// Signs before "sign" is added, so the signature does not cover itself; a "sign" already passed in
// is hashed, then replaced.
RXParameters RXNativeManager::withSignature(const RXParameters& parameters) {
  RXParameters signedParameters = parameters;
  signedParameters["sign"] = signatureFor(parameters);
  return signedParameters;
}

void RXNativeManager::login(const RXParameters& parameters) {
  RXParameters request = withSignature(parameters);
  // Sent beside the signature, not covered by it.
  request["deviceid"] = RXKeychainTool::getDeviceIDInKeychain();
  request["gameid"] = kGameId;
  RXNetworkRequst::requestManager().POST(
      baseUrl() + kLoginPath, request,
      [this](std::shared_ptr<rapidjson::Document> reply) {
        const rapidjson::Value* data = jsonPresentMember(reply.get(), "data");
        if (jsonInteger(jsonMember(reply.get(), "code")) == 1 && data && data->IsObject()) {
          RXUserInfo& user = RXUserInfo::sharedUser();
          const rapidjson::Value* name = jsonPresentMember(data, "loginname");
          // A reply without a login name clears the stored one, so an earlier account's name does
          // not stay.
          user.username = name ? std::optional<std::string>(jsonText(name)) : std::nullopt;
          if (!user.save()) DV_LOG("%s", "the user record could not be saved");
          std::string json = RXUserInfo::convertToJsonData(*data);
          // Checked when the reply arrives, so a runtime attached after the request was sent still
          // gets the login, even if the save failed.
          if (caller_) {
            caller_("loginToJS", json);
          } else {
            DV_LOG("%s", "no runtime to hand the login to");
          }
          return;
        }
        if (data && !data->IsObject() && jsonInteger(jsonMember(reply.get(), "code")) == 1) {
          DV_LOG("login data is not an object: %s", jsonToString(*data).c_str());
        }
        alertFailure("登录失败了");
      },
      [](const RXError& error) { DV_LOG("login request failed: %s", error.description.c_str()); });
}

// success gets the data member as text. failure runs only when the request itself fails; a reply
// without code 1 or data shows the alert and calls neither.
void RXNativeManager::pay(const RXParameters& parameters, std::function<void(const std::string&)> success,
                          std::function<void(const std::string&)> failure) {
  RXNetworkRequst::requestManager().POST(
      baseUrl() + kOrderPath, withSignature(parameters),
      [success](std::shared_ptr<rapidjson::Document> reply) {
        const rapidjson::Value* data = jsonPresentMember(reply.get(), "data");
        if (jsonInteger(jsonMember(reply.get(), "code")) == 1 && data) {
          if (success) success(jsonText(data));
          return;
        }
        alertFailure("生成订单失败了");
      },
      [failure](const RXError& error) {
        if (failure) failure(error.userInfoText());
      });
}

void RXNativeManager::getVersion(const RXParameters& parameters) {
  RXNetworkRequst::requestManager().POST(
      baseUrl() + kHotPath, parameters,
      [](std::shared_ptr<rapidjson::Document> reply) { DV_LOG("%s====", jsonToString(*reply).c_str()); },
      [](const RXError&) {});
}

}  // namespace vorel

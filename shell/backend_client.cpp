/*
 * Builds form requests for the backend, posts them through the shared sender and turns each
 * outcome into a call to the game, a callback or an alert. A signature covers just the parameters
 * present when it is computed, so login adds its device and game fields afterwards. The reply
 * handlers of login and pay capture this client, which therefore has to be alive when they run.
 */
#include "shell/backend_client.h"

#include <rapidjson/document.h>

#include <cstdlib>

#include "platform/foundation/json_reader.h"
#include "platform/ui/overlay_presenter.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "runtime/host/runtime_facade.h"
#include "shell/debug_log.h"
#include "shell/shell_keychain.h"
#include "shell/backend_request_sender.h"
#include "shell/user_record.h"

namespace vorel {

namespace {

// Built-in defaults; deployments set the options instead of editing code.
constexpr const char* kDefaultBaseUrl = "https://api.vorel-game.example";
constexpr const char* kDefaultSignKey = "q7k2m9x4v1b8n3c6z5w0r2t8y4p6";  // 28 lower-case letters and digits

void alertFailure(OverlayPresenter& presenter, const char* message) {
  OverlayAlert alert;
  alert.message = message;
  alert.buttons.push_back({"我知道了", OverlayAlertButton::Style::Cancel, nullptr});
  presenter.presentAlert(alert);
}

}  // namespace

std::string BackendClient::baseUrl(const RuntimeOptions& settings) {
  // The request paths begin with a slash, so "host/" would give "host//api/login" if its own slash
  // stayed. A setting made of slashes alone ends up empty.
  std::string url = settings.getString(kShellBackendUrlOption, kDefaultBaseUrl);
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string BackendClient::signKey(const RuntimeOptions& settings) {
  return settings.getString(kShellSignKeyOption, kDefaultSignKey);
}

// Shares one slot with setExternalCaller, so the later call wins. The facade is kept as a bare
// pointer: pass null here before it is destroyed.
void BackendClient::setNative(RuntimeFacade* native) {
  if (!native) {
    caller_ = nullptr;
    return;
  }
  caller_ = [native](const std::string& name, const std::string& value) { native->callExternalInterface(name, value); };
}

void BackendClient::setExternalCaller(std::function<void(const std::string&, const std::string&)> caller) {
  caller_ = std::move(caller);
}

std::string BackendClient::signatureFor(const BackendParameters& parameters) const {
  // The key stands directly before the sorted text, without a separator, and the whole is escaped
  // before hashing. With key K and parameters b=2 and a=1, the text to escape is "Ka=1&b=2".
  std::string input = signKey(settings_) + BackendText::sortedDictionary(parameters);
  return BackendText::md5String(BackendText::urlencoding(input));
}

BackendParameters BackendClient::withSignature(const BackendParameters& parameters) const {
  BackendParameters signedParameters = parameters;
  // Computed from the caller's map, not the copy, so the new "sign" is no part of its own input. A
  // "sign" already in that map would be signed like any other pair and then replaced in the copy.
  signedParameters["sign"] = signatureFor(parameters);
  return signedParameters;
}

void BackendClient::login(const BackendParameters& parameters) {
  BackendParameters request = withSignature(parameters);
  // Sent beside the signature, not covered by it.
  request["deviceid"] = ShellKeychain::getDeviceIDInKeychain(folders_);
  request["gameid"] = kGameId;
  requests_.POST(
      baseUrl(settings_) + kLoginPath, request,
      [this](std::shared_ptr<rapidjson::Document> reply) {
        const rapidjson::Value* data = jsonPresentMember(reply.get(), "data");
        if (jsonInteger(jsonMember(reply.get(), "code")) == 1 && data && data->IsObject()) {
          UserRecord& user = user_;
          const rapidjson::Value* name = jsonPresentMember(data, "loginname");
          // A reply without a login name clears the stored one, so the previous account's name
          // does not linger in the record.
          user.username = name ? std::optional<std::string>(jsonText(name)) : std::nullopt;
          // A failed save is only logged; the game still receives the login.
          if (!user.save(folders_)) SHELL_LOG("%s", "the user record could not be saved");
          std::string json = UserRecord::convertToJsonData(*data);
          // Read when the reply arrives, so a receiver set after the request was sent still gets
          // the login.
          if (caller_) {
            caller_("loginToJS", json);
          } else {
            SHELL_LOG("%s", "no runtime to hand the login to");
          }
          return;
        }
        if (data && !data->IsObject() && jsonInteger(jsonMember(reply.get(), "code")) == 1) {
          SHELL_LOG("login data is not an object: %s", jsonToString(*data).c_str());
        }
        alertFailure(presenter_, kLoginFailedMessage);
      },
      [this, parameters](const BackendError& error) {
        SHELL_LOG("login request failed: %s", error.description.c_str());
        // The account signed in at the publisher, but the game cannot hear
        // of it: the player is told, and may send the login again.
        OverlayAlert alert;
        alert.message = kLoginFailedMessage;
        alert.buttons.push_back({"取消", OverlayAlertButton::Style::Cancel, nullptr});
        // The retry holds the original unsigned parameters and goes through login again, which
        // signs them afresh and adds the extra fields once more.
        alert.buttons.push_back({"重试", OverlayAlertButton::Style::Default, [this, parameters] { login(parameters); }});
        presenter_.presentAlert(alert);
      });
}

// One of three things happens: a reply with code 1 and data calls success, any other decoded reply
// shows an alert and calls neither callback, and a request that fails or does not decode calls
// failure without an alert. Either callback may be empty.
void BackendClient::pay(const BackendParameters& parameters, std::function<void(const std::string&)> success,
                          std::function<void(const std::string&)> failure) {
  requests_.POST(
      baseUrl(settings_) + kOrderPath, withSignature(parameters),
      [this, success](std::shared_ptr<rapidjson::Document> reply) {
        const rapidjson::Value* data = jsonPresentMember(reply.get(), "data");
        if (jsonInteger(jsonMember(reply.get(), "code")) == 1 && data) {
          if (success) success(jsonText(data));
          return;
        }
        alertFailure(presenter_, "生成订单失败了");
      },
      [failure](const BackendError& error) {
        if (failure) failure(error.userInfoText());
      });
}

void BackendClient::getVersion(const BackendParameters& parameters) {
  requests_.POST(
      baseUrl(settings_) + kHotPath, parameters,
      [](std::shared_ptr<rapidjson::Document> reply) { SHELL_LOG("%s====", jsonToString(*reply).c_str()); },
      [](const BackendError&) {});
}

}  // namespace vorel

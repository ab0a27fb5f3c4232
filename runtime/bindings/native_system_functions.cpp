// The system functions of vorel_native (getUserAgent ... alert,
// getOption, setFrameRate, capability; runtime/bindings/native_functions.txt).

#include "runtime/bindings/native_system_functions.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/device/device.h"
#include "platform/foundation/paths.h"
#include "runtime/bindings/native_function_support.h"
#include "runtime/bindings/native_functions_table.h"
#include "runtime/core/alerts.h"
#include "runtime/core/device_info.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"

namespace vorel {

namespace {

// Whole numbers are written without a fraction, as scripts compare them.
void writeNumber(rapidjson::Writer<rapidjson::StringBuffer>& w, double x) {
  if (std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 9.0e15) {
    w.Int64(static_cast<int64_t>(x));
  } else {
    w.Double(std::isfinite(x) ? x : 0.0);
  }
}

void writeString(rapidjson::Writer<rapidjson::StringBuffer>& w, const std::string& s) {
  w.String(s.c_str(), static_cast<rapidjson::SizeType>(s.size()));
}

const char* orientationName(int statusBarOrientation) {
  switch (statusBarOrientation) {
    case 3: return "landscapeLeft";
    case 1: return "landscapeRight";
    default: return "portrait";  // also upside down
  }
}

}  // namespace

std::string runtimeVersion() { return "1.1.2"; }

void ignoreLogLevel(const std::string&) {}

void reloadPage(NativeContext* context, const std::string& url) {
  if (context) {
    context->requestReload(url);
  } else {
    logNativeFunctionUnavailable(context, "reload");
  }
}

// Without a context there is no one to show it: only logged.
void showScriptAlert(NativeContext* context, const std::string& text) {
  if (context) {
    context->alerts->show(text.c_str());
  } else {
    logAlert(text);
  }
}

// The options of the script's own engine (its context's run).
std::optional<std::string> scriptOption(JSContextRef ctx, const std::string& name) {
  const RuntimeOptions& options = ScriptEngine::optionsOf(ctx);
  if (!options.has(name)) return std::nullopt;
  return options.getString(name);
}

void setScriptFrameRate(NativeContext* context, int32_t rate) {
  if (rate <= 0) return;
  if (context && context->frameRateSink) {
    context->frameRateSink(rate);
  } else {
    logNativeFunctionUnavailable(context, "setFrameRate");
  }
}

bool hasCapability(const std::string& name) { return name == "Promise"; }

std::string makeUserAgent(const std::string& modelName, bool tablet, const std::string& systemVersion) {
  std::string version = systemVersion;
  for (char& c : version) {
    if (c == '.') c = '_';
  }
  return "Mozilla/5.0 (" + modelName + "; CPU " + (tablet ? "OS" : "iPhone OS") + " " + version +
         " like Mac OS X) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/61.0.2883.95 Mobile "
         "Safari/537.36 VorelNative";
}

std::string runtimeUserAgent(NativeContext* context) {
  const bool tablet = context && context->device->isTablet();
  return makeUserAgent(deviceModelName(context), tablet,
                       context ? context->device->systemVersion() : device::kPlatformSystemVersion);
}

std::string deviceModelName(NativeContext* context) {
  return context && context->device->isTablet() ? "iPad" : "iPhone";
}

// The JSON text of getSystemInfo.
std::string systemInfoJson(JSContextRef ctx) {
  // The run's device; a bare engine has no run and reads a device of its
  // own, which the machine fills.
  const NativeContext* context = nativeContextOf(ctx);
  const std::shared_ptr<const device::Device> device =
      context ? context->device : std::make_shared<const device::Device>();
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("brand");
  writeString(w, getDeviceVendor());
  w.Key("model");
  writeString(w, getDeviceModel(*device));
  w.Key("platform");
  writeString(w, getPlatformName());
  w.Key("system");
  writeString(w, getSystemNameVersion(*device));
  w.Key("orientation");
  w.String(orientationName(getStatusBarOrientation(*device)));
  w.Key("language");
  const std::string language = ScriptEngine::optionsOf(ctx).getString(kSystemLanguageOption);
  writeString(w, language.empty() ? std::string("zh") : language);
  w.Key("physicalScreen");
  w.StartObject();
  w.Key("width");
  writeNumber(w, getPhysicalScreenWidth(*device));
  w.Key("height");
  writeNumber(w, getPhysicalScreenHeight(*device));
  w.EndObject();
  if (hasScreenCutout(*device)) {
    w.Key("cutout");
    w.StartObject();
    w.Key("width");
    writeNumber(w, getCutoutWidth());
    w.Key("height");
    writeNumber(w, getCutoutHeight(*device));
    w.EndObject();
  }
  w.Key("idfv");
  // The identifier kept under the run's data root; a bare engine has no run
  // and reads the environment's.
  writeString(w, getVendorIdentifier(*device, context ? *context->folders : AppFolders::fromEnvironment()));
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace vorel

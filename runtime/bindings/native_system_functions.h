#pragma once
// The system functions of vorel_native: who the runtime says it is
// (getUserAgent, getPlatform, getSystemInfo, getVersion), loglevel,
// reload, alert, getOption, setFrameRate and capability; and the device
// functions (native_device_functions.cpp). Main thread only.

#include <cstdint>
#include <functional>
#include <string>

namespace vorel {

class NativeContext;

// "Mozilla/5.0 (<model>; CPU <OS or iPhone OS> <version with _> like Mac
// OS X) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/61.0.2883.95 Mobile
// Safari/537.36 VorelNative". Games and their servers recognise the phone
// runtime by this text.
std::string makeUserAgent(const std::string& modelName, bool tablet, const std::string& systemVersion);
// The runtime's user agent, made from the readings of the context's device
// (none: a phone of this platform's system version).
std::string runtimeUserAgent(NativeContext* context);

// The device's model name as the platform reports it: "iPad" on a tablet,
// else "iPhone" (the runtime presents itself as the phone runtime).
std::string deviceModelName(NativeContext* context);


}  // namespace vorel

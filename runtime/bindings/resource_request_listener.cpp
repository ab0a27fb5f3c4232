/*
 * Passes the outcome of a network request on to a script callback object, one script method call
 * per event. A file path and a body in memory both arrive at the script's onSuccess, with the
 * request's URL first, so only the second argument differs.
 */
#include "runtime/bindings/resource_request_listener.h"

#include <utility>

#include "runtime/core/script_value.h"

namespace vorel {

ResourceRequestListener::ResourceRequestListener(std::string url, CoreObject* callback)
    : url_(std::move(url)), callback_(callback) {}

ResourceRequestListener::~ResourceRequestListener() = default;

void ResourceRequestListener::onSuccess(const RequestInfo&, const std::string& path) {
  ScriptValue args[2] = {ScriptValue::fromString(url_), ScriptValue::fromString(path)};
  CoreObject::callInternedMethod(callback_.get(), kScriptNone, kNameOnSuccess, 2, args);
}

void ResourceRequestListener::onData(const RequestInfo&, const uint8_t* bytes, uint64_t length, bool binary) {
  static const uint8_t kNoBytes[1] = {0};
  // A null body becomes a valid pointer with length 0, so neither conversion below is handed a
  // null pointer.
  if (!bytes) {
    bytes = kNoBytes;
    length = 0;
  }
  ScriptValue args[2] = {
      ScriptValue::fromString(url_),
      binary ? ScriptValue::fromTypedArray(kScriptArrayBuffer, bytes, length)
             : ScriptValue::fromString(reinterpret_cast<const char*>(bytes), length)};
  CoreObject::callInternedMethod(callback_.get(), kScriptNone, kNameOnSuccess, 2, args);
}

void ResourceRequestListener::onError(const std::string& json) {
  ScriptValue arg = ScriptValue::fromString(json);
  CoreObject::callInternedMethod(callback_.get(), kScriptNone, kNameOnError, 1, &arg);
}

// A time-out reaches the script through onTimeout alone; this method does not call onError as
// well.
void ResourceRequestListener::onTimeout(const std::string& json) {
  ScriptValue arg = ScriptValue::fromString(json);
  CoreObject::callMethod(callback_.get(), kScriptNone, "onTimeout", 1, &arg);
}

// The headers go out as JSON text, which the script has to parse itself; the status is a number.
void ResourceRequestListener::onHeader(const std::string& headersJson, int status) {
  ScriptValue args[2] = {ScriptValue::fromString(headersJson), ScriptValue::number(status)};
  CoreObject::callMethod(callback_.get(), kScriptNone, "onHeader", 2, args);
}

void ResourceRequestListener::onAbort() { CoreObject::callMethod(callback_.get(), kScriptNone, "onAbort"); }

}  // namespace vorel

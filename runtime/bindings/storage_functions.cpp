// The web-storage functions of vorel_native (runtime/bindings/native_functions.txt):
// localStorage on the persistent back end of the calling context's web
// storage, sessionStorage on the map of the page's identity.
// Text arguments are read with jsValueToString (a missing one is the text
// "undefined"); a missing key reads as null. Before the storage is opened
// (and after it is closed) nothing is stored and every key is missing.
// Changes answer whether they were stored (false: the change could not be
// written, as on a full disk, or passes the quota, and was not kept;
// undefined without a storage).

#include <cstdint>
#include <string>

#include "platform/foundation/log.h"

#include "runtime/bindings/native_function_support.h"
#include "runtime/bindings/native_functions_table.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_value.h"
#include "runtime/core/util/text_codec.h"
#include "runtime/storage/local_storage.h"
#include "runtime/storage/storage_quota.h"

namespace vorel {

namespace {

// Keys and values cross as UTF-8 that keeps lone surrogates, so every
// script string reads back exactly as it was stored.
std::string storedText(JSContextRef ctx, JSValueRef value) {
  if (!value) return "undefined";
  JSStringRef string = JSValueToStringCopy(ctx, value, nullptr);
  if (!string) return std::string();
  std::u16string units;
  if (const size_t length = JSStringGetLength(string)) {
    units.assign(reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(string)), length);
  }
  JSStringRelease(string);
  return utf16ToUtf8KeepingSurrogates(units);
}

size_t scriptTextUnits(JSContextRef ctx, JSValueRef value) {
  if (!value) return 9;  // "undefined"
  JSStringRef string = JSValueToStringCopy(ctx, value, nullptr);
  if (!string) return 0;
  const size_t length = JSStringGetLength(string);
  JSStringRelease(string);
  return length;
}

// An item larger than the whole quota is refused before its text is
// converted (tens of megabytes take seconds to convert).
bool itemFitsQuota(JSContextRef ctx, const char* store, JSValueRef key, JSValueRef value) {
  const int64_t bytes = 2 * static_cast<int64_t>(scriptTextUnits(ctx, key) + scriptTextUnits(ctx, value));
  if (bytes <= kLocalStorageQuotaBytes) return true;
  logMessage(LOG_ERROR, "%s: a change of %lld bytes is refused: past the quota of %lld", store,
             static_cast<long long>(bytes), static_cast<long long>(kLocalStorageQuotaBytes));
  return false;
}

JSValueRef scriptText(JSContextRef ctx, const std::string& text) {
  const std::u16string units = utf8ToUtf16KeepingSurrogates(text);
  JSStringRef string = JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(units.data()), units.size());
  JSValueRef value = JSValueMakeString(ctx, string);
  JSStringRelease(string);
  return value;
}

JSValueRef textOrNull(JSContextRef ctx, const std::string& text, bool missing) {
  return missing ? JSValueMakeNull(ctx) : scriptText(ctx, text);
}

LocalStorage* webStorageOf(JSContextRef ctx) {
  NativeContext* context = nativeContextOf(ctx);
  return context ? context->webStorage.get() : nullptr;
}

LocalStorageBackend* localStorageOf(JSContextRef ctx) {
  LocalStorage* storage = webStorageOf(ctx);
  return storage ? storage->backend() : nullptr;
}

SessionStorage* sessionStorageOf(JSContextRef ctx) {
  LocalStorage* storage = webStorageOf(ctx);
  return storage ? storage->session() : nullptr;
}

}  // namespace

JSValueRef localStorageKeyList(JSContextRef ctx) {
  LocalStorageBackend* storage = localStorageOf(ctx);
  return scriptText(ctx, storage ? storage->getItemKeyList() : std::string());
}

JSValueRef localStorageSet(JSContextRef ctx, JSValueRef key, JSValueRef value) {
  LocalStorageBackend* storage = localStorageOf(ctx);
  if (!storage) return JSValueMakeUndefined(ctx);
  if (!itemFitsQuota(ctx, "localStorage", key, value)) return JSValueMakeBoolean(ctx, false);
  return JSValueMakeBoolean(ctx, storage->setItem(storedText(ctx, key), storedText(ctx, value)));
}

JSValueRef localStorageGet(JSContextRef ctx, JSValueRef key) {
  LocalStorageBackend* storage = localStorageOf(ctx);
  if (!storage) return JSValueMakeNull(ctx);
  bool missing = true;
  std::string value = storage->getItem(storedText(ctx, key), &missing);
  return textOrNull(ctx, value, missing);
}

JSValueRef localStorageRemove(JSContextRef ctx, JSValueRef key) {
  LocalStorageBackend* storage = localStorageOf(ctx);
  if (!storage) return JSValueMakeUndefined(ctx);
  return JSValueMakeBoolean(ctx, storage->removeItem(storedText(ctx, key)));
}

JSValueRef localStorageClearAll(JSContextRef ctx) {
  LocalStorageBackend* storage = localStorageOf(ctx);
  if (!storage) return JSValueMakeUndefined(ctx);
  return JSValueMakeBoolean(ctx, storage->clear());
}

JSValueRef sessionStorageSet(JSContextRef ctx, JSValueRef key, JSValueRef value) {
  SessionStorage* session = sessionStorageOf(ctx);
  if (!session) return JSValueMakeUndefined(ctx);
  if (!itemFitsQuota(ctx, "sessionStorage", key, value)) return JSValueMakeBoolean(ctx, false);
  return JSValueMakeBoolean(ctx, session->set(storedText(ctx, key), storedText(ctx, value)));
}

JSValueRef sessionStorageKeyList(JSContextRef ctx) {
  SessionStorage* session = sessionStorageOf(ctx);
  return scriptText(ctx, session ? session->keyList() : std::string());
}

JSValueRef sessionStorageGet(JSContextRef ctx, JSValueRef key) {
  SessionStorage* session = sessionStorageOf(ctx);
  if (!session) return JSValueMakeNull(ctx);
  bool missing = true;
  std::string value = session->get(storedText(ctx, key), &missing);
  return textOrNull(ctx, value, missing);
}

void sessionStorageRemove(JSContextRef ctx, JSValueRef key) {
  if (SessionStorage* session = sessionStorageOf(ctx)) session->remove(storedText(ctx, key));
}

void sessionStorageClearAll(JSContextRef ctx) {
  if (SessionStorage* session = sessionStorageOf(ctx)) session->clear();
}

}  // namespace vorel

// The web-storage functions of vorel_native: localStorage on the current
// persistent back end, sessionStorage on the map of the page's identity.
// Text arguments are read with jsValueToString (a missing one is the text
// "undefined"); a missing key reads as null. Before the storage is opened
// (and after it is closed) nothing is stored and every key is missing.
// localStorage's changes answer whether they were stored (false: the
// change could not be written, as on a full disk, and was not kept;
// undefined without a storage).

#include <string>

#include "rt2/core/script_installers.h"
#include "rt2/bindings/script_families.h"
#include "rt2/core/script_value.h"
#include "rt2/core/util/text_codec.h"
#include "rt2/io/local_storage.h"

namespace vorel {

namespace {

// Keys and values cross as UTF-8 that keeps lone surrogates, so every
// script string reads back exactly as it was stored.
std::string storedText(const ScriptArgs& args, size_t i) {
  JSContextRef ctx = args.ctx();
  JSValueRef value = args[i];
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

#define STORAGE_FUNCTION(name)                                                         \
  JSValueRef name(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc,       \
                  const JSValueRef argv[], JSValueRef*)

STORAGE_FUNCTION(localStorageGetItemKeyList) {
  (void)argc;
  (void)argv;
  LocalStorageBackend* storage = LocalStorage::current();
  return scriptText(ctx, storage ? storage->getItemKeyList() : std::string());
}

STORAGE_FUNCTION(localStorageSetItem) {
  ScriptArgs args(ctx, argc, argv);
  LocalStorageBackend* storage = LocalStorage::current();
  if (!storage) return JSValueMakeUndefined(ctx);
  return JSValueMakeBoolean(ctx, storage->setItem(storedText(args, 0), storedText(args, 1)));
}

STORAGE_FUNCTION(localStorageGetItem) {
  ScriptArgs args(ctx, argc, argv);
  LocalStorageBackend* storage = LocalStorage::current();
  if (!storage) return JSValueMakeNull(ctx);
  bool missing = true;
  std::string value = storage->getItem(storedText(args, 0), &missing);
  return textOrNull(ctx, value, missing);
}

STORAGE_FUNCTION(localStorageRemoveItem) {
  ScriptArgs args(ctx, argc, argv);
  LocalStorageBackend* storage = LocalStorage::current();
  if (!storage) return JSValueMakeUndefined(ctx);
  return JSValueMakeBoolean(ctx, storage->removeItem(storedText(args, 0)));
}

STORAGE_FUNCTION(localStorageClear) {
  (void)argc;
  (void)argv;
  LocalStorageBackend* storage = LocalStorage::current();
  if (!storage) return JSValueMakeUndefined(ctx);
  return JSValueMakeBoolean(ctx, storage->clear());
}

STORAGE_FUNCTION(sessionStorageSetItem) {
  ScriptArgs args(ctx, argc, argv);
  if (SessionStorage* session = LocalStorage::session()) session->set(storedText(args, 0), storedText(args, 1));
  return JSValueMakeUndefined(ctx);
}

STORAGE_FUNCTION(sessionStorageGetItem) {
  ScriptArgs args(ctx, argc, argv);
  SessionStorage* session = LocalStorage::session();
  if (!session) return JSValueMakeNull(ctx);
  bool missing = true;
  std::string value = session->get(storedText(args, 0), &missing);
  return textOrNull(ctx, value, missing);
}

STORAGE_FUNCTION(sessionStorageRemoveItem) {
  ScriptArgs args(ctx, argc, argv);
  if (SessionStorage* session = LocalStorage::session()) session->remove(storedText(args, 0));
  return JSValueMakeUndefined(ctx);
}

STORAGE_FUNCTION(sessionStorageClear) {
  (void)argc;
  (void)argv;
  if (SessionStorage* session = LocalStorage::session()) session->clear();
  return JSValueMakeUndefined(ctx);
}

}  // namespace

void installStorageFunctions(const ScriptInstallSite& site) {
  static const ContextValue::FunctionSpec kFunctions[] = {
      {"localStorageGetItemKeyList", localStorageGetItemKeyList},
      {"localStorageSetItem", localStorageSetItem},
      {"localStorageGetItem", localStorageGetItem},
      {"localStorageRemoveItem", localStorageRemoveItem},
      {"localStorageClear", localStorageClear},
      {"sessionStorageSetItem", sessionStorageSetItem},
      {"sessionStorageGetItem", sessionStorageGetItem},
      {"sessionStorageRemoveItem", sessionStorageRemoveItem},
      {"sessionStorageClear", sessionStorageClear},
  };
  ContextValue(site.ctx, site.vorelNative)
      .defineFunctions(kFunctions, sizeof kFunctions / sizeof kFunctions[0]);
}

}  // namespace vorel

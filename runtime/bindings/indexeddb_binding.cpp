// The script class indexedDB on vorel_native: open, deleteDatabase and cmp
// on the class object, and the database objects' db_*, trans_* and store_*
// functions (indexeddb_methods.txt lists them; those written by hand are
// here). Statements run at once; a result goes to the callback object
// (onUpgradeNeeded, onSuccess, onError) through the main-thread queue, in
// the order of the calls, in a later frame. The callback and the database
// object are kept alive until their result has been delivered. Rows reach
// the script as JSON (indexeddb_values.h says how values are kept); an add
// or put answers with the row's key as JSON. Keys are texts and numbers;
// store_count counts every record without one (undefined or null).
// onUpgradeNeeded has the stored version as its second argument (the
// script records the new one, db_setVersion, in its upgrade); onError
// of a write has the kind of failure as its second ("ConstraintError" for
// a key or unique value already there, else "DataError").

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "runtime/bindings/indexeddb_binding.h"

#include "platform/foundation/log.h"
#include "runtime/bindings/indexeddb_methods_table.h"
#include "runtime/bindings/indexeddb_values.h"
#include "runtime/bindings/script_families.h"
#include "runtime/core/async_tasks.h"
#include "runtime/core/core_object.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_installers.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/script_value.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "runtime/bindings/native_function_support.h"
#include "runtime/core/util/file_util.h"
#include "runtime/storage/indexeddb.h"
#include "runtime/storage/open_databases.h"
#include "runtime/storage/sqlite_helper.h"

namespace vorel {

namespace {

// One result on its way to a callback.
struct Delivery {
  enum class Payload { kNone, kText, kNumber, kDatabase, kFalse };
  ObjectRef<IndexedDB> database;
  ScriptRef<CoreObject> callback;
  const char* method = nullptr;  // by name; otherwise the interned name
  uint32_t interned = kNameOnSuccess;
  Payload payload = Payload::kNone;
  std::string text;
  double number = 0;
  // A second argument, when not empty / not none.
  std::string secondText;
  bool secondNumber = false;
  // The open's last answer: the upgrade's lock goes after it.
  bool endsOpen = false;

  void deliver() {
    ScriptValue args[2];
    ScriptValue& arg = args[0];
    switch (payload) {
      case Payload::kText:
        arg = ScriptValue::fromString(text);
        break;
      case Payload::kNumber:
        arg = ScriptValue::number(number);
        break;
      case Payload::kDatabase:
        arg = ScriptValue::fromObject(database.get());
        break;
      case Payload::kFalse:
        arg = ScriptValue::boolean(false);
        break;
      case Payload::kNone:
        break;
    }
    uint32_t argc = payload == Payload::kNone ? 0 : 1;
    if (secondNumber) {
      args[argc++] = ScriptValue::number(number);
    } else if (!secondText.empty()) {
      args[argc++] = ScriptValue::fromString(secondText);
    }
    if (method) {
      CoreObject::callMethod(callback.get(), kScriptNone, method, argc, args);
    } else {
      CoreObject::callInternedMethod(callback.get(), kScriptNone, interned, argc, args);
    }
    if (endsOpen && database) database->endUntakenUpgrade();
  }
};

// The answer waits for a later frame of the caller's context (none: dropped).
void post(JSContextRef ctx, std::shared_ptr<Delivery> delivery) {
  if (!delivery->callback) return;
  NativeContext* context = nativeContextOf(ctx);
  if (context && context->asyncTasks) context->asyncTasks->runOnMainThread([delivery] { delivery->deliver(); });
}

std::shared_ptr<Delivery> makeDelivery(IndexedDB* database, CoreObject* callback) {
  auto delivery = std::make_shared<Delivery>();
  delivery->database.reset(database);
  delivery->callback.reset(callback);
  return delivery;
}

// onSuccess(text) when the statement ran, else onError(false[, failure]).
void postOutcome(JSContextRef ctx, IndexedDB* database, CoreObject* callback, bool ran, std::string text = std::string(),
                 const char* failure = nullptr) {
  if (!callback) return;
  auto delivery = makeDelivery(database, callback);
  if (ran) {
    delivery->payload = Delivery::Payload::kText;
    delivery->text = std::move(text);
  } else {
    delivery->interned = kNameOnError;
    delivery->payload = Delivery::Payload::kFalse;
    if (failure) delivery->secondText = failure;
  }
  post(ctx, std::move(delivery));
}

// The failure the scripts report as another program holding the database
// past the lock wait (an UnknownError that says so).
constexpr const char* kBusyFailure = "Busy";

// The name of a failed write's (or commit's) error.
const char* writeFailure(IndexedDB* database) {
  switch (database->lastFailure()) {
    case IndexedDB::Failure::kConstraint:
      return "ConstraintError";
    case IndexedDB::Failure::kFull:
      return "QuotaExceededError";
    case IndexedDB::Failure::kBusy:
      return kBusyFailure;
    default:
      return "DataError";
  }
}

ObjectRef<CoreObject> callbackArg(const ScriptArgs& args, size_t index) {
  if (!args.isObject(index)) return ObjectRef<CoreObject>();
  return ObjectRef<CoreObject>::adopt(args.toCoreObject(index));
}

// A key argument: strings and numbers are keys (-0 the same key as 0);
// anything else is none.
StoredValue keyOf(JSContextRef ctx, JSValueRef value) {
  if (value && JSValueIsNumber(ctx, value) && JSValueToNumber(ctx, value, nullptr) == 0) {
    return StoredValue::fromNumber(0);
  }
  std::optional<StoredValue> key = value ? storedValueOfScript(ctx, value) : std::nullopt;
  return key && key->isKey() ? *key : StoredValue();
}

#define DATABASE_FUNCTION(name)                                                                          \
  JSValueRef name(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t argc, const JSValueRef argv[], \
                  JSValueRef*)

// ---- class functions ----------------------------------------------------------

DATABASE_FUNCTION(openDatabase) {
  (void)self;
  ScriptArgs args(ctx, argc, argv);
  const std::string name = args.toString(0);
  const uint32_t version = args.toUInt(1);
  ObjectRef<CoreObject> callback = callbackArg(args, 2);
  if (!callback) return JSValueMakeUndefined(ctx);

  const std::string path = indexedDBPath(workFolderOf(ctx), name);
  NativeContext* context = nativeContextOf(ctx);
  std::shared_ptr<OpenDatabases> databases = context ? OpenDatabases::of(*context) : nullptr;
  sqlite3* handle = nullptr;
  if (path.empty()) logMessage(LOG_WARNING, "indexedDB: refused database name %s", name.c_str());
  if (path.empty() || !databases || !databases->open(path, &handle)) {
    postOutcome(ctx, nullptr, callback.get(), false);
    return JSValueMakeUndefined(ctx);
  }
  IndexedDB::limitSize(handle, ScriptEngine::optionsOf(ctx).getCount(kIndexedDBQuotaOption, kDefaultIndexedDBQuota));
  int64_t stored = SqliteHelper::getUserVersion(handle);
  ObjectRef<IndexedDB> database = ObjectRef<IndexedDB>::adopt(new IndexedDB(databases, handle));
  bool upgrade = false;
  // Another player of the game may be upgrading the file: the version that
  // counts is the one read under the write lock, which the upgrade keeps.
  if (stored < static_cast<int64_t>(version) && !database->lockForUpgrade(version, &stored, &upgrade)) {
    const char* failure = writeFailure(database.get());
    database->close();
    postOutcome(ctx, nullptr, callback.get(), false, std::string(), failure);
    return JSValueMakeUndefined(ctx);
  }
  if (upgrade) {
    // The version stays as stored: the script records the new one inside
    // its upgrade's transaction (db_setVersion), so an upgrade that does
    // not finish leaves the old version and is announced again.
    auto upgrade = makeDelivery(database.get(), callback.get());
    upgrade->method = "onUpgradeNeeded";
    upgrade->payload = Delivery::Payload::kDatabase;
    upgrade->number = static_cast<double>(stored);
    upgrade->secondNumber = true;
    post(ctx, std::move(upgrade));
  }
  auto success = makeDelivery(database.get(), callback.get());
  success->payload = Delivery::Payload::kDatabase;
  success->endsOpen = true;
  post(ctx, std::move(success));
  return JSValueMakeUndefined(ctx);
}

DATABASE_FUNCTION(deleteDatabase) {
  (void)self;
  ScriptArgs args(ctx, argc, argv);
  const std::string path = indexedDBPath(workFolderOf(ctx), args.toString(0));
  if (!path.empty() && fileExists(path)) removePath(path);
  return JSValueMakeUndefined(ctx);
}

DATABASE_FUNCTION(compareKeys) {
  (void)self;
  ScriptArgs args(ctx, argc, argv);
  return makeJSNumber(compareIndexedDBKeys(args.toString(0), args.toString(1)));
}

// Stores a value as add (replace unset) or put does. An object without a
// key argument is a row of its properties, keyed by its key-path property
// or by the store; any other value, an object without properties and an
// object given a key of its own are kept whole under that key or one the
// store makes. *key receives the stored row's key as JSON.
bool storeScriptValue(JSContextRef ctx, IndexedDB& database, const std::string& store, JSValueRef value,
                      JSValueRef keyArg, bool replace, std::string* key) {
  const bool ownKey = keyArg && !JSValueIsUndefined(ctx, keyArg);
  if (!ownKey && isRecordObject(ctx, value)) {
    StoredProperties properties;
    if (!storedPropertiesOfScript(ctx, value, &properties)) return false;  // a cycle
    // A store without a key path keeps an object whole under the key it
    // generates, so that nothing is added to it; one that carries the key
    // column's property is keyed by it, as such stores always did.
    const std::string keyColumn = database.keyPath(store);
    const bool rowForm = database.declaredKeyPath(store).has_value() ||
                         std::any_of(properties.begin(), properties.end(),
                                     [&](const auto& property) { return property.first == keyColumn; });
    if (!properties.empty() && rowForm) {
      return replace ? database.put(store, properties, key) : database.add(store, properties, key);
    }
  }
  const StoredValue givenKey = ownKey ? keyOf(ctx, keyArg) : StoredValue();
  if (ownKey && !givenKey.isKey()) return false;
  std::optional<StoredValue> whole = wholeValueOfScript(ctx, value);
  return whole && database.putValue(store, ownKey ? &givenKey : nullptr, *whole, replace, key);
}

// add: store, callback, value, key; put: store, callback, key path, value,
// key. Nothing happens for an empty store name.
JSValueRef storeValue(JSContextRef ctx, IndexedDB& database, const ScriptArgs& args, bool replace) {
  const std::string store = args.toString(0);
  if (store.empty()) return JSValueMakeUndefined(ctx);
  ObjectRef<CoreObject> callback = callbackArg(args, 1);
  const size_t valueAt = replace ? 3 : 2;
  std::string key;
  const bool ran = storeScriptValue(ctx, database, store, args[valueAt], args[valueAt + 1], replace, &key);
  postOutcome(ctx, &database, callback.get(), ran, key, ran ? nullptr : writeFailure(&database));
  return JSValueMakeUndefined(ctx);
}

}  // namespace

// ---- database functions ---------------------------------------------------------

namespace indexeddb_methods {

JSValueRef db_createObjectStore(JSContextRef ctx, IndexedDB& database, const ScriptArgs& args) {
  std::optional<std::string> keyPath;  // none: keys beside the values
  bool autoIncrement = false;
  if (args.isObject(1)) {
    ContextValue options(ctx, args[1]);
    ContextValue key = options.getProperty("keyPath");
    if (!key.isNull() && JSValueIsString(ctx, key.value())) keyPath = key.toString();
    ContextValue generated = options.getProperty("autoIncrement");
    autoIncrement = !generated.isNull() && JSValueToBoolean(ctx, generated.value());
  }
  database.createObjectStore(args.toString(0), keyPath, autoIncrement);
  return JSValueMakeUndefined(ctx);
}

JSValueRef store_add(JSContextRef ctx, IndexedDB& database, const ScriptArgs& args) {
  return storeValue(ctx, database, args, false);
}

JSValueRef store_put(JSContextRef ctx, IndexedDB& database, const ScriptArgs& args) {
  return storeValue(ctx, database, args, true);
}

JSValueRef store_get(JSContextRef ctx, IndexedDB& database, const ScriptArgs& args) {
  ObjectRef<CoreObject> callback = callbackArg(args, 1);
  std::string row;
  const bool ran = database.get(args.toString(0), args.toString(2), keyOf(ctx, args[3]), &row);
  postOutcome(ctx, &database, callback.get(), ran, row);
  return JSValueMakeUndefined(ctx);
}

JSValueRef store_delete(JSContextRef ctx, IndexedDB& database, const ScriptArgs& args) {
  ObjectRef<CoreObject> callback = callbackArg(args, 1);
  postOutcome(ctx, &database, callback.get(), database.remove(args.toString(0), keyOf(ctx, args[2])));
  return JSValueMakeUndefined(ctx);
}

JSValueRef store_count(JSContextRef ctx, IndexedDB& database, const ScriptArgs& args) {
  ObjectRef<CoreObject> callback = callbackArg(args, 1);
  if (!callback) return JSValueMakeUndefined(ctx);
  // Without a key (undefined or null) every record counts.
  JSValueRef keyArg = args[2];
  const bool all = !keyArg || JSValueIsUndefined(ctx, keyArg) || JSValueIsNull(ctx, keyArg);
  const StoredValue key = all ? StoredValue() : keyOf(ctx, keyArg);
  int64_t count = 0;
  if (!database.count(args.toString(0), all ? nullptr : &key, &count)) {
    postOutcome(ctx, &database, callback.get(), false);
    return JSValueMakeUndefined(ctx);
  }
  auto delivery = makeDelivery(&database, callback.get());
  delivery->payload = Delivery::Payload::kNumber;
  delivery->number = static_cast<double>(count);
  post(ctx, std::move(delivery));
  return JSValueMakeUndefined(ctx);
}

JSValueRef store_clear(JSContextRef ctx, IndexedDB& database, const ScriptArgs& args) {
  ObjectRef<CoreObject> callback = callbackArg(args, 1);
  postOutcome(ctx, &database, callback.get(), database.clear(args.toString(0)));
  return JSValueMakeUndefined(ctx);
}

// keyPath is null for an index that names no column.
JSValueRef store_indexInfo(JSContextRef ctx, IndexedDB& database, const ScriptArgs& args) {
  std::string column;
  bool unique = false;
  bool multiEntry = false;
  if (!database.indexInfo(args.toString(0), args.toString(1), &column, &unique, &multiEntry)) {
    return JSValueMakeNull(ctx);
  }
  JSObjectRef info = JSObjectMake(ctx, nullptr, nullptr);
  ContextValue object(ctx, info);
  object.setProperty("keyPath", column.empty() ? JSValueMakeNull(ctx) : stdStringToJSValue(ctx, column));
  object.setProperty("unique", JSValueMakeBoolean(ctx, unique));
  object.setProperty("multiEntry", JSValueMakeBoolean(ctx, multiEntry));
  return info;
}

JSValueRef db_version(JSContextRef ctx, IndexedDB& database, const ScriptArgs&) {
  return makeJSNumber(static_cast<double>(SqliteHelper::getUserVersion(database.handle())));
}

// True, or the name of the error ("QuotaExceededError" on a full disk).
JSValueRef db_commit(JSContextRef ctx, IndexedDB& database, const ScriptArgs&) {
  if (database.commit()) return JSValueMakeBoolean(ctx, true);
  const IndexedDB::Failure failure = database.lastFailure();
  const bool named = failure == IndexedDB::Failure::kFull || failure == IndexedDB::Failure::kBusy;
  return makeJSString(ctx, named ? writeFailure(&database) : "UnknownError");
}

// True; false when no transaction could begin (one is under way); the
// failure's name when the database stayed locked.
JSValueRef db_begin(JSContextRef ctx, IndexedDB& database, const ScriptArgs&) {
  if (database.begin()) return JSValueMakeBoolean(ctx, true);
  if (database.lastFailure() == IndexedDB::Failure::kBusy) return makeJSString(ctx, writeFailure(&database));
  return JSValueMakeBoolean(ctx, false);
}

// Unique and multiEntry only for the boolean true.
JSValueRef store_createIndex(JSContextRef ctx, IndexedDB& database, const ScriptArgs& args) {
  const bool unique = args[3] && JSValueIsBoolean(ctx, args[3]) && JSValueToBoolean(ctx, args[3]);
  const bool multiEntry = args[4] && JSValueIsBoolean(ctx, args[4]) && JSValueToBoolean(ctx, args[4]);
  database.createIndex(args.toString(0), args.toString(1), args.toString(2), unique, multiEntry);
  return JSValueMakeUndefined(ctx);
}

// Nothing happens for an empty store name.
JSValueRef store_deleteIndex(JSContextRef ctx, IndexedDB& database, const ScriptArgs& args) {
  if (!args.toString(0).empty()) database.deleteIndex(args.toString(1));
  return JSValueMakeUndefined(ctx);
}

JSValueRef store_openKeyCursor(JSContextRef ctx, IndexedDB& database, const ScriptArgs& args) {
  ObjectRef<CoreObject> callback = callbackArg(args, 1);
  std::string rows;
  const bool ran = database.openKeyCursor(args.toString(0), args.toString(2), &rows);
  postOutcome(ctx, &database, callback.get(), ran, rows);
  return JSValueMakeUndefined(ctx);
}

JSValueRef store_openCursor(JSContextRef ctx, IndexedDB& database, const ScriptArgs& args) {
  ObjectRef<CoreObject> callback = callbackArg(args, 1);
  std::string rows;
  const bool ran = database.openCursor(args.toString(0), &rows);
  postOutcome(ctx, &database, callback.get(), ran, rows);
  return JSValueMakeUndefined(ctx);
}

}  // namespace indexeddb_methods

JSClassRef indexedDBClass() {
  static JSClassRef cls = createScriptClass("indexedDB", nullptr, nullptr, kIndexedDBMethods);
  return cls;
}

void installIndexedDBClass(const ScriptInstallSite& site) {
  indexedDBScriptClass.set(indexedDBClass());
  ClassConstructor constructor(site.ctx, site.vorelNative, indexedDBClass(), "indexedDB", rejectConstructor);
  static const ContextValue::FunctionSpec kClassFunctions[] = {
      {"open", openDatabase},
      {"deleteDatabase", deleteDatabase},
      {"cmp", compareKeys},
  };
  constructor.defineFunctions(kClassFunctions, sizeof kClassFunctions / sizeof kClassFunctions[0]);
}

}  // namespace vorel

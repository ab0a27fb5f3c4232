// Bound objects, their references and wrappers, the script handles, aging of
// fresh wrappers and listener lists.

#include "runtime/core/core_object.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/foundation/log.h"
#include "runtime/core/script_engine.h"

namespace vorel {

namespace {
// Process-wide tables. They are never destroyed, so that objects released
// during static destruction still find them.
std::unordered_set<const CoreObject*>& registry() {
  static auto* set = [] {
    auto* s = new std::unordered_set<const CoreObject*>();
    s->max_load_factor(1.0f);
    return s;
  }();
  return *set;
}

std::unordered_map<JSObjectRef, ScriptHandle*>& scriptObjectMap() {
  static auto* map = [] {
    auto* m = new std::unordered_map<JSObjectRef, ScriptHandle*>();
    m->max_load_factor(1.0f);
    return m;
  }();
  return *map;
}

std::vector<CoreObject*>& pendingWrappers() {
  static auto* list = new std::vector<CoreObject*>();
  return *list;
}

// Where each pending object stands in the list: a script that makes tens of
// thousands of wrappers in one run (a DOM built in a loop) must not search
// the list for each.
std::unordered_map<const CoreObject*, size_t>& pendingPositions() {
  static auto* positions = new std::unordered_map<const CoreObject*, size_t>();
  return *positions;
}

bool isPending(const CoreObject* object) { return pendingPositions().count(object) != 0; }

void addPending(CoreObject* object) {
  auto& list = pendingWrappers();
  pendingPositions()[object] = list.size();
  list.push_back(object);
}

// Makes `list` the pending list, its positions recorded anew.
void replacePending(std::vector<CoreObject*>& list) {
  list.swap(pendingWrappers());
  auto& positions = pendingPositions();
  positions.clear();
  const auto& pending = pendingWrappers();
  for (size_t i = 0; i < pending.size(); ++i) positions[pending[i]] = i;
}

uint32_t gGeneration = 0;
ScriptHandle* gHandleList = nullptr;
size_t gHandleCount = 0;

// Removes an object's pending entry (the last entry takes its place);
// answers whether there was one.
bool removePending(const CoreObject* object) {
  auto& positions = pendingPositions();
  auto it = positions.find(object);
  if (it == positions.end()) return false;
  const size_t at = it->second;
  positions.erase(it);
  auto& list = pendingWrappers();
  CoreObject* last = list.back();
  list.pop_back();
  if (at < list.size()) {
    list[at] = last;
    positions[last] = at;
  }
  return true;
}
}  // namespace

// ---- CoreObject -----------------------------------------------------------

CoreObject::~CoreObject() {
  if (jsObject_ && registry().count(this)) unbindObject(this, false);
}

void CoreObject::createJSObject(JSContextRef) {}

void CoreObject::release() {
  if (refCount_ <= 0) {
    logMessage(LOG_ERROR, "CoreObject %p released with refCount %d", static_cast<void*>(this),
               refCount_);
    return;
  }
  if (--refCount_ == 0) delete this;
}

void CoreObject::scriptAcquire() {
  if (protectCount_++ == 0 && jsObject_) JSValueProtect(context_, jsObject_);
  ++refCount_;
}

void CoreObject::scriptRelease() {
  if (protectCount_ > 0 && --protectCount_ == 0 && jsObject_) JSValueUnprotect(context_, jsObject_);
  release();
}

void CoreObject::bind(JSContextRef ctx, CoreObject* object, JSObjectRef wrapper) {
  if (!object || !wrapper || object->jsObject_) return;
  object->jsObject_ = wrapper;
  object->context_ = JSContextGetGlobalContext(ctx);
  ++object->refCount_;  // the wrapper's reference
  if (object->protectCount_ > 0) JSValueProtect(object->context_, wrapper);
  registry().insert(object);
}

void CoreObject::createWrapper(JSContextRef ctx, JSClassRef cls, CoreObject* object) {
  if (!object || object->jsObject_) return;
  JSObjectRef wrapper = JSObjectMake(ctx, cls, object);
  bind(ctx, object, wrapper);
}

void CoreObject::unbind(CoreObject* object) {
  if (object && object->jsObject_ && registry().count(object)) unbindObject(object, true);
}

void CoreObject::unbindObject(CoreObject* object, bool dropReference, bool wrapperDying) {
  // Keep the object alive until this function is done with it.
  if (dropReference) object->retain();
  JSObjectRef wrapper = object->jsObject_;
  JSGlobalContextRef context = object->context_;
  if (!wrapperDying) {
    JSObjectSetPrivate(wrapper, nullptr);
    if (object->protectCount_ != 0) JSValueUnprotect(context, wrapper);
  }
  object->jsObject_ = nullptr;
  object->context_ = nullptr;
  const bool wasPending = removePending(object);
  registry().erase(object);
  if (!dropReference) return;
  if (wasPending) object->scriptRelease();
  object->release();  // the wrapper's reference
  object->release();  // ours
}

ScriptValue CoreObject::callMethod(CoreObject* object, uint32_t resultKind, const char* name,
                                   uint32_t argc, const ScriptValue* args) {
  if (!object || !object->jsObject_ || !name) return ScriptValue();
  ObjectRef<CoreObject> keep(object);
  JSGlobalContextRef ctx = object->context_;
  ContextValue self(ctx, object->jsObject_);
  ContextValue fn = self.getProperty(name);
  if (!fn.isFunction()) return ScriptValue();
  JSValueArray argv(argc);
  for (uint32_t i = 0; i < argc; ++i) argv[i] = scriptValueToJSValue(ctx, args[i]);
  JSValueRef exception = nullptr;
  ContextValue result = fn.callAsFunction(self.object(), argc, argv.data(), &exception);
  if (exception) {
    ScriptEngine::reportException(ctx, exception);
    return ScriptValue();
  }
  return result.toScriptValueAs(resultKind);
}

ScriptValue CoreObject::callInternedMethod(CoreObject* object, uint32_t resultKind,
                                           uint32_t nameIndex, uint32_t argc,
                                           const ScriptValue* args) {
  if (nameIndex >= kInternedNameCount) return ScriptValue();
  return callMethod(object, resultKind, internedNameText(nameIndex), argc, args);
}

// ---- Hand-out and conversions ---------------------------------------------

JSValueRef coreObjectToJSValue(JSContextRef ctx, CoreObject* object) {
  if (!object) return nullptr;
  if (object->jsObject_) {
    object->stamp_ = gGeneration;
    return object->jsObject_;
  }
  object->createJSObject(ctx);
  if (!object->jsObject_) return nullptr;
  if (!isPending(object)) {
    object->scriptAcquire();
    addPending(object);
  }
  object->stamp_ = gGeneration;
  return object->jsObject_;
}

CoreObject* jsValueToCoreObject(JSContextRef ctx, JSValueRef value) {
  if (!jsValueIsObject(ctx, value)) return nullptr;
  JSObjectRef object = const_cast<JSObjectRef>(value);
  auto* bound = static_cast<CoreObject*>(JSObjectGetPrivate(object));
  // Private data of other kinds (the global object's engine) is not ours:
  // only objects in the registry count.
  if (bound && registry().count(bound) && bound->jsObject() == object) {
    bound->retain();
    return bound;
  }
  auto& map = scriptObjectMap();
  auto it = map.find(object);
  if (it != map.end()) {
    it->second->retain();
    return it->second;
  }
  if (JSObjectIsFunction(ctx, object)) return new FunctionHandle(ctx, object);
  return new ObjectHandle(ctx, object);
}

FunctionHandle* jsValueToFunctionHandle(JSContextRef ctx, JSValueRef value) {
  if (!jsValueIsObject(ctx, value)) return nullptr;
  JSObjectRef object = const_cast<JSObjectRef>(value);
  if (!JSObjectIsFunction(ctx, object)) return nullptr;
  auto& map = scriptObjectMap();
  auto it = map.find(object);
  if (it != map.end()) {
    if (auto* fn = dynamic_cast<FunctionHandle*>(it->second)) {
      fn->retain();
      return fn;
    }
  }
  return new FunctionHandle(ctx, object);
}

CoreObject* boundObjectOf(JSContextRef ctx, JSValueRef value, JSClassRef cls) {
  if (!jsValueIsObject(ctx, value)) return nullptr;
  if (cls) {
    if (!JSValueIsObjectOfClass(ctx, value, cls)) return nullptr;
    // Wrappers of our classes only ever hold a CoreObject or null.
    return static_cast<CoreObject*>(JSObjectGetPrivate(const_cast<JSObjectRef>(value)));
  }
  auto* p = static_cast<CoreObject*>(JSObjectGetPrivate(const_cast<JSObjectRef>(value)));
  return p && registry().count(p) ? p : nullptr;
}

void finalizeCoreObject(JSObjectRef wrapper) {
  // Runs inside the collector: the dying wrapper is read once for its
  // private data and not touched again (a protected wrapper is never
  // finalized, so there is nothing to unprotect).
  auto* object = static_cast<CoreObject*>(JSObjectGetPrivate(wrapper));
  if (!object || !registry().count(object) || object->jsObject_ != wrapper) return;
  CoreObject::unbindObject(object, true, true);
}

JSClassRef createScriptClass(const char* name, JSClassRef parent, const JSStaticValue* values,
                             const JSStaticFunction* functions) {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = name;
  definition.parentClass = parent;
  definition.staticValues = values;
  definition.staticFunctions = functions;
  definition.finalize = finalizeCoreObject;
  return JSClassCreate(&definition);
}

// ---- Aging ----------------------------------------------------------------

void ageScriptWrappers() {
  auto& list = pendingWrappers();
  std::vector<CoreObject*> expired;
  std::vector<CoreObject*> kept;
  kept.reserve(list.size());
  for (CoreObject* object : list) {
    if (static_cast<uint32_t>(gGeneration - object->stamp()) > 4) {
      expired.push_back(object);
    } else {
      kept.push_back(object);
    }
  }
  replacePending(kept);
  ++gGeneration;
  for (CoreObject* object : expired) object->scriptRelease();
}

void resetScriptWrapperAging() {
  clearPendingWrappers();
  gGeneration = 0;
}

uint32_t wrapperGeneration() { return gGeneration; }
size_t pendingWrapperCount() { return pendingWrappers().size(); }

bool isPendingWrapper(const CoreObject* object) { return isPending(object); }

// ---- Teardown -------------------------------------------------------------

void unbindAllCoreObjects() {
  auto& set = registry();
  while (!set.empty()) {
    CoreObject::unbind(const_cast<CoreObject*>(*set.begin()));
  }
}

void releaseAllScriptHandles() {
  // Releasing a script object does not free the handle, so the list stays
  // intact while we walk it.
  for (ScriptHandle* h = gHandleList; h; h = h->nextHandle()) h->releaseScriptObject();
  scriptObjectMap().clear();
}

void clearPendingWrappers() {
  std::vector<CoreObject*> list;
  replacePending(list);
  for (CoreObject* object : list) object->scriptRelease();
}

size_t boundCoreObjectCount() { return registry().size(); }
size_t liveScriptHandleCount() { return gHandleCount; }
size_t scriptObjectMapSize() { return scriptObjectMap().size(); }
bool isBoundCoreObject(const CoreObject* object) { return registry().count(object) != 0; }

// ---- Script handles -------------------------------------------------------

ScriptHandle::ScriptHandle() {
  protectCount_ = 1;
  next_ = gHandleList;
  if (gHandleList) gHandleList->previous_ = this;
  gHandleList = this;
  linked_ = true;
  ++gHandleCount;
}

ScriptHandle::~ScriptHandle() { unlink(); }

void ScriptHandle::unlink() {
  if (!linked_) return;
  if (previous_) previous_->next_ = next_;
  if (next_) next_->previous_ = previous_;
  if (gHandleList == this) gHandleList = next_;
  previous_ = next_ = nullptr;
  linked_ = false;
  --gHandleCount;
}

void ScriptHandle::attach(JSContextRef ctx, JSObjectRef object) {
  context_ = JSContextGetGlobalContext(ctx);
  jsObject_ = object;
  scriptObjectMap()[object] = this;
  JSValueProtect(context_, object);
}

void ScriptHandle::detachScriptObject() {
  if (!jsObject_) return;
  auto& map = scriptObjectMap();
  auto it = map.find(jsObject_);
  if (it != map.end() && it->second == this) map.erase(it);
  JSValueUnprotect(context_, jsObject_);
  jsObject_ = nullptr;
  context_ = nullptr;
}

ObjectHandle::ObjectHandle(JSContextRef ctx, JSObjectRef object) { attach(ctx, object); }
ObjectHandle::~ObjectHandle() { ObjectHandle::releaseScriptObject(); }
void ObjectHandle::releaseScriptObject() { detachScriptObject(); }

FunctionHandle::FunctionHandle(JSContextRef ctx, JSObjectRef function) { attach(ctx, function); }
FunctionHandle::~FunctionHandle() { FunctionHandle::releaseScriptObject(); }
void FunctionHandle::releaseScriptObject() { detachScriptObject(); }

ScriptValue FunctionHandle::call(uint32_t resultKind, CoreObject* thisObject, uint32_t argc,
                                 const ScriptValue* args) {
  if (!jsObject()) return ScriptValue();
  ObjectRef<CoreObject> keep(this);
  JSGlobalContextRef ctx = context();
  JSObjectRef function = jsObject();
  JSValueArray argv(argc);
  for (uint32_t i = 0; i < argc; ++i) argv[i] = scriptValueToJSValue(ctx, args[i]);
  JSObjectRef self = nullptr;
  if (thisObject) {
    JSValueRef v = coreObjectToJSValue(ctx, thisObject);
    if (v) self = const_cast<JSObjectRef>(v);
  }
  JSValueRef exception = nullptr;
  JSValueRef result = nullptr;
  {
    ScriptRun run(ScriptEngine::runWatchOf(ctx));
    result = JSObjectCallAsFunction(ctx, function, self, argc, argc ? argv.data() : nullptr, &exception);
  }
  if (exception) {
    ScriptEngine::reportException(ctx, exception);
    return ScriptValue();
  }
  return ContextValue(ctx, result).toScriptValueAs(resultKind);
}

// ---- ListenerList ---------------------------------------------------------

ListenerList::~ListenerList() { clear(); }

bool ListenerList::contains(FunctionHandle* listener, CoreObject* target) const {
  return std::find(pairs_.begin(), pairs_.end(), std::make_pair(listener, target)) != pairs_.end();
}

void ListenerList::add(FunctionHandle* listener, CoreObject* target) {
  if (!listener || contains(listener, target)) return;
  if (target) target->scriptAcquire();
  listener->scriptAcquire();
  pairs_.emplace_back(listener, target);
}

void ListenerList::remove(FunctionHandle* listener, CoreObject* target) {
  auto it = std::find(pairs_.begin(), pairs_.end(), std::make_pair(listener, target));
  if (it == pairs_.end()) return;
  pairs_.erase(it);
  listener->scriptRelease();
  if (target) target->scriptRelease();
}

void ListenerList::dispatch(uint32_t argc, const ScriptValue* args) {
  // The copy holds references, so no listener of it is freed (and its
  // address reused by a new one) while the dispatch runs.
  const auto copy = pairs_;
  for (const auto& [listener, target] : copy) {
    listener->retain();
    if (target) target->retain();
  }
  for (const auto& [listener, target] : copy) {
    if (contains(listener, target)) listener->call(kScriptNone, target, argc, args);
  }
  for (const auto& [listener, target] : copy) {
    listener->CoreObject::release();
    if (target) target->release();
  }
}

void ListenerList::clear() {
  std::vector<std::pair<FunctionHandle*, CoreObject*>> pairs;
  pairs.swap(pairs_);
  for (const auto& [listener, target] : pairs) {
    listener->scriptRelease();
    if (target) target->scriptRelease();
  }
}

}  // namespace vorel

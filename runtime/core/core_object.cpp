// Bound objects, their references and wrappers, the script handles, aging of
// fresh wrappers and listener lists.

#include "runtime/core/core_object.h"

#include <algorithm>

#include "platform/foundation/log.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/wrapper_table.h"

namespace vorel {

// A wrapper's private data: the object bound to it, or null once they are
// apart. The wrapper owns the record (its finalizer deletes it), so the
// record outlives the object: every unbinding clears it, and a wrapper
// finalized after its object went reads null here and touches nothing
// else.
struct WrapperBinding {
  CoreObject* object = nullptr;
};

namespace {
// The table of ctx's engine; null for a context without one.
WrapperTable* tableOf(JSContextRef ctx) {
  ScriptEngine* engine = ScriptEngine::fromContext(ctx);
  return engine ? &engine->wrappers() : nullptr;
}

// The root of every bound class, and the only one with a finalizer: the
// engine calls the finalizer of each class in a wrapper's chain, and the
// wrapper must be let go once. Without a prototype of its own, scripts see
// the prototypes of their classes chained as before.
JSClassRef wrapperBaseClass() {
  static JSClassRef cls = [] {
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.attributes = kJSClassAttributeNoAutomaticPrototype;
    definition.finalize = finalizeCoreObject;
    return JSClassCreate(&definition);
  }();
  return cls;
}

// The record of a wrapper of a bound class; null for any other object (the
// private data of other classes, such as the global object's engine, is
// not a record).
WrapperBinding* bindingOf(JSContextRef ctx, JSValueRef value) {
  if (!JSValueIsObjectOfClass(ctx, value, wrapperBaseClass())) return nullptr;
  return static_cast<WrapperBinding*>(JSObjectGetPrivate(const_cast<JSObjectRef>(value)));
}

// The object bound to a wrapper of one of the runtime's classes, else null.
// The record alone answers: every unbinding clears it, and a wrapper only
// reaches calls of its own engine (each engine's context has a group of its
// own), so an object it names is bound, in ctx's engine's table.
CoreObject* boundObjectIn(JSContextRef ctx, JSValueRef value) {
  WrapperBinding* binding = bindingOf(ctx, value);
  return binding ? binding->object : nullptr;
}
}  // namespace

// ---- CoreObject -----------------------------------------------------------

CoreObject::~CoreObject() {
  if (jsObject_ && table_ && table_->isBound(this)) unbindObject(this, false);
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

void CoreObject::createWrapper(JSContextRef ctx, JSClassRef cls, CoreObject* object) {
  if (!object || !cls || object->jsObject_) return;
  WrapperTable* table = tableOf(ctx);
  if (!table) return;
  // Every class handed here comes from createScriptClass, so the wrapper is
  // one of the base class and its private data is this record.
  auto* binding = new WrapperBinding{object};
  JSObjectRef wrapper = JSObjectMake(ctx, cls, binding);
  object->jsObject_ = wrapper;
  object->binding_ = binding;
  object->context_ = JSContextGetGlobalContext(ctx);
  ++object->refCount_;  // the wrapper's reference
  if (object->protectCount_ > 0) JSValueProtect(object->context_, wrapper);
  table->addBound(object);
}

void CoreObject::unbind(CoreObject* object) {
  if (object && object->jsObject_ && object->table_ && object->table_->isBound(object)) {
    unbindObject(object, true);
  }
}

void CoreObject::unbindObject(CoreObject* object, bool dropReference, bool wrapperDying) {
  // Keep the object alive until this function is done with it.
  if (dropReference) object->retain();
  JSObjectRef wrapper = object->jsObject_;
  JSGlobalContextRef context = object->context_;
  // The wrapper lives on, stale (or dead, waiting for its finalizer): its
  // record forgets the object. A protected wrapper is alive.
  std::exchange(object->binding_, nullptr)->object = nullptr;
  if (!wrapperDying && object->protectCount_ != 0) JSValueUnprotect(context, wrapper);
  object->jsObject_ = nullptr;
  object->context_ = nullptr;
  WrapperTable* table = std::exchange(object->table_, nullptr);
  const bool wasPending = table && table->removePending(object);
  if (table) table->removeBound(object);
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
    // A handle made in a context without an engine is listed in no table;
    // the stamp only counts for fresh wrappers, which always are.
    if (object->table_) object->stamp_ = object->table_->generation();
    return object->jsObject_;
  }
  object->createJSObject(ctx);
  if (!object->jsObject_) return nullptr;
  WrapperTable* table = object->table_;
  if (!table->isPending(object)) {
    object->scriptAcquire();
    table->addPending(object);
  }
  object->stamp_ = table->generation();
  return object->jsObject_;
}

CoreObject* jsValueToCoreObject(JSContextRef ctx, JSValueRef value) {
  if (!jsValueIsObject(ctx, value)) return nullptr;
  JSObjectRef object = const_cast<JSObjectRef>(value);
  CoreObject* bound = boundObjectIn(ctx, object);
  if (bound) {
    bound->retain();
    return bound;
  }
  WrapperTable* table = tableOf(ctx);
  if (ScriptHandle* handle = table ? table->handleOf(object) : nullptr) {
    handle->retain();
    return handle;
  }
  if (JSObjectIsFunction(ctx, object)) return new FunctionHandle(ctx, object, table);
  return new ObjectHandle(ctx, object, table);
}

FunctionHandle* jsValueToFunctionHandle(JSContextRef ctx, JSValueRef value) {
  if (!jsValueIsObject(ctx, value)) return nullptr;
  JSObjectRef object = const_cast<JSObjectRef>(value);
  if (!JSObjectIsFunction(ctx, object)) return nullptr;
  WrapperTable* table = tableOf(ctx);
  if (auto* fn = dynamic_cast<FunctionHandle*>(table ? table->handleOf(object) : nullptr)) {
    fn->retain();
    return fn;
  }
  return new FunctionHandle(ctx, object, table);
}

CoreObject* boundObjectOf(JSContextRef ctx, JSValueRef value, JSClassRef cls) {
  if (!jsValueIsObject(ctx, value)) return nullptr;
  if (cls) {
    if (!JSValueIsObjectOfClass(ctx, value, cls)) return nullptr;
    // The classes made here all derive from the base, so its private data is
    // a record (null for a wrapper that its object left): no second class
    // check, which would cost each bound call another pass through the
    // engine's lock.
    auto* binding = static_cast<WrapperBinding*>(JSObjectGetPrivate(const_cast<JSObjectRef>(value)));
    return binding ? binding->object : nullptr;
  }
  return boundObjectIn(ctx, value);
}

void finalizeCoreObject(JSObjectRef wrapper) {
  // Runs inside the collector, once per wrapper (only the base class has
  // it): the dying wrapper is read once for its record and not touched
  // again (a protected wrapper is never finalized, so there is nothing to
  // unprotect). Only an object the record still names is read: it is
  // bound to this wrapper, so it and its engine's table are alive.
  auto* binding = static_cast<WrapperBinding*>(JSObjectGetPrivate(wrapper));
  if (!binding) return;
  if (CoreObject* object = binding->object) CoreObject::unbindObject(object, true, true);
  delete binding;
}

JSClassRef createScriptClass(const char* name, JSClassRef parent, const JSStaticValue* values,
                             const JSStaticFunction* functions) {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = name;
  definition.parentClass = parent ? parent : wrapperBaseClass();
  definition.staticValues = values;
  definition.staticFunctions = functions;
  return JSClassCreate(&definition);
}

// ---- Script handles -------------------------------------------------------

ScriptHandle::ScriptHandle() { protectCount_ = 1; }

ScriptHandle::~ScriptHandle() {
  if (table_) table_->unlink(this);
}

void ScriptHandle::attach(JSContextRef ctx, JSObjectRef object, WrapperTable* table) {
  context_ = JSContextGetGlobalContext(ctx);
  jsObject_ = object;
  if (table) {
    table->link(this);
    table->setHandle(object, this);
  }
  JSValueProtect(context_, object);
}

void ScriptHandle::detachScriptObject() {
  if (!jsObject_) return;
  if (table_) table_->dropHandle(jsObject_, this);
  JSValueUnprotect(context_, jsObject_);
  jsObject_ = nullptr;
  context_ = nullptr;
}

ObjectHandle::ObjectHandle(JSContextRef ctx, JSObjectRef object, WrapperTable* table) {
  attach(ctx, object, table);
}
ObjectHandle::~ObjectHandle() { ObjectHandle::releaseScriptObject(); }
void ObjectHandle::releaseScriptObject() { detachScriptObject(); }

FunctionHandle::FunctionHandle(JSContextRef ctx, JSObjectRef function, WrapperTable* table) {
  attach(ctx, function, table);
}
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

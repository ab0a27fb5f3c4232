#pragma once
// Native objects that scripts can see, and the references native code keeps
// to them.
//
// A CoreObject is counted by native code (refCount; it deletes itself at 0,
// so it must be made with new) and may be bound to one script object, its
// wrapper, whose private data (a record the wrapper owns) names it while
// they are bound. Binding counts as one reference. While protectCount is
// above 0 the wrapper is protected from the collector. A wrapper made when
// native code first hands an object to a script stays protected until more
// than four frames of the main loop have passed since its last hand-out
// (its engine's WrapperTable::age runs once per tick of the loop, whether
// the tick presented a picture or not).
//
// ObjectHandle and FunctionHandle stand for script objects and functions
// that native code keeps (callbacks, listeners).
//
// The objects bound to an engine's wrappers, its handles and its fresh
// wrappers are listed in that engine's WrapperTable (wrapper_table.h), found
// through the script call's context; a context without an engine binds
// nothing, and its handles stand alone.
//
// Everything here runs on the main thread; worker threads must not touch
// counts or wrappers.

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/core/script_value.h"

namespace vorel {

class WrapperTable;
struct WrapperBinding;

using ScriptObjectPointer = JSObjectRef;
using ScriptObjectContext = JSGlobalContextRef;

class CoreObject {
 public:
  CoreObject() = default;
  CoreObject(const CoreObject&) = delete;
  CoreObject& operator=(const CoreObject&) = delete;
  // Unbinds the wrapper when the object is still bound.
  virtual ~CoreObject();
  // Makes and binds a wrapper for an object that native code hands out.
  // The base version makes none; classes whose objects only native code
  // creates override it with createWrapper and their class.
  virtual void createJSObject(JSContextRef ctx);

  ScriptObjectPointer jsObject() const { return jsObject_; }
  ScriptObjectContext context() const { return context_; }
  bool isBound() const { return jsObject_ != nullptr; }
  int32_t refCount() const { return refCount_; }
  int32_t protectCount() const { return protectCount_; }
  uint32_t stamp() const { return stamp_; }
  // The table of the engine whose wrapper is bound to the object, or that
  // lists the handle; null otherwise.
  WrapperTable* wrapperTable() const { return table_; }

  // refCount: a new object starts at 1 (its creator's reference).
  void retain() { ++refCount_; }
  void release();  // deletes the object at 0
  // What a ScriptRef holds: one protection plus one reference, and back.
  void scriptAcquire();
  void scriptRelease();

  // Nothing for a null or already bound object, a null class, or a context
  // without an engine; otherwise an engine object of the class (which must
  // be one made by createScriptClass) whose private data names the object,
  // bound. A script constructor makes its object, calls this, releases its
  // own (creator's) reference so the wrapper holds the object, and returns
  // jsObject().
  static void createWrapper(JSContextRef ctx, JSClassRef cls, CoreObject* object);
  static void unbind(CoreObject* object);

  // Calls the wrapper's function property of that name with the wrapper as
  // this, when bound and present; an exception goes to the engine's error
  // report. The result is converted to the requested kind (none otherwise).
  static ScriptValue callMethod(CoreObject* object, uint32_t resultKind, const char* name,
                                uint32_t argc = 0, const ScriptValue* args = nullptr);
  static ScriptValue callInternedMethod(CoreObject* object, uint32_t resultKind,
                                        uint32_t nameIndex, uint32_t argc = 0,
                                        const ScriptValue* args = nullptr);

 private:
  friend class ScriptHandle;
  friend class ObjectHandle;
  friend class FunctionHandle;
  friend class WrapperTable;
  friend JSValueRef coreObjectToJSValue(JSContextRef ctx, CoreObject* object);
  // dropReference is false when the object is already being deleted;
  // wrapperDying when the collector is finalizing the wrapper (which must
  // not be touched then).
  static void unbindObject(CoreObject* object, bool dropReference, bool wrapperDying = false);
  friend void finalizeCoreObject(JSObjectRef wrapper);

  ScriptObjectPointer jsObject_ = nullptr;
  ScriptObjectContext context_ = nullptr;
  // The record of the bound wrapper (its private data), kept here so that
  // unbinding clears it without reading the wrapper: a wrapper the
  // collector found dead but has not finalized yet must not be touched,
  // since what describes it may already be gone.
  WrapperBinding* binding_ = nullptr;
  WrapperTable* table_ = nullptr;
  int32_t refCount_ = 1;
  int32_t protectCount_ = 0;
  uint32_t stamp_ = 0;
};

// Holds one reference. The object is also kept as its CoreObject base, so a
// record may release and drop a reference to a class it only declares (the
// native context's document loader and main canvas belong to a layer above
// it); only the code that sets the object needs the class's definition.
template <class T = CoreObject>
class ObjectRef {
 public:
  ObjectRef() = default;
  // Takes a new reference on the object.
  explicit ObjectRef(T* object) : object_(object), base_(object) {
    if (base_) base_->retain();
  }
  ObjectRef(const ObjectRef& other) : object_(other.object_), base_(other.base_) {
    if (base_) base_->retain();
  }
  ObjectRef(ObjectRef&& other) noexcept
      : object_(std::exchange(other.object_, nullptr)), base_(std::exchange(other.base_, nullptr)) {}
  ObjectRef& operator=(const ObjectRef& other) {
    if (other.base_) other.base_->retain();
    CoreObject* old = base_;
    object_ = other.object_;
    base_ = other.base_;
    if (old) old->release();
    return *this;
  }
  ObjectRef& operator=(ObjectRef&& other) noexcept {
    if (this != &other) {
      CoreObject* old = base_;
      object_ = std::exchange(other.object_, nullptr);
      base_ = std::exchange(other.base_, nullptr);
      if (old) old->release();
    }
    return *this;
  }
  ~ObjectRef() {
    if (base_) base_->release();
  }

  // Takes over a reference the caller already holds.
  static ObjectRef adopt(T* object) {
    ObjectRef ref;
    ref.object_ = object;
    ref.base_ = object;
    return ref;
  }
  // The new object is retained first, then the old one released.
  void reset(T* object) {
    CoreObject* next = object;
    if (next) next->retain();
    CoreObject* old = base_;
    object_ = object;
    base_ = next;
    if (old) old->release();
  }
  void reset() {
    CoreObject* old = std::exchange(base_, nullptr);
    object_ = nullptr;
    if (old) old->release();
  }
  // Hands the reference to the caller.
  T* leak() {
    base_ = nullptr;
    return std::exchange(object_, nullptr);
  }

  T* get() const { return object_; }
  // The object as its base.
  CoreObject* asCoreObject() const { return base_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
  CoreObject* base_ = nullptr;  // the same object
};

// Holds one reference and one protection, so that the wrapper stays alive
// as long as native code holds the reference.
template <class T = CoreObject>
class ScriptRef {
 public:
  ScriptRef() = default;
  explicit ScriptRef(T* object) : object_(object) {
    if (object_) object_->scriptAcquire();
  }
  ScriptRef(const ScriptRef& other) : ScriptRef(other.object_) {}
  ScriptRef(ScriptRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ScriptRef& operator=(const ScriptRef& other) {
    reset(other.object_);
    return *this;
  }
  ScriptRef& operator=(ScriptRef&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(object_, std::exchange(other.object_, nullptr));
      if (old) old->scriptRelease();
    }
    return *this;
  }
  ~ScriptRef() {
    if (object_) object_->scriptRelease();
  }

  // The same object does nothing; otherwise the new one is acquired first.
  void reset(T* object = nullptr) {
    if (object == object_) return;
    if (object) object->scriptAcquire();
    T* old = std::exchange(object_, object);
    if (old) old->scriptRelease();
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

// A CoreObject standing for an object that a script created and native
// code holds. A new handle has refCount 1 and protectCount 1 and is linked
// into its engine's list of live handles until it is deleted or the engine
// is torn down.
class ScriptHandle : public CoreObject {
 public:
  ~ScriptHandle() override;
  // Drops the script object: leaves the engine's script-object map, clears jsObject
  // and context and unprotects it. The handle itself lives on while native
  // code references it.
  virtual void releaseScriptObject() = 0;

 protected:
  ScriptHandle();
  // Takes the script object, linked into the table (ctx's engine's; null
  // for a context without an engine).
  void attach(JSContextRef ctx, JSObjectRef object, WrapperTable* table);
  void detachScriptObject();

 private:
  friend class WrapperTable;
  ScriptHandle* previous_ = nullptr;
  ScriptHandle* next_ = nullptr;
};

class ObjectHandle : public ScriptHandle {
 public:
  // table: ctx's engine's (null for a context without an engine).
  ObjectHandle(JSContextRef ctx, JSObjectRef object, WrapperTable* table);
  ~ObjectHandle() override;
  void releaseScriptObject() override;
};

class FunctionHandle : public ScriptHandle {
 public:
  // table: ctx's engine's (null for a context without an engine).
  FunctionHandle(JSContextRef ctx, JSObjectRef function, WrapperTable* table);
  ~FunctionHandle() override;
  void releaseScriptObject() override;
  // Calls the function with this (null: the engine's default this) and the
  // arguments; an exception goes to the engine's error report. Without a
  // script function (released handle) the result is none.
  virtual ScriptValue call(uint32_t resultKind, CoreObject* thisObject, uint32_t argc,
                           const ScriptValue* args);
};

// Handing a native object to a script: its wrapper (made at the first
// hand-out when the class makes wrappers), or null when there is none.
JSValueRef coreObjectToJSValue(JSContextRef ctx, CoreObject* object);
// The native object of a wrapper of one of the runtime's classes, else the
// handle already kept for the script object, else a new FunctionHandle or
// ObjectHandle; one reference for the caller. Null for non-objects.
CoreObject* jsValueToCoreObject(JSContextRef ctx, JSValueRef value);
// The function's handle with one reference, or null when no function.
FunctionHandle* jsValueToFunctionHandle(JSContextRef ctx, JSValueRef value);

// The native object bound to a script value when it is a wrapper of cls (or
// of a class derived from it), else null. Method and accessor callbacks use
// this to find their object; a foreign or stale this gives null.
CoreObject* boundObjectOf(JSContextRef ctx, JSValueRef value, JSClassRef cls);
template <class T>
T* boundObjectAs(JSContextRef ctx, JSValueRef value, JSClassRef cls) {
  return static_cast<T*>(boundObjectOf(ctx, value, cls));
}

// The finalize callback of the root class that every bound script class
// derives from: it runs once per wrapper.
void finalizeCoreObject(JSObjectRef wrapper);

// An engine class for a bound script class, made once per process and kept:
// the script name, the parent class (or null: then the root class of bound
// wrappers, which adds no prototype), static values and functions
// (null-terminated tables, or null).
JSClassRef createScriptClass(const char* name, JSClassRef parent,
                             const JSStaticValue* values, const JSStaticFunction* functions);

// Script callbacks that a native object fires: pairs of listener and target
// (or null), each holding a ScriptRef acquisition of both.
class ListenerList {
 public:
  ListenerList() = default;
  ListenerList(const ListenerList&) = delete;
  ListenerList& operator=(const ListenerList&) = delete;
  ~ListenerList();

  void add(FunctionHandle* listener, CoreObject* target);
  void remove(FunctionHandle* listener, CoreObject* target);
  // Calls each listener present when the dispatch began and still present
  // when its turn comes, with the target as this; results are dropped.
  void dispatch(uint32_t argc, const ScriptValue* args);
  void clear();
  size_t size() const { return pairs_.size(); }
  bool contains(FunctionHandle* listener, CoreObject* target) const;

 private:
  std::vector<std::pair<FunctionHandle*, CoreObject*>> pairs_;
};

}  // namespace vorel

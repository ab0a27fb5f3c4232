// Interface objects of the runtime's script classes, made as the browser
// makes them (see ClassConstructor in script_value.h).

#include <memory>
#include <string>

#include "runtime/core/script_value.h"

namespace vorel {

namespace {

// What an interface object knows: its class's constructor callback (null when
// scripts may not construct it), its name, for the messages, and its
// `prototype`, for instanceof. That property is neither writable nor
// configurable, so it stays this value, and the interface object keeps it
// alive as long as the record lives.
struct InterfaceRecord {
  JSObjectCallAsConstructorCallback construct = nullptr;
  std::string name;
  JSValueRef prototype = nullptr;
};

const InterfaceRecord* recordOf(JSObjectRef object) {
  return static_cast<const InterfaceRecord*>(JSObjectGetPrivate(object));
}

std::string failedToConstruct(const InterfaceRecord* record, const char* why) {
  return "Failed to construct '" + (record ? record->name : std::string()) + "': " + why;
}

JSValueRef callInterfaceAsFunction(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t, const JSValueRef[],
                                   JSValueRef* exception) {
  if (exception) {
    *exception = makeTypeError(ctx, failedToConstruct(recordOf(function),
                                                      "Please use the 'new' operator, this DOM object constructor "
                                                      "cannot be called as a function."));
  }
  return nullptr;
}

JSObjectRef constructInterface(JSContextRef ctx, JSObjectRef constructor, size_t argc, const JSValueRef argv[],
                               JSValueRef* exception) {
  const InterfaceRecord* record = recordOf(constructor);
  if (!record || !record->construct) {
    if (exception) *exception = makeTypeError(ctx, failedToConstruct(record, "Illegal constructor"));
    return nullptr;
  }
  return record->construct(ctx, constructor, argc, argv, exception);
}

// `value instanceof Interface`: Interface.prototype on value's prototype chain.
bool interfaceHasInstance(JSContextRef ctx, JSObjectRef constructor, JSValueRef value, JSValueRef*) {
  if (!JSValueIsObject(ctx, value)) return false;
  const InterfaceRecord* record = recordOf(constructor);
  JSValueRef prototype = record ? record->prototype : nullptr;
  if (!prototype) return false;
  JSValueRef link = JSObjectGetPrototype(ctx, JSValueToObject(ctx, value, nullptr));
  while (link && JSValueIsObject(ctx, link)) {
    if (JSValueIsStrictEqual(ctx, link, prototype)) return true;
    link = JSObjectGetPrototype(ctx, JSValueToObject(ctx, link, nullptr));
  }
  return false;
}

void finalizeInterface(JSObjectRef object) { delete recordOf(object); }

// A class definition, made once and never changed.
JSClassRef interfaceClass() {
  static JSClassRef cls = [] {
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "Function";
    definition.finalize = finalizeInterface;
    definition.callAsFunction = callInterfaceAsFunction;
    definition.callAsConstructor = constructInterface;
    definition.hasInstance = interfaceHasInstance;
    return JSClassCreate(&definition);
  }();
  return cls;
}

void define(JSContextRef ctx, JSObjectRef object, JSStringRef key, JSValueRef value, JSPropertyAttributes attributes) {
  JSObjectSetProperty(ctx, object, key, value, attributes, nullptr);
}

// Object.defineProperty, as a property inherited under the same name (a
// prototype's `constructor`, a function's `name`) would turn a plain set
// into an assignment that ignores the attributes.
void defineOwn(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value, bool writable,
               bool configurable) {
  ContextValue objectClass = ContextValue(ctx, JSContextGetGlobalObject(ctx)).getProperty("Object");
  ContextValue defineProperty = objectClass.getProperty("defineProperty");
  if (!defineProperty.isFunction()) return;
  JSObjectRef descriptor = JSObjectMake(ctx, nullptr, nullptr);
  ContextValue d(ctx, descriptor);
  d.setProperty("value", value);
  d.setProperty("writable", JSValueMakeBoolean(ctx, writable));
  d.setProperty("configurable", JSValueMakeBoolean(ctx, configurable));
  d.setProperty("enumerable", JSValueMakeBoolean(ctx, false));
  JSValueRef arguments[] = {object, stdStringToJSValue(ctx, name), descriptor};
  defineProperty.callAsFunction(nullptr, 3, arguments, nullptr);
}

// The interface object: its `prototype` is the one the class gives its
// instances (read from the engine's own constructor of the class), and the
// prototype's `constructor` points back, as in the browser.
JSObjectRef makeInterfaceObject(JSContextRef ctx, JSClassRef cls, const char* className,
                                JSObjectCallAsConstructorCallback constructor) {
  makeInternedNames();
  JSStringRef prototypeName = internedName(kNamePrototype);
  auto owned = std::make_unique<InterfaceRecord>();
  owned->construct = constructor == rejectConstructor ? nullptr : constructor;
  owned->name = className ? className : "";
  InterfaceRecord* record = owned.get();
  JSObjectRef made = JSObjectMake(ctx, interfaceClass(), owned.release());
  JSValueRef prototype = ContextValue(ctx, JSObjectMakeConstructor(ctx, cls, nullptr)).getProperty(prototypeName).value();
  if (prototype && JSValueIsObject(ctx, prototype)) {
    defineOwn(ctx, made, "prototype", prototype, false, false);
    defineOwn(ctx, JSValueToObject(ctx, prototype, nullptr), "constructor", made, true, true);
  }
  // What instanceof compares against from now on: the property as defined.
  JSValueRef defined = ContextValue(ctx, made).getProperty(prototypeName).value();
  if (defined && JSValueIsObject(ctx, defined)) record->prototype = defined;
  defineOwn(ctx, made, "name", stdStringToJSValue(ctx, className ? className : ""), false, true);
  ContextValue functionClass = ContextValue(ctx, JSContextGetGlobalObject(ctx)).getProperty("Function");
  if (functionClass.isObject()) {
    JSValueRef functionPrototype = functionClass.getProperty(prototypeName).value();
    if (functionPrototype && JSValueIsObject(ctx, functionPrototype)) JSObjectSetPrototype(ctx, made, functionPrototype);
  }
  return made;
}

}  // namespace

ClassConstructor::ClassConstructor(JSContextRef ctx, JSObjectRef target, JSClassRef cls, const char* className,
                                   JSObjectCallAsConstructorCallback constructor)
    : ctx_(ctx),
      constructor_(makeInterfaceObject(ctx, cls, className, constructor)),
      className_(JSStringCreateWithUTF8CString(className ? className : "")) {
  if (target) define(ctx_, target, className_, constructor_, kJSPropertyAttributeNone);
}

ClassConstructor::~ClassConstructor() { JSStringRelease(className_); }

void ClassConstructor::defineFunctions(const ContextValue::FunctionSpec* pairs, size_t count) const {
  ContextValue(ctx_, constructor_).defineFunctions(pairs, count);
}

JSObjectRef rejectConstructor(JSContextRef ctx, JSObjectRef, size_t, const JSValueRef[], JSValueRef* exception) {
  if (exception) *exception = makeTypeError(ctx, "Illegal constructor");
  return nullptr;
}

JSValueRef makeTypeError(JSContextRef ctx, const std::string& message) {
  JSValueRef text = stdStringToJSValue(ctx, message);
  ContextValue constructor = ContextValue(ctx, JSContextGetGlobalObject(ctx)).getProperty("TypeError");
  if (constructor.isFunction()) {
    JSValueRef failed = nullptr;
    ContextValue made = constructor.callAsConstructor(1, &text, &failed);
    if (!failed && made.isObject()) return made.value();
  }
  JSObjectRef error = JSObjectMakeError(ctx, 1, &text, nullptr);
  if (error) ContextValue(ctx, error).setProperty("name", makeJSString(ctx, "TypeError"));
  return error;
}

}  // namespace vorel

// Bound objects: wrappers at hand-out, aging by presented frames, lifetimes
// under forced collection, script handles, method calls and listener lists.

#include <gtest/gtest.h>

#include <vector>

#include "runtime/core/core_object.h"
#include "tests/runtime/core/script_test_support.h"

using namespace vorel;
using vorel::test::EngineTest;
using vorel::test::LogRecorder;

namespace {

JSClassRef widgetClass();

// A native object whose class makes wrappers at hand-out.
struct Widget : CoreObject {
  static inline int live = 0;
  int pings = 0;
  Widget() { ++live; }
  ~Widget() override { --live; }
  void createJSObject(JSContextRef ctx) override { createWrapper(ctx, widgetClass(), this); }
};

JSValueRef ping(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t, const JSValueRef[],
                JSValueRef*) {
  Widget* w = boundObjectAs<Widget>(ctx, self, widgetClass());
  if (!w) return JSValueMakeUndefined(ctx);
  return makeJSNumber(++w->pings);
}

JSClassRef widgetClass() {
  static const JSStaticFunction functions[] = {{"ping", ping, kJSPropertyAttributeNone},
                                               {nullptr, nullptr, 0}};
  static JSClassRef cls = createScriptClass("Widget", nullptr, nullptr, functions);
  return cls;
}

// Another class, for calls with a foreign this.
JSClassRef otherClass() {
  static JSClassRef cls = createScriptClass("Other", nullptr, nullptr, nullptr);
  return cls;
}
struct Other : CoreObject {
  void createJSObject(JSContextRef ctx) override { createWrapper(ctx, otherClass(), this); }
};

// A class derived from Widget's, as the DOM's canvas element derives from
// its element and node classes.
JSValueRef gadgetSize(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*) { return makeJSNumber(3); }
JSClassRef gadgetClass() {
  static const JSStaticValue values[] = {{"size", gadgetSize, nullptr, kJSPropertyAttributeReadOnly},
                                         {nullptr, nullptr, nullptr, 0}};
  static const JSStaticFunction functions[] = {{"spin", ping, kJSPropertyAttributeNone},
                                               {nullptr, nullptr, 0}};
  static JSClassRef cls = createScriptClass("Gadget", widgetClass(), values, functions);
  return cls;
}
struct Gadget : Widget {
  void createJSObject(JSContextRef ctx) override { createWrapper(ctx, gadgetClass(), this); }
};

class BoundObjects : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    start();
  }

  // Hands the object to the script as global `name`. Kept out of line so
  // no wrapper pointer stays in this test's own stack frame.
  __attribute__((noinline)) void handOut(CoreObject* object, const char* name) {
    ContextValue global(ctx, JSContextGetGlobalObject(ctx));
    JSValueRef v = coreObjectToJSValue(ctx, object);
    global.setProperty(name, v ? v : JSValueMakeNull(ctx));
  }

  WrapperTable& wrappers() { return engine->wrappers(); }

  // Presented frames: one aging step each.
  void presentFrames(int n) {
    for (int i = 0; i < n; ++i) wrappers().age();
  }
};

TEST_F(BoundObjects, SameObjectTwiceInOneFrameMakesOneWrapperAndOneEntry) {
  Widget* w = new Widget;
  EXPECT_EQ(w->refCount(), 1);
  EXPECT_FALSE(w->isBound()) << "no wrapper until the first hand-out";
  handOut(w, "a");
  JSObjectRef first = w->jsObject();
  handOut(w, "b");
  EXPECT_EQ(w->jsObject(), first);
  EXPECT_EQ(wrappers().pendingCount(), 1u);
  EXPECT_EQ(w->refCount(), 3);  // creator, wrapper, pending entry
  EXPECT_EQ(w->protectCount(), 1);
  EXPECT_EQ(eval("a === b"), "true");
  EXPECT_EQ(eval("a.ping()"), "1");
  EXPECT_EQ(w->pings, 1);
  w->release();
}

TEST_F(BoundObjects, WrapperStaysProtectedForFourFramesAfterItsLastHandOut) {
  // Handed out in generation 0: kept by the steps at generations 0..4,
  // released by the step at generation 5.
  Widget* w = new Widget;
  handOut(w, "w");
  for (uint32_t step = 0; step < 5; ++step) {
    EXPECT_EQ(wrappers().generation(), step);
    presentFrames(1);
    EXPECT_TRUE(wrappers().isPending(w)) << "after the step at generation " << step;
  }
  presentFrames(1);
  EXPECT_FALSE(wrappers().isPending(w));
  EXPECT_EQ(w->protectCount(), 0);
  EXPECT_EQ(w->refCount(), 2);  // creator and wrapper
  w->release();
}

// Many wrappers handed out in one frame (a script building a DOM in a
// loop), some unbound again in no particular order: each of the others
// stays pending exactly once, and aging lets every one go.
TEST_F(BoundObjects, ManyWrappersInOneFrameStayPendingOnceEach) {
  constexpr int kCount = 3000;
  std::vector<Widget*> widgets;
  for (int i = 0; i < kCount; ++i) {
    widgets.push_back(new Widget);
    EXPECT_NE(coreObjectToJSValue(ctx, widgets.back()), nullptr);
  }
  for (Widget* w : widgets) coreObjectToJSValue(ctx, w);  // again: no second entry
  EXPECT_EQ(wrappers().pendingCount(), static_cast<size_t>(kCount));
  // Unbound from the middle, the front and the back.
  std::vector<bool> unbound(kCount, false);
  for (int i = 0; i < kCount; i += 7) unbound[i] = true;
  unbound[kCount - 1] = true;
  size_t left = kCount;
  for (int i = kCount - 1; i >= 0; i -= 2) {
    if (!unbound[i]) continue;
    CoreObject::unbind(widgets[i]);
    --left;
  }
  for (int i = 0; i < kCount; i += 2) {
    if (!unbound[i]) continue;
    CoreObject::unbind(widgets[i]);
    --left;
  }
  EXPECT_EQ(wrappers().pendingCount(), left);
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(wrappers().isPending(widgets[i]), !unbound[i]) << i;
    EXPECT_EQ(widgets[i]->protectCount(), unbound[i] ? 0 : 1) << i;
  }
  presentFrames(6);
  EXPECT_EQ(wrappers().pendingCount(), 0u);
  for (Widget* w : widgets) {
    EXPECT_FALSE(wrappers().isPending(w));
    EXPECT_EQ(w->protectCount(), 0);
    w->release();
  }
}

TEST_F(BoundObjects, HandingOutAgainMovesTheStampForward) {
  Widget* w = new Widget;
  handOut(w, "w");  // generation 0
  presentFrames(3);
  handOut(w, "w");  // generation 3: kept until the step at generation 8
  EXPECT_EQ(w->stamp(), 3u);
  presentFrames(5);  // steps at 3..7
  EXPECT_TRUE(wrappers().isPending(w));
  presentFrames(1);  // the step at 8
  EXPECT_FALSE(wrappers().isPending(w));
  w->release();
}

TEST_F(BoundObjects, ClassWithoutWrappersAtHandOutGivesNull) {
  CoreObject* plain = new CoreObject;
  EXPECT_EQ(coreObjectToJSValue(ctx, plain), nullptr);
  EXPECT_EQ(wrappers().pendingCount(), 0u);
  EXPECT_EQ(coreObjectToJSValue(ctx, nullptr), nullptr);
  ScriptValue v = ScriptValue::fromObject(plain, true);
  EXPECT_TRUE(JSValueIsNull(ctx, scriptValueToJSValue(ctx, v))) << "no wrapper becomes null";
}

TEST_F(BoundObjects, CollectedWrapperUnbindsAndTheNextHandOutMakesANewOne) {
  Widget* w = new Widget;
  handOut(w, "w");
  eval("w.mark = 'old'; var stale = null;");
  presentFrames(6);
  ASSERT_FALSE(wrappers().isPending(w));
  eval("w = null");
  collect();
  EXPECT_FALSE(w->isBound()) << "the collector finalized the wrapper";
  EXPECT_FALSE(wrappers().isBound(w));
  EXPECT_EQ(w->refCount(), 1) << "only native code holds it now";
  EXPECT_EQ(Widget::live, 1);
  handOut(w, "w");
  EXPECT_TRUE(w->isBound());
  EXPECT_EQ(eval("typeof w.mark"), "undefined") << "a new wrapper, not the old one";
  EXPECT_EQ(eval("w.ping()"), "1");
  w->release();
}

// The engine finalizes a wrapper once for each class of its chain; the
// object (freed by the first) must not be read by the others.
TEST_F(BoundObjects, DerivedClassWrapperLetsItsObjectGoOnce) {
  const int before = Widget::live;
  Gadget* g = new Gadget;
  handOut(g, "g");
  EXPECT_EQ(eval("g.ping() + g.spin() + g.size"), "6") << "the parent's functions, its own and its values";
  g->release();
  presentFrames(6);
  eval("g = null");
  collect();
  EXPECT_EQ(Widget::live, before) << "finalizing the wrapper dropped the last reference";
  EXPECT_EQ(wrappers().boundCount(), 0u);
}

TEST_F(BoundObjects, DerivedWrapperConvertsBackAndItsStaleMethodsDoNothing) {
  Gadget* g = new Gadget;
  handOut(g, "g");
  CoreObject* back = jsValueToCoreObject(ctx, evalValue("g"));
  EXPECT_EQ(back, g);
  back->release();
  EXPECT_EQ(boundObjectOf(ctx, evalValue("g"), nullptr), g);
  EXPECT_EQ(boundObjectOf(ctx, evalValue("g"), widgetClass()), g) << "a wrapper of a derived class";
  CoreObject::unbind(g);
  EXPECT_EQ(boundObjectOf(ctx, evalValue("g"), widgetClass()), nullptr);
  EXPECT_EQ(eval("String(g.spin())"), "undefined");
  EXPECT_EQ(g->pings, 0);
  g->release();
}

// What a script sees of a wrapper's prototypes: its class's own (even a
// class without functions has one), then its parent class's, then Object's.
TEST_F(BoundObjects, WrapperPrototypesChainAsTheirClasses) {
  Widget* w = new Widget;
  Gadget* g = new Gadget;
  Other* o = new Other;
  handOut(w, "w");
  handOut(g, "g");
  handOut(o, "o");
  EXPECT_EQ(eval("Object.getPrototypeOf(Object.getPrototypeOf(w)) === Object.prototype"), "true");
  EXPECT_EQ(eval("Object.getPrototypeOf(Object.getPrototypeOf(g)) === Object.getPrototypeOf(w)"), "true");
  EXPECT_EQ(eval("Object.getPrototypeOf(Object.getPrototypeOf(o)) === Object.prototype"), "true");
  EXPECT_EQ(eval("Object.prototype.toString.call(g) + Object.prototype.toString.call(o)"),
            "[object Gadget][object Other]");
  w->release();
  g->release();
  o->release();
}

TEST_F(BoundObjects, NativeObjectDiesWithItsWrapperWhenNativeCodeLetsGo) {
  const int before = Widget::live;
  Widget* w = new Widget;
  handOut(w, "w");
  w->release();  // only the wrapper and the pending entry hold it
  presentFrames(6);
  EXPECT_EQ(Widget::live, before + 1);
  eval("w = null");
  collect();
  EXPECT_EQ(Widget::live, before) << "finalizing the wrapper dropped the last reference";
}

TEST_F(BoundObjects, ScriptRefKeepsTheWrapperThroughCollection) {
  Widget* w = new Widget;
  handOut(w, "w");
  eval("w.mark = 'kept'");
  ScriptRef<Widget> held(w);
  w->release();
  presentFrames(6);
  eval("w = null");
  collect();
  ASSERT_TRUE(held->isBound());
  handOut(held.get(), "again");
  EXPECT_EQ(eval("again.mark"), "kept") << "the same wrapper";
  held.reset();
  presentFrames(6);
  eval("again = null");
  collect();
  EXPECT_EQ(wrappers().boundCount(), 0u);
}

TEST_F(BoundObjects, ObjectRefAssignmentOrder) {
  ObjectRef<Widget> a(new Widget);
  a->release();  // ObjectRef took its own reference
  EXPECT_EQ(a->refCount(), 1);
  // Self-assignment through another ref: retain first, then release.
  ObjectRef<Widget> b = a;
  EXPECT_EQ(a->refCount(), 2);
  b = b;
  EXPECT_EQ(a->refCount(), 2);
  b.reset(a.get());
  EXPECT_EQ(a->refCount(), 2);
  const int before = Widget::live;
  b.reset();
  a.reset();
  EXPECT_EQ(Widget::live, before - 1);
}

TEST_F(BoundObjects, StaleWrapperMethodsDoNothing) {
  Widget* w = new Widget;
  handOut(w, "w");
  CoreObject::unbind(w);
  EXPECT_FALSE(w->isBound());
  EXPECT_FALSE(wrappers().isPending(w)) << "unbind removes the pending entry";
  EXPECT_EQ(w->refCount(), 1);
  EXPECT_EQ(eval("String(w.ping())"), "undefined");
  EXPECT_EQ(w->pings, 0);
  w->release();
}

TEST_F(BoundObjects, MethodWithAForeignThisDoesNothing) {
  Widget* w = new Widget;
  Other* o = new Other;
  handOut(w, "w");
  handOut(o, "o");
  EXPECT_EQ(eval("String(w.ping.call(o))"), "undefined");
  EXPECT_EQ(eval("String(w.ping.call({}))"), "undefined");
  EXPECT_EQ(eval("String(w.ping.call(this))"), "undefined") << "the global object's private data is the engine";
  EXPECT_EQ(w->pings, 0);
  w->release();
  o->release();
}

TEST_F(BoundObjects, UnbindingTheLastReferenceDeletesAndLeavesAStaleWrapper) {
  Widget* w = new Widget;
  w->retain();
  handOut(w, "w");
  CoreObject::unbind(w);  // drops the pending entry and the wrapper's reference
  handOut(w, "w");
  wrappers().clearPending();
  // Two references left: the creator's and the one taken above, plus the
  // wrapper's. Deleting through the last references unbinds.
  w->release();
  w->release();
  EXPECT_TRUE(w->isBound());
  EXPECT_EQ(w->refCount(), 1);
  CoreObject::unbind(w);  // last reference: deleted here
  EXPECT_EQ(eval("String(w.ping())"), "undefined");
}

// ---- Script handles ---------------------------------------------------------

TEST_F(BoundObjects, SameScriptObjectGivesTheSameHandle) {
  JSValueRef object = evalValue("var plain = {}; plain");
  CoreObject* first = jsValueToCoreObject(ctx, object);
  CoreObject* second = jsValueToCoreObject(ctx, object);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_NE(dynamic_cast<ObjectHandle*>(first), nullptr);
  EXPECT_EQ(first->refCount(), 2);
  EXPECT_EQ(wrappers().scriptObjectCount(), 2u) << "vorel_native's handle and this one";
  first->release();
  second->release();
  EXPECT_EQ(wrappers().scriptObjectCount(), 1u) << "the last reference removed the entry";
}

TEST_F(BoundObjects, GlobalObjectIsAPlainObjectHandle) {
  CoreObject* global = jsValueToCoreObject(ctx, JSContextGetGlobalObject(ctx));
  ASSERT_NE(global, nullptr);
  EXPECT_NE(dynamic_cast<ObjectHandle*>(global), nullptr);
  EXPECT_FALSE(wrappers().isBound(global));
  global->release();
}

TEST_F(BoundObjects, WrappersConvertBackToTheirNativeObject) {
  Widget* w = new Widget;
  handOut(w, "w");
  CoreObject* back = jsValueToCoreObject(ctx, evalValue("w"));
  EXPECT_EQ(back, w);
  EXPECT_EQ(w->refCount(), 4);
  back->release();
  EXPECT_EQ(jsValueToCoreObject(ctx, evalValue("3")), nullptr);
  EXPECT_EQ(jsValueToCoreObject(ctx, nullptr), nullptr);
  w->release();
}

TEST_F(BoundObjects, HandleKeepsItsObjectAliveUnderCollection) {
  CoreObject* handle = jsValueToCoreObject(ctx, evalValue("(function () { return {v: 41}; })()"));
  collect();
  ContextValue object(ctx, handle->jsObject());
  EXPECT_EQ(jsValueToInt(ctx, object.getProperty("v").value()), 41);
  handle->release();
}

TEST_F(BoundObjects, FunctionHandleCallsWithThisAndArguments) {
  eval("var seen = null; function f(a, b) { seen = [this === w, a, b]; return a + b; }");
  Widget* w = new Widget;
  handOut(w, "w");
  FunctionHandle* fn = jsValueToFunctionHandle(ctx, evalValue("f"));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(jsValueToFunctionHandle(ctx, evalValue("({})")), nullptr);
  ScriptValue args[2] = {ScriptValue::number(2), ScriptValue::number(3)};
  ScriptValue r = fn->call(kScriptNumber, w, 2, args);
  EXPECT_EQ(r.numberValue(), 5);
  EXPECT_EQ(eval("seen.join(',')"), "true,2,3");
  ScriptValue asText = fn->call(kScriptString, nullptr, 2, args);
  EXPECT_EQ(asText.toString(), "5");
  FunctionHandle* again = jsValueToFunctionHandle(ctx, evalValue("f"));
  EXPECT_EQ(again, fn);
  again->release();
  fn->release();
  w->release();
}

TEST_F(BoundObjects, ExceptionsInCallsAreReportedNotThrown) {
  LogRecorder log;
  eval("var reported = []; vorel_native.onError = function (e) { reported.push(String(e)); };"
       "function bad() { throw new Error('boom'); }");
  FunctionHandle* fn = jsValueToFunctionHandle(ctx, evalValue("bad"));
  ScriptValue r = fn->call(kScriptNumber, nullptr, 0, nullptr);
  EXPECT_EQ(r.kind(), kScriptNone);
  EXPECT_EQ(eval("reported.join('|')"), "Error: boom");
  EXPECT_TRUE(log.has(LOG_ERROR, "JS Error: Error: boom"));
  fn->release();
}

TEST_F(BoundObjects, CallMethodFindsTheWrappersFunction) {
  Widget* w = new Widget;
  handOut(w, "w");
  eval("w.onSuccess = function (x) { return 'ok:' + x; }; w.notFunction = 3;");
  ScriptValue arg = ScriptValue::fromCString("1");
  EXPECT_EQ(CoreObject::callInternedMethod(w, kScriptString, kNameOnSuccess, 1, &arg).toString(),
            "ok:1");
  EXPECT_EQ(CoreObject::callMethod(w, kScriptAuto, "notFunction").kind(), kScriptNone);
  EXPECT_EQ(CoreObject::callMethod(w, kScriptAuto, "missing").kind(), kScriptNone);
  EXPECT_EQ(CoreObject::callInternedMethod(w, kScriptAuto, 99).kind(), kScriptNone);
  CoreObject* unbound = new Widget;
  EXPECT_EQ(CoreObject::callMethod(unbound, kScriptAuto, "onSuccess").kind(), kScriptNone);
  unbound->release();
  w->release();
}

TEST_F(BoundObjects, TeardownLeavesHandlesEmptyAndCallsHarmless) {
  eval("var called = 0; function g() { called++; }");
  FunctionHandle* fn = jsValueToFunctionHandle(ctx, evalValue("g"));
  CoreObject* object = jsValueToCoreObject(ctx, evalValue("({})"));
  Widget* w = new Widget;
  handOut(w, "w");
  engine->destroy();
  EXPECT_EQ(fn->jsObject(), nullptr);
  EXPECT_EQ(object->jsObject(), nullptr);
  EXPECT_EQ(wrappers().scriptObjectCount(), 0u);
  EXPECT_EQ(wrappers().boundCount(), 0u);
  EXPECT_EQ(wrappers().pendingCount(), 0u);
  EXPECT_FALSE(w->isBound());
  EXPECT_EQ(w->refCount(), 1);
  EXPECT_EQ(fn->call(kScriptAuto, nullptr, 0, nullptr).kind(), kScriptNone);
  fn->release();
  object->release();
  w->release();
  EXPECT_EQ(wrappers().handleCount(), 0u);
}

// The engine is torn down while thousands of wrappers are bound, each given
// a property named for it alone (a page that makes hundreds of objects a
// frame and ends at its last one), some kept by the script, some dropped
// and found dead by a collection whose sweep has not finalized them yet.
// Every object is let go once, and the finalizers that run as the context
// goes touch none of them.
JSValueRef makeWidget(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  Widget* w = new Widget;
  JSValueRef wrapper = coreObjectToJSValue(ctx, w);
  w->release();  // the wrapper holds it
  return wrapper;
}

TEST_F(BoundObjects, TeardownWithManyWrappersEachGivenAPropertyLetsEachObjectGoOnce) {
  const int before = Widget::live;
  ContextValue(ctx, JSContextGetGlobalObject(ctx))
      .setProperty("makeWidget", JSObjectMakeFunctionWithCallback(ctx, nullptr, makeWidget));
  eval("var kept = []; function frame(n) { var made = [];"
       "  for (var i = 0; i < 300; ++i) { var w = makeWidget(); w['w_' + n + '_' + i] = i; made.push(w); }"
       "  if (n % 2) kept.push(made); return made.length; }");
  for (int n = 0; n < 20; ++n) {
    ASSERT_EQ(eval("frame(" + std::to_string(n) + ")"), "300");
    presentFrames(1);
  }
  // The kept half at least; the engine may have collected some of the rest.
  EXPECT_GE(Widget::live, before + 3000);
  presentFrames(6);
  // Marks the dropped half dead; their finalizers wait for the sweep. The
  // script goes on making objects of new shapes, which reuses the memory
  // of the dead wrappers' shapes (each had its own).
  JSGarbageCollect(ctx);
  EXPECT_GE(wrappers().boundCount(), 3000u);
  eval("for (var i = 0; i < 6000; ++i) { var o = {}; o['p_' + i] = i; }");
  engine->destroy();
  EXPECT_EQ(wrappers().boundCount(), 0u);
  EXPECT_EQ(wrappers().pendingCount(), 0u);
  EXPECT_EQ(Widget::live, before);
}

// ---- Two engines in one process -------------------------------------------

// Two players, or a player and a tool, each with its own engine: what one
// engine binds, hands out and holds is its own.
class TwoEngines : public ::testing::Test {
 protected:
  void SetUp() override {
    first.init();
    second.init();
  }
  void TearDown() override {
    first.destroy();
    second.destroy();
  }

  static std::string eval(ScriptEngine& engine, const std::string& source) {
    ScriptValue v = engine.evaluateScript(source, "two.js");
    return v.kind() == kScriptRaw ? jsValueToString(engine.globalContext(), v.rawValue()) : "<none>";
  }
  // Hands the object to the engine's script as global `name`; out of line
  // so that no wrapper pointer stays in the test's own frame.
  __attribute__((noinline)) static void handOut(ScriptEngine& engine, CoreObject* object, const char* name) {
    JSGlobalContextRef ctx = engine.globalContext();
    ContextValue global(ctx, JSContextGetGlobalObject(ctx));
    JSValueRef v = coreObjectToJSValue(ctx, object);
    global.setProperty(name, v ? v : JSValueMakeNull(ctx));
  }

  ScriptEngine first;
  ScriptEngine second;
};

TEST_F(TwoEngines, DestroyingOneLeavesTheOthersWrappersAndHandles) {
  const int before = Widget::live;
  Widget* mine = new Widget;
  Widget* theirs = new Widget;
  handOut(first, mine, "w");
  handOut(second, theirs, "w");
  FunctionHandle* fn =
      jsValueToFunctionHandle(second.globalContext(), second.evaluateScript("(function () { return w.ping(); })", "f.js").rawValue());
  ASSERT_NE(fn, nullptr);

  first.destroy();
  EXPECT_FALSE(mine->isBound()) << "the destroyed engine let its own wrapper go";
  EXPECT_EQ(mine->refCount(), 1);
  EXPECT_TRUE(theirs->isBound()) << "the other engine's wrapper is still bound";
  EXPECT_EQ(theirs->protectCount(), 1) << "and still protected as freshly handed out";
  EXPECT_EQ(eval(second, "w.ping()"), "1");
  EXPECT_NE(fn->jsObject(), nullptr) << "the other engine's handle still holds its function";
  EXPECT_EQ(fn->call(kScriptNumber, nullptr, 0, nullptr).numberValue(), 2);
  EXPECT_EQ(theirs->pings, 2);

  second.destroy();
  EXPECT_FALSE(theirs->isBound()) << "released with its own engine";
  EXPECT_EQ(theirs->refCount(), 1);
  EXPECT_EQ(fn->jsObject(), nullptr);
  fn->release();
  mine->release();
  theirs->release();
  EXPECT_EQ(Widget::live, before);
}

TEST_F(TwoEngines, AgingOneLeavesTheOthersFreshWrappersProtected) {
  Widget* mine = new Widget;
  Widget* theirs = new Widget;
  handOut(first, mine, "w");
  handOut(second, theirs, "w");
  for (int i = 0; i < 6; ++i) first.wrappers().age();
  EXPECT_FALSE(first.wrappers().isPending(mine));
  EXPECT_EQ(mine->protectCount(), 0);
  EXPECT_TRUE(second.wrappers().isPending(theirs));
  EXPECT_EQ(theirs->protectCount(), 1);
  EXPECT_EQ(second.wrappers().generation(), 0u);
  EXPECT_FALSE(second.wrappers().isBound(mine)) << "each engine lists only its own";
  EXPECT_EQ(mine->wrapperTable(), &first.wrappers());
  EXPECT_EQ(theirs->wrapperTable(), &second.wrappers());
  mine->release();
  theirs->release();
}

// A handle native code keeps past its engine's end forgets the engine's
// table at the teardown, so letting it go later touches nothing freed.
TEST_F(BoundObjects, HandleOutlivingItsEngineLetsGoSafely) {
  FunctionHandle* fn = jsValueToFunctionHandle(ctx, evalValue("(function () {})"));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn->wrapperTable(), &engine->wrappers());
  engine->destroy();
  engine.reset();
  EXPECT_EQ(fn->wrapperTable(), nullptr);
  EXPECT_EQ(fn->call(kScriptAuto, nullptr, 0, nullptr).kind(), kScriptNone);
  fn->release();
}

// A context without an engine lists nothing: a handle made there stands
// alone, and still goes back to script as its own object, whether as an
// object value or as the `this` of a call.
TEST(ContextWithoutEngine, HandleGoesBackToScriptAsItsObject) {
  JSGlobalContextRef ctx = JSGlobalContextCreate(nullptr);
  auto evaluate = [ctx](const char* text) {
    JSStringRef source = JSStringCreateWithUTF8CString(text);
    JSValueRef value = JSEvaluateScript(ctx, source, nullptr, nullptr, 1, nullptr);
    JSStringRelease(source);
    return value;
  };
  JSValueRef object = evaluate("({ size: 7 })");
  CoreObject* handle = jsValueToCoreObject(ctx, object);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->wrapperTable(), nullptr);
  EXPECT_EQ(coreObjectToJSValue(ctx, handle), object);
  {
    ScriptValue value = ScriptValue::fromObject(handle);
    EXPECT_EQ(scriptValueToJSValue(ctx, value), object);
  }
  FunctionHandle* size = jsValueToFunctionHandle(ctx, evaluate("(function () { return this.size; })"));
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->call(kScriptNumber, handle, 0, nullptr).numberValue(), 7);
  size->release();
  handle->release();
  JSGlobalContextRelease(ctx);
}

// ---- Listener lists ---------------------------------------------------------

class Listeners : public BoundObjects {
 protected:
  FunctionHandle* function(const char* source) {
    return jsValueToFunctionHandle(ctx, evalValue(std::string("(") + source + ")"));
  }
};

TEST_F(Listeners, AddIgnoresNullAndDuplicates) {
  ListenerList list;
  FunctionHandle* f = function("function () {}");
  list.add(nullptr, nullptr);
  list.add(f, nullptr);
  list.add(f, nullptr);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(f->protectCount(), 2);  // its own and the list's
  list.remove(f, nullptr);
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(f->protectCount(), 1);
  f->release();
}

TEST_F(Listeners, DispatchCallsEachWithItsTarget) {
  Widget* target = new Widget;
  handOut(target, "t");
  eval("var calls = [];");
  FunctionHandle* a = function("function (x) { calls.push('a' + x + (this === t)); }");
  FunctionHandle* b = function("function (x) { calls.push('b' + x); }");
  ListenerList list;
  list.add(a, target);
  list.add(b, nullptr);
  EXPECT_EQ(target->protectCount(), 2);
  ScriptValue arg = ScriptValue::number(1);
  list.dispatch(1, &arg);
  EXPECT_EQ(eval("calls.join(',')"), "a1true,b1");
  list.clear();
  EXPECT_EQ(target->protectCount(), 1);
  a->release();
  b->release();
  target->release();
}

TEST_F(Listeners, RemovedDuringDispatchIsNotCalledAndAddedWaits) {
  eval("var calls = []; var list = null;");
  ListenerList list;
  static ListenerList* current = nullptr;
  static FunctionHandle* later = nullptr;
  static FunctionHandle* added = nullptr;
  current = &list;
  ContextValue global(ctx, JSContextGetGlobalObject(ctx));
  const ContextValue::FunctionSpec controls[] = {
      {"removeLater", [](JSContextRef c, JSObjectRef, JSObjectRef, size_t, const JSValueRef[],
                         JSValueRef*) {
         current->remove(later, nullptr);
         current->add(added, nullptr);
         return JSValueMakeUndefined(c);
       }}};
  global.defineFunctions(controls, 1);
  FunctionHandle* first = function("function () { calls.push('first'); removeLater(); }");
  later = function("function () { calls.push('later'); }");
  added = function("function () { calls.push('added'); }");
  list.add(first, nullptr);
  list.add(later, nullptr);
  list.dispatch(0, nullptr);
  EXPECT_EQ(eval("calls.join(',')"), "first");
  list.dispatch(0, nullptr);
  EXPECT_EQ(eval("calls.join(',')"), "first,first,added");
  list.clear();
  first->release();
  later->release();
  added->release();
}

TEST_F(Listeners, ListenerThatThrowsDoesNotStopTheOthers) {
  eval("var calls = [];");
  FunctionHandle* bad = function("function () { throw new Error('x'); }");
  FunctionHandle* good = function("function () { calls.push('good'); }");
  ListenerList list;
  list.add(bad, nullptr);
  list.add(good, nullptr);
  list.dispatch(0, nullptr);
  EXPECT_EQ(eval("calls.join(',')"), "good");
  list.clear();
  bad->release();
  good->release();
}

}  // namespace

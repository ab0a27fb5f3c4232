// The document and node script classes. Their methods and values come from
// the tables dom_node_methods.txt, dom_element_methods.txt,
// dom_canvas_methods.txt and dom_parser_methods.txt; what they cannot say
// is here. Every function and getter first takes the native object of
// `this`; a foreign `this` gives undefined (false for contains) and changes
// nothing. Text arguments are read with jsValueToString, so a missing one is
// the text "undefined".

#include "runtime/bindings/dom_classes.h"

#include <string>

#include "runtime/bindings/dom_canvas_methods_table.h"
#include "runtime/bindings/dom_element_methods_table.h"
#include "runtime/bindings/dom_node_methods_table.h"
#include "runtime/bindings/dom_parser_methods_table.h"
#include "runtime/bindings/dom_values.h"
#include "runtime/bindings/native_function_support.h"
#include "runtime/core/core_object.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/script_installers.h"
#include "runtime/core/script_value.h"
#include "runtime/dom/dom_node.h"
#include "runtime/dom/dom_parser.h"
#include "runtime/dom/dom_script_classes.h"
#include "runtime/dom/html_canvas_element.h"

namespace vorel {

JSClassRef nodeScriptClass() { return domScriptClasses().node; }
JSClassRef htmlElementScriptClass() { return domScriptClasses().htmlElement; }
JSClassRef canvasElementScriptClass() { return domScriptClasses().canvasElement; }
JSClassRef domParserScriptClass() { return domScriptClasses().domParser; }

namespace {

// A node argument: only an object whose private data is a node.
Node* nodeArgument(JSContextRef ctx, const ScriptArgs& args, size_t i) {
  return boundObjectAs<Node>(ctx, args[i], nodeScriptClass());
}

// appendChild and removeChild answer the child they were given (also the
// adapter's own images and sounds, which are no nodes here), as pages
// chain on it.
JSValueRef childGiven(JSContextRef ctx, const ScriptArgs& args) {
  return args.isObject(0) ? args[0] : JSValueMakeUndefined(ctx);
}

// The page's DOMException (the web adapter puts one on the global object)
// of that message and name; an Error of that name without one.
JSValueRef makeDomException(JSContextRef ctx, const char* message, const char* name) {
  JSValueRef args[2] = {makeJSString(ctx, message), makeJSString(ctx, name)};
  ContextValue constructor = ContextValue(ctx, JSContextGetGlobalObject(ctx)).getProperty("DOMException");
  if (constructor.isFunction()) {
    JSValueRef failed = nullptr;
    ContextValue made = constructor.callAsConstructor(2, args, &failed);
    if (!failed && made.isObject()) return made.value();
  }
  JSObjectRef error = JSObjectMakeError(ctx, 1, args, nullptr);
  if (error) ContextValue(ctx, error).setProperty("name", args[1]);
  return error;
}

// Setting a canvas's size starts its context over: the script side first
// draws what it still holds for the canvas and forgets the state it keeps
// (vorel_native.onCanvasSizeSet, when a built-in script set one).
void tellScriptsOfSizeSet(JSContextRef ctx, JSObjectRef canvas) {
  ScriptEngine* engine = ScriptEngine::fromContext(ctx);
  if (!engine) return;
  ScriptValue argument = ScriptValue::raw(canvas);
  engine->callNativeMethod("onCanvasSizeSet", kScriptNone, 1, &argument);
}

// A canvas's width and height attributes set its size as the properties
// do, so the script side hears of it first.
void beforeAttributeChange(JSContextRef ctx, JSObjectRef self, const std::string& name) {
  if (!boundObjectAs<HTMLCanvasElement>(ctx, self, canvasElementScriptClass())) return;
  if (HTMLCanvasElement::isSizeAttribute(name)) tellScriptsOfSizeSet(ctx, self);
}

}  // namespace

// ---- Node -------------------------------------------------------------------

namespace dom_node_methods {

JSValueRef appendChild(JSContextRef ctx, Node& node, JSObjectRef, const ScriptArgs& args, JSValueRef*) {
  node.appendChild(nodeArgument(ctx, args, 0));
  return childGiven(ctx, args);
}

// A node that is not a child of this one stays where it is, and the page
// hears of its mistake as the browser tells it.
JSValueRef removeChild(JSContextRef ctx, Node& node, JSObjectRef, const ScriptArgs& args, JSValueRef* exception) {
  Node* child = nodeArgument(ctx, args, 0);
  if (child && node.parserNode() && child->parserNode() && !node.removeChild(child)) {
    *exception = makeDomException(
        ctx, "Failed to execute 'removeChild' on 'Node': The node to be removed is not a child of this node.",
        "NotFoundError");
    return JSValueMakeUndefined(ctx);
  }
  return childGiven(ctx, args);
}

}  // namespace dom_node_methods

// ---- HTMLElement --------------------------------------------------------------

namespace dom_element_methods {

JSValueRef setAttribute(JSContextRef ctx, HTMLElement& element, JSObjectRef self, const ScriptArgs& args,
                        JSValueRef*) {
  const std::string name = args.toString(0);
  beforeAttributeChange(ctx, self, name);
  element.setAttribute(name, args.toString(1));
  return JSValueMakeUndefined(ctx);
}

JSValueRef removeAttribute(JSContextRef ctx, HTMLElement& element, JSObjectRef self, const ScriptArgs& args,
                           JSValueRef*) {
  const std::string name = args.toString(0);
  beforeAttributeChange(ctx, self, name);
  element.removeAttribute(name);
  return JSValueMakeUndefined(ctx);
}

// Measured in the view of the call's own context.
JSValueRef getBoundingClientRect(JSContextRef ctx, HTMLElement& element, JSObjectRef, const ScriptArgs&,
                                 JSValueRef*) {
  NativeContext* context = nativeContextOf(ctx);
  if (!context) return JSValueMakeUndefined(ctx);
  return rectObject(ctx, element.getBoundingClientRect(context->viewMetrics));
}

}  // namespace dom_element_methods

// ---- HTMLCanvasElement --------------------------------------------------------

namespace dom_canvas_methods {

JSValueRef width(JSContextRef, HTMLCanvasElement& canvas) { return makeJSNumber(canvas.width); }

JSValueRef height(JSContextRef, HTMLCanvasElement& canvas) { return makeJSNumber(canvas.height); }

bool setWidth(JSContextRef ctx, HTMLCanvasElement& canvas, JSObjectRef self, JSValueRef value) {
  tellScriptsOfSizeSet(ctx, self);
  canvas.setSizeProperty(true, jsValueToUInt(ctx, value));
  return true;
}

bool setHeight(JSContextRef ctx, HTMLCanvasElement& canvas, JSObjectRef self, JSValueRef value) {
  tellScriptsOfSizeSet(ctx, self);
  canvas.setSizeProperty(false, jsValueToUInt(ctx, value));
  return true;
}

JSValueRef toDataURL(JSContextRef ctx, HTMLCanvasElement& canvas, const ScriptArgs&) {
  NativeContext* native = nativeContextOf(ctx);
  return stdStringToJSValue(ctx, canvas.toDataURL(native ? native->canvasKinds : nullptr));
}

}  // namespace dom_canvas_methods

// ---- classes ------------------------------------------------------------------

namespace {

JSClassRef nodeClass() {
  static JSClassRef cls = createScriptClass("Node", nullptr, kNodeValues, kNodeMethods);
  return cls;
}

JSClassRef htmlElementClass() {
  static JSClassRef cls = createScriptClass("HTMLElement", nodeClass(), kHtmlElementValues, kHtmlElementMethods);
  return cls;
}

JSClassRef canvasElementClass() {
  static JSClassRef cls =
      createScriptClass("HTMLCanvasElement", htmlElementClass(), kCanvasElementValues, kCanvasElementMethods);
  return cls;
}

JSClassRef domParserClass() {
  static JSClassRef cls = createScriptClass("DomParser", nullptr, nullptr, kDomParserMethods);
  return cls;
}

JSClassRef plainSubclass(const char* name, JSClassRef parent) {
  return createScriptClass(name, parent, nullptr, nullptr);
}

// Creates the classes once per process and records them for the native
// objects' wrappers.
void makeNodeClasses() {
  DomScriptClasses& classes = domScriptClasses();
  if (classes.node) return;
  classes.node = nodeClass();
  classes.text = plainSubclass("Text", classes.node);
  classes.htmlElement = htmlElementClass();
  classes.anchorElement = plainSubclass("HTMLAnchorElement", classes.htmlElement);
  classes.canvasElement = canvasElementClass();
  classes.videoElement = plainSubclass("HTMLVideoElement", classes.htmlElement);
  classes.inputElement = plainSubclass("HTMLInputElement", classes.htmlElement);
  classes.textAreaElement = plainSubclass("HTMLTextAreaElement", classes.htmlElement);
  classes.scriptElement = plainSubclass("HTMLScriptElement", classes.htmlElement);
}

void install(const ScriptInstallSite& site, JSClassRef cls, const char* name) {
  ClassConstructor constructor(site.ctx, site.vorelNative, cls, name, rejectConstructor);
}

}  // namespace

void registerDomParserClass(const ScriptInstallSite& site) {
  domScriptClasses().domParser = domParserClass();
  install(site, domScriptClasses().domParser, "DomParser");
}

void registerDomClasses(const ScriptInstallSite& site) {
  makeNodeClasses();
  const DomScriptClasses& classes = domScriptClasses();
  install(site, classes.node, "Node");
  install(site, classes.text, "Text");
  install(site, classes.htmlElement, "HTMLElement");
  install(site, classes.anchorElement, "HTMLAnchorElement");
  install(site, classes.canvasElement, "HTMLCanvasElement");
  install(site, classes.videoElement, "HTMLVideoElement");
  install(site, classes.inputElement, "HTMLInputElement");
  install(site, classes.textAreaElement, "HTMLTextAreaElement");
  install(site, classes.scriptElement, "HTMLScriptElement");
}

}  // namespace vorel

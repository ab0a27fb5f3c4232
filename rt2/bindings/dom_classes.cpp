// The document and node script classes. Every function and getter first
// takes the native object of `this`; a foreign `this` gives undefined (false
// for contains) and changes nothing. Text arguments are read with
// jsValueToString, so a missing one is the text "undefined".

#include "rt2/bindings/dom_classes.h"

#include <optional>
#include <string>
#include <vector>

#include "rt2/bindings/native_function_support.h"
#include "rt2/core/core_object.h"
#include "rt2/core/native_context.h"
#include "rt2/core/script_engine.h"
#include "rt2/core/script_installers.h"
#include "rt2/core/script_value.h"
#include "rt2/core/value_helpers.h"
#include "rt2/io/dom_node.h"
#include "rt2/io/dom_parser.h"
#include "rt2/io/html_canvas_element.h"
#include "rt2/io/dom_script_classes.h"

namespace vorel {

namespace {

JSValueRef undefined(JSContextRef ctx) { return JSValueMakeUndefined(ctx); }

// Keeps absent text apart from empty text: no value becomes null, while an empty string stays an
// empty script string.
JSValueRef optionalText(JSContextRef ctx, const std::optional<std::string>& text) {
  return text ? stdStringToJSValue(ctx, *text) : JSValueMakeNull(ctx);
}

JSValueRef nodeList(JSContextRef ctx, const std::vector<Node*>& nodes) {
  return makeObjectArray(ctx, nodes.size(), reinterpret_cast<CoreObject* const*>(nodes.data()));
}

JSValueRef nodeList(JSContextRef ctx, const std::vector<ObjectRef<Node>>& nodes) {
  // makeObjectArray wants plain pointers, so they are copied out of the references. The references
  // in `nodes` keep the objects alive meanwhile; a temporary vector passed by a caller lasts until
  // the whole call expression has ended.
  std::vector<CoreObject*> objects;
  objects.reserve(nodes.size());
  for (const ObjectRef<Node>& node : nodes) objects.push_back(node.get());
  return makeObjectArray(ctx, objects.size(), objects.data());
}

JSValueRef nodeValueOf(JSContextRef ctx, Node* node) {
  // A null node and a wrapper that could not be made both end as undefined, so a null JSValueRef
  // is not handed to JavaScriptCore as a result.
  JSValueRef v = node ? coreObjectToJSValue(ctx, node) : nullptr;
  return v ? v : JSValueMakeUndefined(ctx);
}

// The script object takes its own reference before the caller's goes.
JSValueRef nodeValueOf(JSContextRef ctx, const ObjectRef<Node>& node) { return nodeValueOf(ctx, node.get()); }

// Element wrappers are accepted too, because their script classes descend from Node. The result is
// null for any other object, and callers test for it.
Node* thisNode(JSContextRef ctx, JSValueRef self) {
  return boundObjectAs<Node>(ctx, self, domScriptClasses().node);
}

// Text descends from Node directly and not from HTMLElement, so a text node gives null here and
// the attribute functions answer undefined for it.
HTMLElement* thisElement(JSContextRef ctx, JSValueRef self) {
  return boundObjectAs<HTMLElement>(ctx, self, domScriptClasses().htmlElement);
}

// A node argument: only an object whose private data is a node.
Node* nodeArgument(JSContextRef ctx, const ScriptArgs& args, size_t i) {
  // Numbers, texts, null and missing arguments stop here, so only real objects reach the class
  // check.
  if (!args.isObject(i)) return nullptr;
  return boundObjectAs<Node>(ctx, args[i], domScriptClasses().node);
}

#define DOM_GETTER(name) \
  JSValueRef name(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*)
// Leaves the exception slot unnamed, so a function declared with it cannot throw. That is why
// removeChild below spells its signature out.
#define DOM_FUNCTION(name)                                                            \
  JSValueRef name(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t argc, \
                  const JSValueRef argv[], JSValueRef*)

// ---- Node -------------------------------------------------------------------

DOM_GETTER(getChildNodes) {
  Node* node = thisNode(ctx, self);
  // The array is built from the children at the time of the read. Nodes added or removed later do
  // not show in an array a page already holds.
  return node ? nodeList(ctx, node->childNodes()) : undefined(ctx);
}

DOM_GETTER(getInnerText) {
  Node* node = thisNode(ctx, self);
  return node ? optionalText(ctx, node->innerText()) : undefined(ctx);
}

DOM_GETTER(getContent) {
  Node* node = thisNode(ctx, self);
  return node ? optionalText(ctx, node->content()) : undefined(ctx);
}

DOM_GETTER(getNodeValue) {
  Node* node = thisNode(ctx, self);
  return node ? optionalText(ctx, node->nodeValue()) : undefined(ctx);
}

// A node without a parent (detached, or the root) answers null.
DOM_GETTER(getParentNode) {
  Node* node = thisNode(ctx, self);
  if (!node) return undefined(ctx);
  ObjectRef<Node> parent = node->parentNode();
  // Null is made here because nodeValueOf would turn an empty reference into undefined, which this
  // getter keeps for a foreign `this`. The local reference holds the parent until its wrapper
  // exists.
  return parent ? nodeValueOf(ctx, parent) : JSValueMakeNull(ctx);
}

// appendChild and removeChild answer the child they were given (also the
// adapter's own images and sounds, which are no nodes here), as pages
// chain on it.
JSValueRef childGiven(JSContextRef ctx, const Node* node, const ScriptArgs& args) {
  // Returns the very script object that was passed in and not a new wrapper, so identity and the
  // page's own properties on it are kept. A foreign `this` or an argument that is no object gives
  // undefined.
  return node && args.isObject(0) ? args[0] : undefined(ctx);
}

DOM_FUNCTION(appendChild) {
  ScriptArgs args(ctx, argc, argv);
  Node* node = thisNode(ctx, self);
  // An object that is no node arrives at the native call as null, yet childGiven still answers the
  // script's object from the original arguments.
  if (node) node->appendChild(nodeArgument(ctx, args, 0));
  return childGiven(ctx, node, args);
}

DOM_FUNCTION(insertBefore) {
  ScriptArgs args(ctx, argc, argv);
  if (Node* node = thisNode(ctx, self)) {
    // A reference argument that is missing, null or not a node becomes a null pointer, so
    // insertBefore(a) and insertBefore(a, null) reach the native call alike.
    node->insertBefore(nodeArgument(ctx, args, 0), nodeArgument(ctx, args, 1));
  }
  return undefined(ctx);
}

// The page's DOMException (the web adapter puts one on the global object)
// of that message and name; an Error of that name without one.
JSValueRef makeDomException(JSContextRef ctx, const char* message, const char* name) {
  // The order, message first and name second, is the order of DOMException's constructor
  // parameters. The fallback below uses the two entries separately.
  JSValueRef args[2] = {makeJSString(ctx, message), makeJSString(ctx, name)};
  // Looked up on each call, so a DOMException that the page's scripts define later is still found.
  ContextValue constructor = ContextValue(ctx, JSContextGetGlobalObject(ctx)).getProperty("DOMException");
  if (constructor.isFunction()) {
    // Catches what the constructor itself throws. A failed construction falls through to the plain
    // Error, so the page hears of its own mistake and not of this one.
    JSValueRef failed = nullptr;
    ContextValue made = constructor.callAsConstructor(2, args, &failed);
    if (!failed && made.isObject()) return made.value();
  }
  // An argument count of 1 passes only the message, as Error takes no name. The name is then set
  // as a property, so a page that tests error.name sees the same text either way.
  JSObjectRef error = JSObjectMakeError(ctx, 1, args, nullptr);
  if (error) ContextValue(ctx, error).setProperty("name", args[1]);
  return error;
}

// A node that is not a child of this one stays where it is, and the page
// hears of its mistake as the browser tells it.
JSValueRef removeChild(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t argc, const JSValueRef argv[],
                       JSValueRef* exception) {
  ScriptArgs args(ctx, argc, argv);
  Node* node = thisNode(ctx, self);
  Node* child = nodeArgument(ctx, args, 0);
  // The removal itself happens in the last operand, so it runs only when both are nodes and both
  // have a parser node. An exception is raised only if that attempt returns false; with any
  // earlier operand false nothing is removed and the given child is answered as usual.
  if (node && child && node->parserNode() && child->parserNode() && !node->removeChild(child)) {
    *exception = makeDomException(
        ctx, "Failed to execute 'removeChild' on 'Node': The node to be removed is not a child of this node.",
        "NotFoundError");
    // JavaScriptCore throws what was stored in the exception slot, so this return value does not
    // reach the page.
    return undefined(ctx);
  }
  return childGiven(ctx, node, args);
}

DOM_FUNCTION(contains) {
  ScriptArgs args(ctx, argc, argv);
  Node* node = thisNode(ctx, self);
  // The && stops at a null node, which gives false for a foreign `this` without reading through
  // the pointer.
  return JSValueMakeBoolean(ctx, node && node->contains(nodeArgument(ctx, args, 0)));
}

// ---- HTMLElement --------------------------------------------------------------

DOM_GETTER(getAttributes) {
  HTMLElement* element = thisElement(ctx, self);
  if (!element) return undefined(ctx);
  // Kept in a named variable because makeAttributeArray takes its address, which a temporary could
  // not give.
  auto attributes = element->attributes();
  return makeAttributeArray(ctx, &attributes);
}

DOM_FUNCTION(getAttribute) {
  ScriptArgs args(ctx, argc, argv);
  HTMLElement* element = thisElement(ctx, self);
  // An attribute that the element lacks answers null, while one set to empty text answers an empty
  // string.
  return element ? optionalText(ctx, element->getAttribute(args.toString(0))) : undefined(ctx);
}

// Declared here because the attribute functions need this and thisCanvas, while both are defined
// further down with the canvas code.
void tellScriptsOfSizeSet(JSContextRef ctx, JSObjectRef canvas);
HTMLCanvasElement* thisCanvas(JSContextRef ctx, JSValueRef self);

// A canvas's width and height attributes set its size as the properties
// do, so the script side hears of it first.
void beforeAttributeChange(JSContextRef ctx, JSObjectRef self, const std::string& name) {
  // Elements that are not canvases leave here, so setting a width attribute on one of them sends
  // no notice.
  if (!thisCanvas(ctx, self)) return;
  if (HTMLCanvasElement::isSizeAttribute(name)) tellScriptsOfSizeSet(ctx, self);
}

DOM_FUNCTION(setAttribute) {
  ScriptArgs args(ctx, argc, argv);
  if (HTMLElement* element = thisElement(ctx, self)) {
    // Read once and kept, because converting an object to text can run the page's own code and
    // give another answer the second time. The notice and the change thus concern the same name.
    const std::string name = args.toString(0);
    // Has to come before the change: on a canvas, setting "width" first lets the script side draw
    // what it holds at the old size, and only then is the attribute set. Setting "id" sends no
    // notice.
    beforeAttributeChange(ctx, self, name);
    element->setAttribute(name, args.toString(1));
  }
  return undefined(ctx);
}

DOM_FUNCTION(removeAttribute) {
  ScriptArgs args(ctx, argc, argv);
  if (HTMLElement* element = thisElement(ctx, self)) {
    const std::string name = args.toString(0);
    // Removing a size attribute is announced like setting one, and likewise while the canvas still
    // has its old state.
    beforeAttributeChange(ctx, self, name);
    element->removeAttribute(name);
  }
  return undefined(ctx);
}

DOM_FUNCTION(getBoundingClientRect) {
  HTMLElement* element = thisElement(ctx, self);
  // The rectangle is computed from the view metrics of the native context, so without such a
  // context there is nothing to measure against and the answer is undefined.
  NativeContext* context = nativeContextOf(ctx);
  if (!element || !context) return undefined(ctx);
  ElementRect r = element->getBoundingClientRect(context->viewMetrics);
  // The four values are edges and not a position with a size: a box at left 10 that is 100 wide is
  // passed with right 110.
  return makeRectObject(ctx, r.left, r.top, r.right, r.bottom);
}

// ---- DomParser ----------------------------------------------------------------

DomParser* thisParser(JSContextRef ctx, JSValueRef self) {
  // This class is recorded by registerDomParserClass, separately from the node classes that
  // makeNodeClasses creates.
  return boundObjectAs<DomParser>(ctx, self, domScriptClasses().domParser);
}

// Defines a function such as parser_querySelectorAll that calls the parser method of the same name
// without the prefix. The element type of the returned vector picks the nodeList overload. The
// generated name must also appear in domParserClass() to be visible to scripts.
#define PARSER_LIST_QUERY(name)                                            \
  DOM_FUNCTION(parser_##name) {                                            \
    ScriptArgs args(ctx, argc, argv);                                      \
    DomParser* parser = thisParser(ctx, self);                             \
    return parser ? nodeList(ctx, parser->name(args.toString(0))) : undefined(ctx); \
  }
// The counterpart for a query with a single result. A query that finds nothing answers undefined
// through nodeValueOf, not null as parentNode does.
#define PARSER_NODE_QUERY(name)                                            \
  DOM_FUNCTION(parser_##name) {                                            \
    ScriptArgs args(ctx, argc, argv);                                      \
    DomParser* parser = thisParser(ctx, self);                             \
    return parser ? nodeValueOf(ctx, parser->name(args.toString(0))) : undefined(ctx); \
  }

PARSER_LIST_QUERY(getElementsByTagName)
PARSER_LIST_QUERY(getElementsByName)
PARSER_LIST_QUERY(getElementsByClassName)
PARSER_LIST_QUERY(querySelectorAll)
PARSER_NODE_QUERY(querySelector)
PARSER_NODE_QUERY(getElementById)
PARSER_NODE_QUERY(createElement)

DOM_FUNCTION(parser_write) {
  ScriptArgs args(ctx, argc, argv);
  if (DomParser* parser = thisParser(ctx, self)) parser->write(args.toString(0));
  return undefined(ctx);
}

// ---- HTMLCanvasElement --------------------------------------------------------

HTMLCanvasElement* thisCanvas(JSContextRef ctx, JSValueRef self) {
  // Null for any other element as well as for foreign objects, so beforeAttributeChange can also
  // use it as a test for a canvas.
  return boundObjectAs<HTMLCanvasElement>(ctx, self, domScriptClasses().canvasElement);
}

DOM_GETTER(getCanvasWidth) {
  HTMLCanvasElement* canvas = thisCanvas(ctx, self);
  return canvas ? makeJSNumber(canvas->width) : undefined(ctx);
}

DOM_GETTER(getCanvasHeight) {
  HTMLCanvasElement* canvas = thisCanvas(ctx, self);
  return canvas ? makeJSNumber(canvas->height) : undefined(ctx);
}

// Setting a canvas's size starts its context over: the script side first
// draws what it still holds for the canvas and forgets the state it keeps
// (vorel_native.onCanvasSizeSet, when a built-in script set one).
void tellScriptsOfSizeSet(JSContextRef ctx, JSObjectRef canvas) {
  ScriptEngine* engine = ScriptEngine::fromContext(ctx);
  // Without an engine for this context there is no script side to tell, and the callers go on to
  // change the size all the same.
  if (!engine) return;
  ScriptValue argument = ScriptValue::raw(canvas);
  // The call finishes before the size changes, which the callers depend on. The argument may
  // therefore live on the stack.
  engine->callNativeMethod("onCanvasSizeSet", kScriptNone, 1, &argument);
}

bool setCanvasWidth(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef value, JSValueRef*) {
  HTMLCanvasElement* canvas = thisCanvas(ctx, self);
  if (!canvas) return false;
  // Converted once, before anything is told or changed, because the conversion can run script code
  // when the value is an object.
  const int32_t width = jsValueToInt(ctx, value);
  // The notice has to precede setWidth, or the pending drawing would meet a canvas already started
  // over. With 300 the scripts are told and the width is set; with -5 they are not told, though
  // setWidth still receives the value.
  if (width >= 0) tellScriptsOfSizeSet(ctx, self);
  canvas->setWidth(width);
  // True tells JavaScriptCore that the assignment was handled; the false above, for a foreign
  // `this`, says that it was not.
  return true;
}

bool setCanvasHeight(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef value, JSValueRef*) {
  HTMLCanvasElement* canvas = thisCanvas(ctx, self);
  if (!canvas) return false;
  const int32_t height = jsValueToInt(ctx, value);
  // Follows the same order as the width. A page that sets both sends two notices, one before each
  // change.
  if (height >= 0) tellScriptsOfSizeSet(ctx, self);
  canvas->setHeight(height);
  return true;
}

DOM_FUNCTION(canvasToDataURL) {
  (void)argc;
  (void)argv;
  HTMLCanvasElement* canvas = thisCanvas(ctx, self);
  if (!canvas) return undefined(ctx);
  NativeContext* native = nativeContextOf(ctx);
  // The canvas kinds come from the native context, and null stands in for them when this script
  // context has none.
  return stdStringToJSValue(ctx, canvas->toDataURL(native ? native->canvasKinds : nullptr));
}

// ---- classes ------------------------------------------------------------------

constexpr JSPropertyAttributes kPlain = kJSPropertyAttributeNone;

JSClassRef nodeClass() {
  // The tables in these class functions end with a null name, which is how JavaScriptCore finds
  // their end, so new rows go before it.
  static const JSStaticValue values[] = {
      {"childNodes", getChildNodes, nullptr, kPlain},
      {"innerText", getInnerText, nullptr, kPlain},
      {"content", getContent, nullptr, kPlain},
      {"nodeValue", getNodeValue, nullptr, kPlain},
      {"parentNode", getParentNode, nullptr, kPlain},
      {nullptr, nullptr, nullptr, 0},
  };
  static const JSStaticFunction functions[] = {
      {"appendChild", appendChild, kPlain},
      {"insertBefore", insertBefore, kPlain},
      {"removeChild", removeChild, kPlain},
      {"contains", contains, kPlain},
      {nullptr, nullptr, 0},
  };
  static JSClassRef cls = createScriptClass("Node", nullptr, values, functions);
  return cls;
}

JSClassRef htmlElementClass() {
  static const JSStaticValue values[] = {
      {"attributes", getAttributes, nullptr, kPlain},
      {nullptr, nullptr, nullptr, 0},
  };
  static const JSStaticFunction functions[] = {
      {"getAttribute", getAttribute, kPlain},
      {"setAttribute", setAttribute, kPlain},
      {"removeAttribute", removeAttribute, kPlain},
      {"getBoundingClientRect", getBoundingClientRect, kPlain},
      {nullptr, nullptr, 0},
  };
  // Naming nodeClass() as parent creates that class first if need be and gives elements the Node
  // properties and functions, so they are not repeated in these tables.
  static JSClassRef cls = createScriptClass("HTMLElement", nodeClass(), values, functions);
  return cls;
}

JSClassRef canvasElementClass() {
  static const JSStaticValue values[] = {
      {"width", getCanvasWidth, setCanvasWidth, kPlain},
      {"height", getCanvasHeight, setCanvasHeight, kPlain},
      {nullptr, nullptr, nullptr, 0},
  };
  static const JSStaticFunction functions[] = {
      {"toDataURL", canvasToDataURL, kPlain},
      {nullptr, nullptr, 0},
  };
  // Adds the size properties and toDataURL to the inherited element functions. The width and
  // height properties and the attributes of those names are separate ways in, and both send the
  // size notice.
  static JSClassRef cls = createScriptClass("HTMLCanvasElement", htmlElementClass(), values, functions);
  return cls;
}

JSClassRef domParserClass() {
  static const JSStaticFunction functions[] = {
      {"getElementsByTagName", parser_getElementsByTagName, kPlain},
      {"getElementsByName", parser_getElementsByName, kPlain},
      {"getElementsByClassName", parser_getElementsByClassName, kPlain},
      {"querySelectorAll", parser_querySelectorAll, kPlain},
      {"querySelector", parser_querySelector, kPlain},
      {"getElementById", parser_getElementById, kPlain},
      {"write", parser_write, kPlain},
      {"createElement", parser_createElement, kPlain},
      {nullptr, nullptr, 0},
  };
  static JSClassRef cls = createScriptClass("DomParser", nullptr, nullptr, functions);
  return cls;
}

// Creates a new class on each call, unlike nodeClass() and its kind, which keep theirs in a
// static. Call it once per name and store the result, as makeNodeClasses does.
JSClassRef plainSubclass(const char* name, JSClassRef parent) {
  return createScriptClass(name, parent, nullptr, nullptr);
}

// Creates the classes once per process and records them for the native
// objects' wrappers.
void makeNodeClasses() {
  DomScriptClasses& classes = domScriptClasses();
  // A filled node entry stands for the whole set, so a later registration keeps the classes that
  // existing wrappers were made with.
  if (classes.node) return;
  // The order below matters: node and htmlElement are read back as parents, so each has to be
  // stored before the subclasses that name it.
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
  // Creating this object is the whole step. Scripts get the class under this name on vorel_native,
  // with rejectConstructor as the handler for construction.
  ClassConstructor constructor(site.ctx, site.vorelNative, cls, name, rejectConstructor);
}

}  // namespace

void registerDomParserClass(const ScriptInstallSite& site) {
  // Repeating this for another script context stores the same class again, since domParserClass()
  // creates it only once. It comes before the installation, which reads the class from the record.
  domScriptClasses().domParser = domParserClass();
  install(site, domScriptClasses().domParser, "DomParser");
}

void registerDomClasses(const ScriptInstallSite& site) {
  // Has to run first, because the entries installed below are filled by it. The classes are shared
  // by the process, but the constructors are installed anew for each site.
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

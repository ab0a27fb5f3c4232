// The document and node script classes in the real engine: the document
// as vorel_native.DomParser, queries and their edge cases, node and element
// operations, the canvas element's size and main-canvas rule, classes that
// refuse construction, and the value helpers the classes are built on.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "runtime/core/native_context.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/value_helpers.h"
#include "runtime/core/view_metrics.h"
#include "runtime/dom/dom_parser.h"
#include "runtime/dom/html_canvas_element.h"
#include "tests/runtime/core/script_test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

// Runs the page's scripts in the test's engine: inline text, and the
// script files of `files` by address (any other address does not load).
class EngineDelegate : public DomParserDelegate {
 public:
  explicit EngineDelegate(ScriptEngine** engine) : engine_(engine) {}
  void loadScript(const std::string& url, ScriptLoadCallback* callback) override {
    if (files.count(url)) {
      callback->onSuccess(url);
    } else {
      callback->onError("{}");
    }
    delete callback;
  }
  void runScriptFile(const std::string& url) override {
    if (*engine_ && files.count(url)) (*engine_)->runScript(files[url], url, 1);
  }
  // As the runtime's delegate: the element gets its script object first.
  void onScriptLoadEnd(Node* element, bool loaded) override {
    if (*engine_) coreObjectToJSValue((*engine_)->globalContext(), element);
    DomParserDelegate::onScriptLoadEnd(element, loaded);
  }
  std::map<std::string, std::string> files;
  void evaluateScript(const std::string& text, const std::string& url, int32_t line) override {
    if (*engine_) (*engine_)->runScript(text, url, line);
  }
  void onDocumentLoaded() override { ++loaded; }
  void logError(const char*, const char*) override {}
  int loaded = 0;

 private:
  ScriptEngine** engine_;
};

class DomClassesTest : public test::EngineTest {
 protected:
  void SetUp() override {
    test::EngineTest::SetUp();
    delegate = new EngineDelegate(&enginePointer);
    parser = ObjectRef<DomParser>::adopt(new DomParser(delegate, &context));
  }
  void TearDown() override {
    test::EngineTest::TearDown();
    enginePointer = nullptr;
    parser->clear();
    parser.reset();
    context.documentLoader.reset();
    context.mainCanvas.reset();
  }

  // An engine in the mode whose document is vorel_native.DomParser, and
  // the page loaded into it.
  void startWith(const std::string& html, int32_t mode = 0) {
    context.mode = mode;
    context.documentLoader.reset(parser.get());
    startFor(context);
    enginePointer = engine.get();
    eval("var D = vorel_native.DomParser;");
    parser->start();
    parser->parse(html, "http://127.0.0.1/index.html");
  }

  NativeContext context{test::assembledRuntime()};  // the engine's: main canvas and view metrics
  ScriptEngine* enginePointer = nullptr;
  EngineDelegate* delegate = nullptr;
  ObjectRef<DomParser> parser;
};

const char* const kPage =
    "<html><head><meta name='viewport' content='width=device-width'></head><body>"
    "<div id='outer' class='a'> <span id='inner' class='a b'>hi</span> </div>"
    "<p name='n' class='a'></p><canvas id='c1'></canvas><CANVAS id='c2'></CANVAS>"
    "<custom-tag id='x1'></custom-tag><other-tag id='x2'>t</other-tag>"
    "<div id='attrs' data-Value='kept' undefined='u'></div>"
    "</body></html>";

TEST_F(DomClassesTest, DocumentIsVorelNativeDomParserOutsideMiniGameMode) {
  startWith(kPage, 0);
  EXPECT_EQ(eval("typeof D"), "object");  // the class's constructor was replaced by the document
  EXPECT_EQ(eval("typeof D.getElementById"), "function");
  EXPECT_EQ(delegate->loaded, 1);
}

TEST_F(DomClassesTest, NoDocumentInMiniGameMode) {
  startWith(kPage, 1);
  EXPECT_EQ(eval("typeof vorel_native.DomParser"), "undefined");
  EXPECT_EQ(eval("typeof vorel_native.Node"), "function");
}

TEST_F(DomClassesTest, NoClassCanBeConstructed) {
  startWith(kPage);
  for (const char* name : {"Node", "Text", "HTMLElement", "HTMLAnchorElement", "HTMLCanvasElement",
                           "HTMLVideoElement", "HTMLInputElement", "HTMLTextAreaElement",
                           "HTMLScriptElement"}) {
    EXPECT_EQ(eval(std::string("try { new vorel_native.") + name + "(); 'made' } catch (e) { String(e) }"),
              "TypeError: Failed to construct '" + std::string(name) + "': Illegal constructor")
        << name;
  }
}

TEST_F(DomClassesTest, QueryEdgeCases) {
  startWith(kPage);
  struct Case {
    const char* expression;
    const char* expected;
  };
  const Case cases[] = {
      // A class selector matches one class of an element's list.
      {"D.querySelectorAll('.a').map(function (e) { return e.getAttribute('id') || 'p'; }).join()", "outer,inner,p"},
      {"D.querySelectorAll('.b').map(function (e) { return e.getAttribute('id'); }).join()", "inner"},
      {"D.querySelectorAll('#outer').length", "1"},
      {"D.querySelector('#outer').getAttribute('class')", "a"},
      {"D.querySelector('span.a').getAttribute('id')", "inner"},
      {"D.querySelector('.a.b').getAttribute('id')", "inner"},
      {"D.querySelector('*#c2').getAttribute('id')", "c2"},
      {"D.querySelector('CANVAS').getAttribute('id')", "c1"},
      {"D.querySelector(' div#outer ').getAttribute('id')", "outer"},
      // A bare name is a tag name; no match and what is no simple selector
      // find nothing.
      {"typeof D.querySelector('outer')", "undefined"},
      {"typeof D.querySelector('p#outer')", "undefined"},
      {"typeof D.querySelector('div span')", "undefined"},
      {"typeof D.querySelector('div,span')", "undefined"},
      {"typeof D.querySelector('[name=n]')", "undefined"},
      {"typeof D.querySelector('#')", "undefined"},
      {"D.querySelectorAll('div > span').length", "0"},
      {"D.getElementsByTagName('CANVAS').length", "2"},
      {"D.getElementsByTagName('canvas')[1].getAttribute('id')", "c2"},
      {"D.getElementsByTagName('html').length", "0"},
      {"D.getElementsByTagName('body').length", "1"},
      // Tags outside the HTML set all match one another.
      {"D.getElementsByTagName('whatever').length", "2"},
      {"D.getElementsByName('n').length", "1"},
      {"D.getElementsByName('N').length", "0"},
      {"D.getElementsByClassName('a b')[0].getAttribute('id')", "inner"},
      {"D.getElementById('nothing')", "undefined"},
      {"D.getElementsByTagName('meta')[0].content", "width=device-width"},
      {"D.getElementById('outer').content", "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
}

TEST_F(DomClassesTest, NodeOperations) {
  startWith(kPage);
  eval("var outer = D.getElementById('outer'), inner = D.getElementById('inner');"
       "var body = D.getElementsByTagName('body')[0];");
  struct Case {
    const char* expression;
    const char* expected;
  };
  const Case cases[] = {
      {"outer.childNodes.length", "1"},  // the spaces give no objects
      {"outer.childNodes[0] === inner", "true"},
      {"D.getElementById('inner') === D.getElementById('inner')", "true"},
      {"inner.childNodes[0] instanceof vorel_native.Text", "true"},
      {"inner.childNodes[0].nodeValue", "hi"},
      {"inner.childNodes[0].childNodes.length", "0"},
      {"inner.nodeValue", "null"},
      {"inner.innerText", "hi"},
      {"D.getElementById('c1').innerText", "null"},
      {"inner.parentNode === outer", "true"},
      {"D.getElementsByTagName('head')[0].parentNode.parentNode === null", "true"},
      {"outer.contains(inner)", "true"},
      {"body.contains(inner)", "true"},  // a grandchild
      {"body.contains(inner.childNodes[0])", "true"},  // a text below it
      {"inner.contains(outer)", "false"},
      {"outer.contains(outer)", "true"},
      {"outer.contains()", "false"},
      {"outer.contains({})", "false"},
      {"inner instanceof vorel_native.HTMLElement && inner instanceof vorel_native.Node", "true"},
      {"D.getElementById('c1') instanceof vorel_native.HTMLCanvasElement", "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expression), c.expected) << c.expression;

  eval("body.removeChild(outer);");
  EXPECT_EQ(eval("D.getElementById('inner')"), "undefined");
  EXPECT_EQ(eval("outer.parentNode === null"), "true");
  EXPECT_EQ(eval("body.contains(outer) || body.contains(inner)"), "false");
  eval("body.insertBefore(outer, D.getElementById('c1'));");
  EXPECT_EQ(eval("D.getElementById('c1').parentNode.childNodes.indexOf(outer) + 1 === "
                 "D.getElementById('c1').parentNode.childNodes.indexOf(D.getElementById('c1'))"),
            "true");
  // An ancestor cannot go into its own descendant; the tree stays as it was.
  eval("inner.appendChild(outer);");
  EXPECT_EQ(eval("inner.parentNode === outer && outer.parentNode === body"), "true");
  // A foreign `this` does nothing: it answers undefined, contains false.
  for (const char* call : {"vorel_native.Node.prototype.appendChild.call({}, inner)",
                           "vorel_native.Node.prototype.removeChild.call({}, outer)",
                           "outer.getAttribute.call(inner.childNodes[0], 'id')",
                           "D.createElement('canvas').toDataURL.call(outer)", "D.getElementById.call(outer, 'inner')"}) {
    EXPECT_EQ(eval(std::string("String(") + call + ")"), "undefined") << call;
  }
  EXPECT_EQ(eval("String(vorel_native.Node.prototype.contains.call({}, inner))"), "false");
  EXPECT_EQ(eval("inner.parentNode === outer && outer.parentNode === body"), "true");
}

// Trees built in script keep the nesting bound of parsed pages, whichever
// way they are built: the deepest node stays at the bound, so no walk up or
// down a tree (each append makes some) is longer than the bound.
TEST_F(DomClassesTest, ScriptBuiltTreesKeepTheNestingBound) {
  startWith(kPage);
  eval("var body = D.getElementsByTagName('body')[0];"
       "function depthOf(n) { var d = 0; while (n.parentNode) { n = n.parentNode; ++d; } return d; }"
       "function deepestBelow(n) { while (n.childNodes.length) n = n.childNodes[0]; return depthOf(n); }"
       "function holder() { var h = D.createElement('section'); body.appendChild(h); return h; }"
       "function down(top, count) {"
       "  for (var i = 0, cur = top; i < count; ++i) { var d = D.createElement('div'); cur.appendChild(d); cur = d; }"
       "  return top;"
       "}"
       "function up(bottom, count) {"
       "  for (var i = 0, cur = bottom; i < count; ++i) { var d = D.createElement('div'); d.appendChild(cur); cur = d; }"
       "  return bottom;"
       "}");
  struct Case {
    const char* build;
    const char* depth;
  };
  // body is one level below the root element, a holder in it two.
  const Case cases[] = {
      {"deepestBelow(down(holder(), 100))", "102"},
      {"deepestBelow(down(holder(), 600))", "511"},
      {"deepestBelow(down(D.createElement('div'), 1000))", "512"},
      {"depthOf(up(D.createElement('p'), 1000))", "512"},
      {"deepestBelow(down(holder(), 20000))", "511"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.build), c.depth) << c.build;
}

TEST_F(DomClassesTest, ElementAttributes) {
  startWith(kPage);
  eval("var e = D.getElementById('attrs');");
  struct Case {
    const char* expression;
    const char* expected;
  };
  const Case cases[] = {
      {"e.getAttribute('DATA-value')", "kept"},
      {"e.getAttribute()", "u"},  // looks up the attribute named "undefined"
      {"e.getAttribute('missing')", "null"},
      {"e.setAttribute('Mixed-Case', 1.5); e.getAttribute('mixed-case')", "1.5"},
      {"e.attributes.map(function (a) { return a.nodeName; }).join()", "id,data-value,undefined,mixed-case"},
      {"e.attributes[1].nodeValue", "kept"},
      {"e.setAttribute('novalue'); e.getAttribute('novalue')", "undefined"},
      {"e.setAttribute('id', 'renamed'); D.getElementById('renamed') === e", "true"},
      {"e.removeAttribute('DATA-VALUE'); e.getAttribute('data-value')", "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
}

TEST_F(DomClassesTest, BoundingRectIsTheWholeView) {
  context.viewMetrics.setWindowSize(320, 480);
  startWith(kPage);
  EXPECT_EQ(eval("var r = D.getElementById('outer').getBoundingClientRect();"
                 "[r.x, r.y, r.width, r.height, r.left, r.top, r.right, r.bottom].join()"),
            "0,0,320,480,0,0,320,480");
}

TEST_F(DomClassesTest, CanvasSizeAndMainCanvas) {
  startWith(kPage);
  eval("var c = D.createElement('canvas');");
  EXPECT_EQ(eval("c instanceof vorel_native.HTMLCanvasElement"), "true");
  EXPECT_EQ(eval("c.width + 'x' + c.height"), "300x150");
  EXPECT_EQ(eval("c.width = -1; c.width"), "300");
  EXPECT_EQ(eval("c.width = 0; c.width"), "0");
  EXPECT_EQ(eval("c.height = 'abc'; c.height"), "0");
  EXPECT_EQ(eval("c.width = 2; c.height = 2; c.toDataURL().indexOf('data:image/png;base64,')"), "0");
  // The first canvas appended becomes the main canvas, even under a detached parent.
  eval("var holder = D.createElement('div'); holder.appendChild(c);"
       "var second = D.createElement('canvas'); D.getElementsByTagName('body')[0].appendChild(second);");
  ASSERT_NE(context.mainCanvas.get(), nullptr);
  EXPECT_EQ(eval("c.width"), "2");
  EXPECT_EQ(context.mainCanvas->jsObject(), JSValueToObject(ctx, evalValue("c"), nullptr));
  EXPECT_TRUE(context.mainCanvas->isMainCanvas);
  auto* second = static_cast<HTMLCanvasElement*>(boundObjectOf(ctx, evalValue("second"), nullptr));
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(second->isMainCanvas);
  EXPECT_TRUE(second->attached);
}

TEST_F(DomClassesTest, ScriptElementHearsItsInsertion) {
  startWith(kPage);
  EXPECT_EQ(eval("var added = 0; var s = D.createElement('SCRIPT');"
                 "s.onAddToDocument = function () { added++; };"
                 "D.getElementsByTagName('body')[0].appendChild(s);"
                 "s instanceof vorel_native.HTMLScriptElement ? added : -1"),
            "1");
}

// A node removed through a parent that is not its own stays where it is,
// and the page hears NotFoundError (an Error of that name where the page
// has no DOMException).
TEST_F(DomClassesTest, RemovingANodeOfAnotherParentThrowsAndKeepsIt) {
  startWith(kPage);
  eval("var outer = D.getElementById('outer'), inner = D.getElementById('inner');"
       "var body = D.getElementsByTagName('body')[0];"
       "function tryRemove(parent, child) {"
       "  try { return parent.removeChild(child) === child ? 'removed' : 'other answer'; }"
       "  catch (e) { return e.name + ': ' + e.message; }"
       "}");
  const std::string notFound =
      "NotFoundError: Failed to execute 'removeChild' on 'Node': The node to be removed is not a child of this node.";
  struct Case {
    const char* expression;
    std::string expected;
  };
  const Case cases[] = {
      {"tryRemove(body, inner)", notFound},
      {"inner.parentNode === outer && D.getElementById('inner') === inner", "true"},
      {"tryRemove(inner, outer)", notFound},
      {"outer.parentNode === body", "true"},
      {"tryRemove(body, D.createElement('div'))", notFound},
      // Objects that are no nodes (the adapter's images) are answered as given.
      {"var notANode = {}; body.removeChild(notANode) === notANode", "true"},
      {"tryRemove(outer, inner)", "removed"},
      {"inner.parentNode === null && D.getElementById('inner') === undefined", "true"},
      {"tryRemove(outer, inner)", notFound},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
  // With the page's DOMException, the error is one.
  eval("function DOMException(message, name) { var e = new Error(message); e.name = name; e.made = true; return e; }");
  EXPECT_EQ(eval("try { body.removeChild(inner); 'no' } catch (e) { e.made + ' ' + e.name }"), "true NotFoundError");
}

// The width and height attributes size a canvas as the properties do; a
// value that is no size, and a removed attribute, give the default size.
TEST_F(DomClassesTest, CanvasSizeAttributesSetTheSize) {
  startWith(kPage);
  eval("var c = D.createElement('canvas'); c.width = 64; var told = 0;"
       "vorel_native.onCanvasSizeSet = function (canvas) { if (canvas === c) ++told; };"
       "function size() { return c.width + 'x' + c.height; }");
  struct Case {
    const char* expression;
    const char* expected;
  };
  const Case cases[] = {
      {"c.setAttribute('width', '20'); size()", "20x150"},
      {"c.setAttribute('HEIGHT', ' +10px'); size()", "20x10"},
      {"c.setAttribute('width', 'wide'); size()", "300x10"},
      {"c.setAttribute('height', '-5'); size()", "300x150"},
      {"c.setAttribute('width', '99999999999'); size()", "300x150"},
      {"c.setAttribute('height', '7'); c.removeAttribute('Height'); size()", "300x150"},
      {"c.setAttribute('widths', '5'); c.setAttribute('heigh', '5'); size()", "300x150"},
      {"told", "7"},
      {"D.getElementById('c1').setAttribute('width', '33'); D.getElementById('c1').width", "33"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
}

// Scripts of the markup tell the element that they ran (also one that does
// not compile) or could not be fetched; one moved later does not run again.
TEST_F(DomClassesTest, MarkupScriptsHearTheirLoadEnd) {
  delegate->files["good.js"] = "seen.push('good ran');";
  delegate->files["broken.js"] = "var = ;";
  startWith("<body><script>var seen = [], added = 0;"
            "vorel_native.HTMLScriptElement.prototype.onLoadEnd = function (loaded) {"
            "  seen.push(this.getAttribute('src') + (loaded ? ' load' : ' error'));"
            "};"
            "vorel_native.HTMLScriptElement.prototype.onAddToDocument = function () { added++; };"
            "</script>"
            "<script src='good.js'></script><script src='broken.js'></script><script src='missing.js'></script>"
            "<script src=''></script><script>seen.push('inline');</script></body>");
  EXPECT_EQ(eval("seen.join()"), "good ran,good.js load,broken.js load,missing.js error, error,inline");
  EXPECT_EQ(eval("var body = D.getElementsByTagName('body')[0];"
                 "D.getElementsByTagName('script').forEach(function (s) { body.appendChild(s); });"
                 "added + ' ' + seen.length"),
            "0 6");
}

TEST_F(DomClassesTest, PageScriptsWriteAndFindWhatTheyWrote) {
  startWith("<body><script>"
            "D.write('<i id=\"w\">');"
            "D.write('written</i>');"
            "var found = D.getElementById('w').innerText;"
            "</script><p id='after'></p></body>");
  EXPECT_EQ(eval("found"), "written");
  EXPECT_EQ(eval("D.getElementsByTagName('i').length"), "1");
  EXPECT_EQ(eval("D.getElementById('after') ? 'yes' : 'no'"), "yes");
}

TEST_F(DomClassesTest, ValueHelpers) {
  startWith(kPage);
  // A NUL inside a text survives the explicit-length form; the C form stops at it.
  const std::string withNul("a\0b", 3);
  EXPECT_EQ(jsValueToString(ctx, stdStringToJSValue(ctx, withNul)), withNul);
  EXPECT_EQ(jsValueToString(ctx, makeJSString(ctx, withNul.c_str())), "a");
  EXPECT_EQ(jsValueToString(ctx, makeJSNumber(1.5)), "1.5");
  EXPECT_EQ(jsValueToString(ctx, nullptr), "undefined");
  EXPECT_EQ(jsValueToString(ctx, makeAttributeArray(ctx, nullptr)), "undefined");
  JSValueRef rect = makeRectObject(ctx, 10, 20, 15, 60);
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  setObjectProperty(ctx, global, "rect", rect);
  EXPECT_EQ(eval("[rect.x, rect.y, rect.width, rect.height, rect.right, rect.bottom].join()"), "10,20,5,40,15,60");
  Node* inner = parser->getElementById("inner");
  CoreObject* objects[2] = {inner, nullptr};
  setObjectProperty(ctx, global, "pair", makeObjectArray(ctx, 2, objects));
  EXPECT_EQ(eval("pair[0] === D.getElementById('inner') && pair[1] === undefined"), "true");
}

TEST_F(DomClassesTest, NodeObjectsOutliveAClearedDocument) {
  startWith(kPage);
  eval("var kept = D.getElementById('inner');");
  parser->clear();
  EXPECT_EQ(eval("kept.innerText"), "null");
  EXPECT_EQ(eval("kept.childNodes.length"), "0");
  EXPECT_EQ(eval("kept.getAttribute('id')"), "null");
  EXPECT_EQ(eval("D.getElementById('inner')"), "undefined");
  EXPECT_EQ(eval("D.getElementsByTagName('div').length"), "0");
}

}  // namespace
}  // namespace vorel

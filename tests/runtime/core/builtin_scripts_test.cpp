// The built-in script bundle: what the program carries inflates back to
// the script files it was made from, a bundle that does not inflate or
// split runs nothing, and the XML parser works in the runtime's engine.
// The launch that runs them is tested with the io layer
// (tests/runtime/files/builtin_scripts_launch_test.cpp).

#include "runtime/core/builtin_scripts.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/core/context_systems.h"
#include "runtime/core/script_engine.h"
#include "runtime/scripts/script_joiner.h"
#include "tests/runtime/core/builtin_bundle_support.h"
#include "tests/runtime/core/script_test_support.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

using test::deflate;
using test::joined;

// ---- the embedded bundle ---------------------------------------------------

TEST(BuiltinScriptBundle, InflatesBackToTheSourceFilesInBundleOrder) {
  // The texts come from the program itself, so the checks below compare what was embedded with the
  // source tree. The size is asserted first because a bundle that fails to inflate gives an empty
  // vector, and scripts[0] to scripts[2] are indexed from here on.
  std::vector<std::string> scripts = loadBuiltinScripts();
  ASSERT_EQ(scripts.size(), 3u);

  // Scripts 1 and 2 are the mini-game API and the web adapter as the
  // shared joiner makes them from their module files and the shared ones.
  const std::string shared = test::sourceDir() + "/runtime/scripts/shared";
  const std::string minigame = test::sourceDir() + "/runtime/scripts/minigame";
  JoinedScript api;
  const std::string made = test::generatedScriptsDir();
  // The expected text is joined afresh from the module list and compared byte for byte, so a
  // source edit that never reached the bundle shows up here as a mismatch.
  ASSERT_TRUE(joinScriptModules(minigame + "/modules.txt", {minigame, shared, made}, &api)) << api.error;
  EXPECT_EQ(scripts[1], api.text);
  const std::string webgame = test::sourceDir() + "/runtime/scripts/webgame";
  JoinedScript adapter;
  ASSERT_TRUE(joinScriptModules(webgame + "/modules.txt", {webgame, shared, made}, &adapter)) << adapter.error;
  EXPECT_EQ(scripts[2], adapter.text);
  // The shared modules are in both.
  for (const char* module : {"timers", "animation_frame", "promise", "console", "touch_points", "gl_batch_writer"}) {
    // Both quotes belong to the search text, so a module whose name merely starts the same does
    // not match.
    const std::string head = std::string("__vorelDefine('") + module + "'";
    EXPECT_NE(scripts[1].find(head), std::string::npos) << module;
    EXPECT_NE(scripts[2].find(head), std::string::npos) << module;
  }

  // Script 0 is our prologue, the parser's modules, our epilogue.
  const std::string xml = test::sourceDir() + "/runtime/scripts/xml/";
  const std::string prologue = test::readFile(xml + "prologue.js") + "\n";
  const std::string epilogue = test::readFile(xml + "epilogue.js") + "\n";
  // Strictly greater, so that something stands between the two ends and the subtraction that finds
  // the epilogue's start cannot wrap below zero.
  ASSERT_GT(scripts[0].size(), prologue.size() + epilogue.size());
  EXPECT_EQ(scripts[0].substr(0, prologue.size()), prologue);
  EXPECT_EQ(scripts[0].substr(scripts[0].size() - epilogue.size()), epilogue);
  size_t at = prologue.size();
  for (const char* module : {"conventions", "entities", "sax", "dom", "dom-parser"}) {
    const std::string head = std::string("__vorelDefine('") + module + "', function (module, exports, require) {\n";
    // The search starts at the front of the script, not at the last hit. A module that stands too
    // early is then still found and reported as out of order, not as absent.
    size_t found = scripts[0].find(head);
    ASSERT_NE(found, std::string::npos) << module;
    EXPECT_GE(found, at) << module << " is out of order";
    at = found;
  }
}

// The URLs share their index with the scripts: XmlParserScript below evaluates scripts[0] under
// kBuiltinScriptUrls[0].
TEST(BuiltinScriptBundle, UrlsNameTheScriptsByTheirPlace) {
  EXPECT_STREQ(kBuiltinScriptUrls[0], "vorel://native/VXMLParser.js");
  EXPECT_STREQ(kBuiltinScriptUrls[1], "vorel://native/WAGame.js");
  EXPECT_STREQ(kBuiltinScriptUrls[2], "vorel://native/WebGame.js");
}

// ---- inflating and splitting -------------------------------------------------

TEST(BuiltinScriptBundle, SplitsAtTheNulAfterEachScript) {
  // The doubled backslash keeps the six characters of the escape as script text, so no NUL byte
  // gets inside the third script. The text is 32 bytes with NULs at offsets 10, 11 and 31; the two
  // neighbours enclose the empty second script, which must still count as one.
  const std::string text = joined({"var a = 1;", "", "var c = 'x\\u0000y';"});
  std::vector<unsigned char> packed = deflate(text);
  std::vector<std::string> scripts = inflateScriptBundle(packed.data(), packed.size(), text.size());
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[0], "var a = 1;");
  EXPECT_EQ(scripts[1], "");
  EXPECT_EQ(scripts[2], "var c = 'x\\u0000y';");
}

struct BadBundle {
  const char* name;
  std::string text;     // what is compressed
  long sizeDelta;       // added to the text size the reader is told
  bool corrupt;         // bytes in the middle of the stream flipped
  const char* logged;   // a piece of the ERROR line
};

class BadBundleTest : public ::testing::TestWithParam<BadBundle> {};

// Each case must give no script at all, even where some of the text could be read, and must log
// both the cause and the consequence.
TEST_P(BadBundleTest, IsLoggedAtErrorAndGivesNoScript) {
  const BadBundle& c = GetParam();
  std::vector<unsigned char> packed = deflate(c.text);
  if (c.corrupt) {
    // At most six bytes change, and the second bound stops the loop at the end of a short stream.
    // Starting a third of the way in leaves the zlib header of the long text alone and damages the
    // data behind it.
    for (size_t i = packed.size() / 3; i < packed.size() / 3 + 6 && i < packed.size(); ++i) packed[i] ^= 0x5a;
  }
  test::LogRecorder log;
  // The sum is signed because the delta can be negative: 6 bytes of text with -2 are told as 4,
  // with 5 as 11.
  std::vector<std::string> scripts =
      inflateScriptBundle(packed.data(), packed.size(), static_cast<size_t>(static_cast<long>(c.text.size()) + c.sizeDelta));
  EXPECT_TRUE(scripts.empty());
  EXPECT_TRUE(log.has(LOG_ERROR, c.logged)) << c.name;
  EXPECT_TRUE(log.has(LOG_ERROR, "no built-in script runs")) << c.name;
}

// The numbers differ from line to line, up to 399 * 7919 = 3159681, so the text does not compress
// to a few bytes and the flipped ones fall well inside the stream.
std::string longText() {
  std::string s;
  for (int i = 0; i < 400; ++i) s += "var v" + std::to_string(i) + " = " + std::to_string(i * 7919) + ";\n";
  return s;
}

// The first three cases fail while inflating; the others inflate to the told size and fail at the
// split. TailWithoutNul has its three NULs, but four more bytes follow the last one, so counting
// NULs alone would let it through. The names become part of the test names and must keep to
// characters gtest accepts there.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadBundleTest,
    ::testing::Values(
        BadBundle{"TextLargerThanTold", joined({"a", "b", "c"}), -2, false, "inflating the bundle failed"},
        BadBundle{"TextSmallerThanTold", joined({"a", "b", "c"}), 5, false, "inflating the bundle failed"},
        BadBundle{"CorruptStream", joined({longText(), longText(), longText()}), 0, true,
                  "inflating the bundle failed"},
        BadBundle{"TwoScripts", joined({"a", "b"}), 0, false, "holds 2 NUL-ended scripts instead of 3"},
        BadBundle{"FourScripts", joined({"a", "b", "c", "d"}), 0, false, "holds 4 NUL-ended scripts"},
        BadBundle{"TailWithoutNul", joined({"a", "b", "c"}) + "tail", 0, false, "NUL-ended scripts"}),
    [](const ::testing::TestParamInfo<BadBundle>& info) { return std::string(info.param.name); });

TEST(BuiltinScriptBundle, MissingBundleIsLoggedAndGivesNoScript) {
  test::LogRecorder log;
  EXPECT_TRUE(inflateScriptBundle(nullptr, 10, 10).empty());
  // Pointer and length are real this time, so the told text size of zero is what gets the call
  // refused.
  const unsigned char byte = 0;
  EXPECT_TRUE(inflateScriptBundle(&byte, 1, 0).empty());
  EXPECT_EQ(log.count(LOG_ERROR, "no bundle to inflate"), 2u);
}

// ---- the XML parser ----------------------------------------------------------

class XmlParserScript : public test::EngineTest {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the parser
  // script having been evaluated.
  void SetUp() override {
    test::EngineTest::SetUp();
    start();
    std::vector<std::string> scripts = loadBuiltinScripts();
    ASSERT_EQ(scripts.size(), 3u);
    // Must be taken before the parser script runs. Sorting keeps the comparison independent of the
    // order in which the properties were added.
    before = eval("Object.getOwnPropertyNames(this).sort().join(',')");
    ScriptValue ran = engine->evaluateScript(scripts[0], kBuiltinScriptUrls[0]);
    ASSERT_EQ(ran.kind(), kScriptRaw);
  }
  std::string before;
};

// Two checks are needed: the names without DOMParser equal the old ones, so nothing else came or
// went, and the full list differs, so DOMParser did arrive.
TEST_F(XmlParserScript, SetsOnlyDOMParserOnTheGlobalObject) {
  std::string after = eval("Object.getOwnPropertyNames(this).sort().join(',')");
  std::string expected = eval("Object.getOwnPropertyNames(this).filter(function (n) { return n !== 'DOMParser'; })"
                              ".sort().join(',')");
  EXPECT_EQ(expected, before);
  EXPECT_NE(after, before);
  // typeof on an undeclared name gives "undefined" instead of throwing, so one expression can test
  // all four names.
  EXPECT_EQ(eval("typeof XMLSerializer + typeof Document + typeof __vorelDefine + typeof require"),
            "undefinedundefinedundefinedundefined");
}

TEST_F(XmlParserScript, ParsesAndSerializesBackTheSameDocument) {
  const char* source =
      "var xml = '<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<plist version=\"1.0\"><dict><key>name</key><string>caf\\u00e9 &amp; &lt;tea&gt;</string>"
      "<key>list</key><array><integer>3</integer><real>1.5</real><true/></array></dict>"
      "<!-- note --><![CDATA[raw <text>]]></plist>';"
      "var doc = new DOMParser().parseFromString(xml, 'text/xml');";
  eval(source);
  EXPECT_EQ(eval("doc.documentElement.tagName + ' ' + doc.documentElement.getAttribute('version')"), "plist 1.0");
  // The entities are decoded in the text, and the accented letter comes back as its two UTF-8
  // bytes.
  EXPECT_EQ(eval("doc.getElementsByTagName('string')[0].textContent"), "caf\xC3\xA9 & <tea>");
  // Exactly three children, because the source has no white space between the tags that would make
  // text nodes.
  EXPECT_EQ(eval("doc.getElementsByTagName('array')[0].childNodes.length"), "3");
  EXPECT_EQ(eval("doc.documentElement.lastChild.nodeValue"), "raw <text>");
  // The strict comparison also covers the XML declaration, the escaped entities, the comment, the
  // CDATA section and the self-closed tag.
  EXPECT_EQ(eval("doc.toString() === xml"), "true");
  // Lines and columns are not tracked.
  EXPECT_EQ(eval("typeof doc.documentElement.lineNumber"), "undefined");
  // Holds even when the caller passes a locator object of its own.
  EXPECT_EQ(eval("new DOMParser({locator: {}}).parseFromString('<a/>', 'text/xml').documentElement.lineNumber"),
            "undefined");
}

TEST_F(XmlParserScript, NamespacesAndHtmlEntitiesFollowTheMimeType) {
  EXPECT_EQ(eval("var d = new DOMParser().parseFromString('<r xmlns:a=\"urn:a\"><a:x a:k=\"v\"/></r>', 'text/xml');"
                 "var x = d.documentElement.firstChild; x.namespaceURI + ' ' + x.localName + ' ' + "
                 "x.getAttributeNS('urn:a', 'k')"),
            "urn:a x v");
  // nbsp is not among the entities XML predefines, hence the HTML type; it becomes U+00A0, the
  // bytes C2 A0. The expected literal is split because the letter b is a hex digit and would
  // otherwise be read as part of the escape.
  EXPECT_EQ(eval("new DOMParser().parseFromString('<p>a&nbsp;b</p>', 'text/html').documentElement.textContent"),
            "a\xC2\xA0" "b");
}

TEST_F(XmlParserScript, BadDocumentsAreReportedWithoutBreakingTheEngine) {
  test::LogRecorder log;
  // Unclosed tags are reported and parsing goes on.
  EXPECT_EQ(eval("var d = new DOMParser().parseFromString('<a><b></a>', 'text/xml'); typeof d"), "object");
  EXPECT_TRUE(log.countAny("[xmldom") > 0);
  // A document that is no text is reported as an error.
  EXPECT_EQ(eval("typeof new DOMParser().parseFromString(42, 'text/xml')"), "undefined");
  EXPECT_TRUE(log.countAny("invalid doc source") > 0);
  // A caller's error handler hears the errors by kind.
  EXPECT_NE(eval("var seen = []; new DOMParser({errorHandler: function (kind, msg) { seen.push(kind); }})"
                 ".parseFromString('<a x=1></a>', 'text/xml'); seen.join(',')"),
            "");
  // The engine must still evaluate scripts after the three bad documents.
  EXPECT_EQ(eval("1 + 1"), "2");
}

}  // namespace
}  // namespace vorel

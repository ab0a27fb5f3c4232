// The nesting bound on page text: which tags count as opening an element,
// how a tag past the depth is closed at once and its end tag dropped, and
// that pages nested far deeper than the bound parse into a tree no deeper
// than it.

#include "runtime/dom/html_nesting.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/dom/html_tree.h"

namespace vorel {
namespace {

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The deepest element of a parsed tree, counted from the document.
size_t treeDepth(GumboNode* root) {
  size_t deepest = 0;
  std::vector<std::pair<GumboNode*, size_t>> pending{{root, 0}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    if (GumboVector* children = html::childrenOf(node)) {
      for (unsigned i = 0; i < children->length; ++i) {
        pending.emplace_back(static_cast<GumboNode*>(children->data[i]), depth + 1);
      }
    }
  }
  return deepest;
}

struct NestingCase {
  const char* name;
  std::string page;
  std::string expected;  // empty: the page stays as it is
};

TEST(HtmlNesting, OnlyElementsThatOpenCountTowardsTheDepth) {
  const NestingCase cases[] = {
      {"past the depth closes at once and drops its end tag",
       "<div><p><span><b>x</b></span></p></div>", "<div><p><span><b></b>x</span></p></div>"},
      {"end tags of the innermost element close it",
       "<div></div><div></div><div></div><div><p></p></div>", ""},
      {"void elements and the document's own never count",
       "<html><body><div><img src=a><br><input><div><hr></div></div></body></html>", ""},
      {"tags inside comments, scripts and raw text are text",
       "<div><!-- <div><div><div> --><script>'<div><div><div>'</script><style><b><b><b></style>"
       "<textarea><i><i><i></textarea><div></div></div>",
       ""},
      {"a quoted '>' stays inside the tag",
       "<div title='>'><div data-x=\"<i><i>\"></div></div>", ""},
      {"a quote that opens no value does not hide what follows",
       "<div a\"b><div><div><div>", "<div a\"b><div><div><div></div>"},
      {"a comment can end with --!> or share its dashes with the opening",
       "<!--> <div><!---> <div><!-- --!> <div><div>", "<!--> <div><!---> <div><!-- --!> <div><div></div>"},
      {"an escaped script hides its first </script>",
       "<script><!--<script></script></div></div></div>--></script><div><div><div><div>",
       "<script><!--<script></script></div></div></div>--></script><div><div><div><div></div>"},
      {"self-closing tags close in SVG only",
       "<svg><g/><g/><g/><g/></svg><div/><div/><div/><div/>",
       "<svg><g/><g/><g/><g/></svg><div/><div/><div/><div/></div>"},
      {"leaving SVG, self-closing tags open again",
       "<svg><div><span/><span/><span/>", "<svg><div><span/><span/></span><span/></span>"},
      {"line breaks stay where they were",
       "<div>\n<div>\n<div>\n<div>\n<div>\n<script>x</script>", "<div>\n<div>\n<div>\n<div></div>\n<div></div>\n<script>x</script>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.page;
    bool changed = html::limitNesting(&text, 3);
    EXPECT_EQ(changed, !c.expected.empty());
    EXPECT_EQ(text, c.expected.empty() ? c.page : c.expected);
  }
}

TEST(HtmlNesting, TextWithoutEnoughTagsIsLeftAlone) {
  std::string text = "<div><div><div><div>";
  EXPECT_FALSE(html::limitNesting(&text, 4));
  std::string empty;
  EXPECT_FALSE(html::limitNesting(&empty, 0));
  EXPECT_FALSE(html::limitNesting(nullptr));
}

// Pages nested far past the bound, in the shapes that make the parser's
// work grow with the square of the depth; each must come out no deeper than
// the bound (plus the document, html and body and a table's implied rows).
// A small bound keeps the parse quick: the parser's work per tag grows with
// the depth it keeps.
TEST(HtmlNesting, DeepPagesParseIntoTreesNoDeeperThanTheBound) {
  const size_t kDepth = 64;
  const std::pair<const char*, std::string> pages[] = {
      {"unclosed divs", repeat("<div>", 20000)},
      {"closed divs", repeat("<div>", 20000) + repeat("</div>", 20000)},
      {"formatting elements", repeat("<b>", 20000) + "x"},
      {"SVG groups", "<svg>" + repeat("<g>", 20000)},
      {"tables", repeat("<table><tr><td>", 5000)},
  };
  for (const auto& [name, page] : pages) {
    SCOPED_TRACE(name);
    std::string text = page;
    EXPECT_TRUE(html::limitNesting(&text, kDepth));
    GumboOutput* output = html::parseDocument(text.data(), text.size());
    EXPECT_LE(treeDepth(output->document), kDepth * 4 / 3 + 8);
    html::destroyOutput(output);
  }
}

}  // namespace
}  // namespace vorel

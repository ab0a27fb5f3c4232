// The document tree's own operations on gumbo trees: tags by name,
// insertion and removal keeping every index right, refusal of cycles,
// attributes, document order, fragments, and freeing deep trees.

#include "runtime/dom/html_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vorel {
namespace {

GumboNode* child(GumboNode* parent, unsigned i) {
  return static_cast<GumboNode*>(html::childrenOf(parent)->data[i]);
}

// Every child's parent link and index agree with its place.
void expectConsistent(GumboNode* parent) {
  GumboVector* children = html::childrenOf(parent);
  ASSERT_NE(children, nullptr);
  for (unsigned i = 0; i < children->length; ++i) {
    EXPECT_EQ(child(parent, i)->parent, parent);
    EXPECT_EQ(child(parent, i)->index_within_parent, i);
  }
}

TEST(HtmlTree, TagsByNameWithoutRegardToCase) {
  EXPECT_EQ(html::tagFromName("canvas"), GUMBO_TAG_CANVAS);
  EXPECT_EQ(html::tagFromName("CaNvAs"), GUMBO_TAG_CANVAS);
  EXPECT_EQ(html::tagFromName("custom-thing"), GUMBO_TAG_UNKNOWN);
  EXPECT_EQ(html::tagFromName(""), GUMBO_TAG_UNKNOWN);
  EXPECT_EQ(html::tagFromName(std::string(1000, 'a')), GUMBO_TAG_UNKNOWN);
}

TEST(HtmlTree, InsertAndDetachKeepIndexesAndRefuseCycles) {
  GumboNode* root = html::createElement(GUMBO_TAG_DIV);
  std::vector<GumboNode*> nodes;
  for (int i = 0; i < 5; ++i) {
    nodes.push_back(html::createElement(GUMBO_TAG_SPAN));
    ASSERT_TRUE(html::appendChild(root, nodes.back()));
  }
  expectConsistent(root);
  // Move the last to the front, then the front one to a middle place.
  ASSERT_TRUE(html::insertChild(root, nodes[4], 0));
  expectConsistent(root);
  EXPECT_EQ(child(root, 0), nodes[4]);
  ASSERT_TRUE(html::insertChild(root, nodes[4], 2));
  expectConsistent(root);
  EXPECT_EQ(child(root, 2), nodes[4]);
  ASSERT_TRUE(html::insertChild(root, nodes[0], 99));  // clamped to the end
  expectConsistent(root);
  EXPECT_EQ(child(root, 4), nodes[0]);
  html::detach(nodes[1]);
  expectConsistent(root);
  EXPECT_EQ(html::childrenOf(root)->length, 4u);
  EXPECT_EQ(nodes[1]->parent, nullptr);
  // Nested, then a cycle attempt: refused, the tree unchanged.
  ASSERT_TRUE(html::appendChild(nodes[2], nodes[1]));
  EXPECT_FALSE(html::appendChild(nodes[1], root));
  EXPECT_FALSE(html::appendChild(nodes[1], nodes[1]));
  EXPECT_EQ(nodes[1]->parent, nodes[2]);
  EXPECT_TRUE(html::isAncestorOrSelf(root, nodes[1]));
  EXPECT_EQ(html::documentOf(nodes[1]), nullptr);  // a tree without a document
  html::freeNode(root);
}

TEST(HtmlTree, AttributesByNameWithoutRegardToCase) {
  GumboNode* node = html::createElement(GUMBO_TAG_DIV);
  EXPECT_EQ(html::attributeValue(node, "id"), nullptr);
  ASSERT_TRUE(html::setAttribute(node, "id", "a"));
  ASSERT_TRUE(html::setAttribute(node, "data-x", std::string("with\0nul", 8)));
  ASSERT_TRUE(html::setAttribute(node, "ID", "b"));  // replaces
  EXPECT_STREQ(html::attributeValue(node, "Id"), "b");
  auto list = html::attributeList(node);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].first, "id");
  EXPECT_TRUE(html::removeAttribute(node, "DATA-X"));
  EXPECT_FALSE(html::removeAttribute(node, "data-x"));
  EXPECT_EQ(html::attributeList(node).size(), 1u);
  html::freeNode(node);
}

// Each attribute removed from each place of lists of one to nine, a full
// list among them (its storage holds four, then eight): the rest stay in
// order, and nothing is read past the list.
TEST(HtmlTree, RemovingAnAttributeKeepsTheOthersInOrder) {
  for (int count = 1; count <= 9; ++count) {
    for (int removed = 0; removed < count; ++removed) {
      GumboNode* node = html::createElement(GUMBO_TAG_DIV);
      std::vector<std::string> expected;
      for (int i = 0; i < count; ++i) {
        const std::string name = "a" + std::to_string(i);
        ASSERT_TRUE(html::setAttribute(node, name, std::to_string(i)));
        if (i != removed) expected.push_back(name);
      }
      EXPECT_TRUE(html::removeAttribute(node, "a" + std::to_string(removed)));
      std::vector<std::string> names;
      for (const auto& [name, value] : html::attributeList(node)) names.push_back(name);
      EXPECT_EQ(names, expected) << count << " attributes, the one at " << removed << " removed";
      html::freeNode(node);
    }
  }
}

TEST(HtmlTree, DocumentOrderAndFragments) {
  const std::string page = "<html><head></head><body><div><p>a</p></div><i></i></body></html>";
  GumboOutput* out = html::parseDocument(page.data(), page.size());
  std::vector<std::string> order;
  for (GumboNode* n = out->document; n; n = html::nextInDocumentOrder(n, true)) {
    order.push_back(n->type == GUMBO_NODE_ELEMENT ? gumbo_normalized_tagname(n->v.element.tag)
                                                  : std::string("#") + html::textOf(n));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"#", "html", "head", "body", "div", "p", "#a", "i"}));

  const std::string text = "<td>cell</td><b>bold";
  GumboOutput* fragment = html::parseFragment(text.data(), text.size(), GUMBO_TAG_TR);
  ASSERT_NE(fragment->root, nullptr);
  GumboVector* nodes = html::childrenOf(fragment->root);
  ASSERT_GE(nodes->length, 1u);
  EXPECT_TRUE(html::isHtmlElement(static_cast<GumboNode*>(nodes->data[0]), GUMBO_TAG_TD));
  html::destroyOutput(fragment);
  html::destroyOutput(out);
}

TEST(HtmlTree, DeepTreesAreFreedWithoutRecursion) {
  GumboNode* top = html::createElement(GUMBO_TAG_DIV);
  GumboNode* bottom = top;
  for (int i = 0; i < 200000; ++i) {
    GumboNode* next = html::createElement(GUMBO_TAG_DIV);
    if (i % 1000 == 0) html::setAttribute(next, "n", std::to_string(i));
    // Linked by hand: appendChild's cycle check would walk the whole
    // chain each time.
    GumboVector& children = bottom->v.element.children;
    children.data = static_cast<void**>(malloc(sizeof(void*)));
    children.data[0] = next;
    children.length = children.capacity = 1;
    next->parent = bottom;
    bottom = next;
  }
  EXPECT_EQ(html::nextInDocumentOrder(bottom, true), nullptr);
  html::freeNode(top);
}

}  // namespace
}  // namespace vorel

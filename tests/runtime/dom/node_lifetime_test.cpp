// How long the document's node objects live: those of nodes in the page are
// found again as the same objects; those out of it - made by createElement,
// removed, or moved into a detached element - live only while referenced,
// and their tree nodes are freed with the last object of their subtree.
// Under AddressSanitizer these also check that nothing freed is touched.

#include <gtest/gtest.h>

#include <vector>

#include "runtime/core/native_context.h"
#include "runtime/dom/dom_node.h"
#include "runtime/dom/html_canvas_element.h"
#include "runtime/dom/parse_state.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

class NodeLifetime : public ::testing::Test {
 protected:
  void SetUp() override {
    // The run draws with its display list, so no canvas of the page becomes
    // the main canvas (which the run would hold): only the page holds them.
    context.displayListInitialised = true;
    page.begin("http://127.0.0.1/index.html", "<body><p id='first'></p></body>");
    body = page.getElementsByTagName("body").at(0);
    canvases = HTMLCanvasElement::liveCount(context);
    created = page.createdNodeCount();
    objects = page.wrappedNodeCount();
  }
  // Everything made by the test is gone again.
  void expectBackToStart() {
    EXPECT_EQ(HTMLCanvasElement::liveCount(context), canvases);
    EXPECT_EQ(page.createdNodeCount(), created);
    EXPECT_EQ(page.wrappedNodeCount(), objects);
  }
  HTMLCanvasElement* asCanvas(const ObjectRef<Node>& node) {
    return node && node->kind() == NodeKind::kCanvas ? static_cast<HTMLCanvasElement*>(node.get()) : nullptr;
  }

  NativeContext context{test::assembledRuntime()};  // the run whose canvases are counted
  ParseState page{nullptr, &context};
  Node* body = nullptr;
  size_t canvases = 0;
  size_t created = 0;
  size_t objects = 0;
};

TEST_F(NodeLifetime, CreatedElementsThatAreDroppedGoAtOnce) {
  for (int i = 0; i < 200; ++i) {
    ObjectRef<Node> canvas = page.createElement("canvas");
    ASSERT_NE(asCanvas(canvas), nullptr);
    asCanvas(canvas)->setWidth(64);
    ObjectRef<Node> div = page.createElement("div");
    div->appendChild(page.createElement("span").get());
  }
  expectBackToStart();
}

TEST_F(NodeLifetime, ElementsInThePageAreHeldUntilTheyAreRemoved) {
  {
    ObjectRef<Node> made = page.createElement("canvas");
    asCanvas(made)->setWidth(123);
    body->appendChild(made.get());
  }
  // The page holds it: the same object, with its size, is found again.
  std::vector<Node*> found = page.getElementsByTagName("canvas");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(static_cast<HTMLCanvasElement*>(found[0])->width, 123);
  EXPECT_EQ(HTMLCanvasElement::liveCount(context), canvases + 1);

  body->removeChild(found[0]);  // the last reference: found[0] is gone now
  EXPECT_TRUE(page.getElementsByTagName("canvas").empty());
  expectBackToStart();
}

// A detached subtree stays whole while any object of it is referenced: a
// kept child still has its parent, a kept parent still has its child.
TEST_F(NodeLifetime, ADetachedSubtreeLivesWhileAnyOfItsObjectsIsReferenced) {
  struct Case {
    const char* name;
    bool keepParent;
  };
  for (const Case c : {Case{"parent kept", true}, Case{"child kept", false}}) {
    SCOPED_TRACE(c.name);
    ObjectRef<Node> parent = page.createElement("div");
    ObjectRef<Node> child = page.createElement("canvas");
    asCanvas(child)->setWidth(77);
    parent->appendChild(child.get());
    if (c.keepParent) {
      child.reset();
      std::vector<ObjectRef<Node>> children = parent->childNodes();
      ASSERT_EQ(children.size(), 1u);
      EXPECT_EQ(children[0]->kind(), NodeKind::kCanvas);
      EXPECT_EQ(children[0]->parentNode().get(), parent.get());
    } else {
      Node* kept = parent.get();
      parent.reset();
      ObjectRef<Node> again = child->parentNode();
      ASSERT_TRUE(again);
      EXPECT_EQ(again->kind(), NodeKind::kElement);
      EXPECT_NE(again.get(), kept);  // a new object for the same element
      EXPECT_EQ(again->childNodes().size(), 1u);
      EXPECT_EQ(asCanvas(child)->width, 77);
    }
  }
  expectBackToStart();
}

// Moving a node of the page into a detached element takes it out of the
// page: the page no longer holds it, and it goes with the element.
TEST_F(NodeLifetime, NodesMovedOutOfThePageGoWithTheirNewParent) {
  {
    ObjectRef<Node> made = page.createElement("canvas");
    body->appendChild(made.get());
  }
  {
    ObjectRef<Node> holder = page.createElement("div");
    ObjectRef<Node> canvas(page.getElementsByTagName("canvas").at(0));
    holder->appendChild(canvas.get());
    holder->appendChild(page.getElementById("first"));
    EXPECT_TRUE(page.getElementsByTagName("canvas").empty());
    EXPECT_EQ(page.getElementById("first"), nullptr);
    std::vector<ObjectRef<Node>> moved = holder->childNodes();
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].get(), canvas.get());
    EXPECT_EQ(moved[1]->kind(), NodeKind::kElement);
    EXPECT_EQ(HTMLCanvasElement::liveCount(context), canvases + 1);
  }
  EXPECT_EQ(HTMLCanvasElement::liveCount(context), canvases);
  EXPECT_TRUE(page.getElementsByTagName("p").empty());
  EXPECT_EQ(page.createdNodeCount(), created);
  EXPECT_EQ(page.wrappedNodeCount(), objects);
}

TEST_F(NodeLifetime, ObjectsStillReferencedWhenThePageEndsAnswerAsDetached) {
  ObjectRef<Node> made;
  ObjectRef<Node> kept;
  {
    ParseState other(nullptr);
    other.begin("http://127.0.0.1/other.html", "<body><p id='p'>text</p></body>");
    made = other.createElement("canvas");
    kept = ObjectRef<Node>(other.getElementById("p"));
  }
  EXPECT_EQ(made->document(), nullptr);
  EXPECT_EQ(kept->parserNode(), nullptr);
  EXPECT_TRUE(kept->childNodes().empty());
  EXPECT_FALSE(kept->parentNode());
}

}  // namespace
}  // namespace vorel

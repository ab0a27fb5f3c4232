#include "runtime/dom/dom_node.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/core/view_metrics.h"
#include "runtime/dom/dom_script_classes.h"
#include "runtime/dom/html_canvas_element.h"
#include "runtime/dom/html_nesting.h"
#include "runtime/dom/html_tree.h"
#include "runtime/dom/parse_state.h"

namespace vorel {

DomScriptClasses& domScriptClasses() {
  static DomScriptClasses classes;
  return classes;
}

bool nodeKindFor(const GumboNode* node, NodeKind* kind) {
  if (!node) return false;
  NodeKind k = NodeKind::kElement;
  if (node->type == GUMBO_NODE_TEXT) {
    k = NodeKind::kText;
  } else if (node->type == GUMBO_NODE_ELEMENT) {
    switch (node->v.element.tag) {
      case GUMBO_TAG_SCRIPT: k = NodeKind::kScript; break;
      case GUMBO_TAG_A: k = NodeKind::kAnchor; break;
      case GUMBO_TAG_VIDEO: k = NodeKind::kVideo; break;
      case GUMBO_TAG_CANVAS: k = NodeKind::kCanvas; break;
      case GUMBO_TAG_INPUT: k = NodeKind::kInput; break;
      case GUMBO_TAG_TEXTAREA: k = NodeKind::kTextArea; break;
      default: k = NodeKind::kElement; break;
    }
  } else {
    return false;
  }
  if (kind) *kind = k;
  return true;
}

Node* makeNodeObject(ParseState* document, GumboNode* node) {
  NodeKind kind;
  if (!nodeKindFor(node, &kind)) return nullptr;
  switch (kind) {
    case NodeKind::kText: return new Text(document, node);
    case NodeKind::kScript: return new HTMLScriptElement(document, node);
    case NodeKind::kAnchor: return new HTMLAnchorElement(document, node);
    case NodeKind::kVideo: return new HTMLVideoElement(document, node);
    case NodeKind::kInput: return new HTMLInputElement(document, node);
    case NodeKind::kTextArea: return new HTMLTextAreaElement(document, node);
    case NodeKind::kCanvas: return new HTMLCanvasElement(document, node);
    case NodeKind::kElement: return new HTMLElement(document, node);
  }
  return nullptr;
}

// ---- Node -------------------------------------------------------------------

Node::Node(ParseState* document, GumboNode* node, NodeKind kind)
    : document_(document), parserNode_(node), kind_(kind) {}

Node::~Node() {
  if (document_ && parserNode_) document_->forgetNodeObject(parserNode_, this);
}

void Node::forgetParserNode() {
  document_ = nullptr;
  parserNode_ = nullptr;
}

void Node::createJSObject(JSContextRef ctx) {
  const DomScriptClasses& classes = domScriptClasses();
  JSClassRef cls = nullptr;
  switch (kind_) {
    case NodeKind::kText: cls = classes.text; break;
    case NodeKind::kElement: cls = classes.htmlElement; break;
    case NodeKind::kAnchor: cls = classes.anchorElement; break;
    case NodeKind::kCanvas: cls = classes.canvasElement; break;
    case NodeKind::kVideo: cls = classes.videoElement; break;
    case NodeKind::kInput: cls = classes.inputElement; break;
    case NodeKind::kTextArea: cls = classes.textAreaElement; break;
    case NodeKind::kScript: cls = classes.scriptElement; break;
  }
  if (cls) CoreObject::createWrapper(ctx, cls, this);
}

bool Node::prepare() {
  if (!document_ || !parserNode_) return false;
  document_->flush();
  // A flush runs scripts, which cannot clear the document; the link stays.
  return parserNode_ != nullptr;
}

namespace {

// Levels from the node up to its tree's root, both counted.
size_t levelsAbove(const GumboNode* node) {
  size_t levels = 0;
  for (; node; node = node->parent) ++levels;
  return levels;
}

// Levels of the subtree under the node, the node counted; a walk with its
// own stack, whatever the subtree's shape.
size_t levelsBelow(GumboNode* root) {
  size_t deepest = 0;
  std::vector<std::pair<GumboNode*, size_t>> pending{{root, 1}};
  while (!pending.empty()) {
    auto [node, level] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, level);
    if (const GumboVector* children = html::childrenOf(node)) {
      for (unsigned i = 0; i < children->length; ++i) {
        pending.emplace_back(static_cast<GumboNode*>(children->data[i]), level + 1);
      }
    }
  }
  return deepest;
}

// Script-built trees keep the nesting bound of parsed pages (the document
// node above them not counted): walks up and down a tree stay short, so
// building a deep tree costs what it changes, not the square of its depth.
bool nestingAllows(ParseState& document, GumboNode* parent, GumboNode* child) {
  if (levelsAbove(parent) + levelsBelow(child) <= html::kMaxNestingDepth + 1) return true;
  if (document.countRefusedNesting()) {
    logMessage(LOG_ERROR, "DOM: a node is not inserted: the tree would nest deeper than %zu levels (%llu so far)",
               html::kMaxNestingDepth, static_cast<unsigned long long>(document.refusedNestings()));
  }
  return false;
}

}  // namespace

void Node::insertAt(Node* child, size_t index) {
  GumboNode* node = child->parserNode_;
  html::detach(node);
  if (!html::insertChild(parserNode_, node, index)) {
    // A text node holds no children, and a node cannot go into itself:
    // the child stays where it is now (out of its old parent).
    document_->nodeDetached(node);
    return;
  }
  document_->nodeInserted(node);
  ObjectRef<Node> keep(child);  // the callback may drop other references
  child->onAddToDocument();
}

void Node::appendChild(Node* child) {
  // The document may let go of the child's object while it moves.
  ObjectRef<Node> keep(child);
  if (!child || !prepare() || !child->parserNode_ || child->document_ != document_) return;
  // An ancestor cannot become its own descendant; the tree stays as it is.
  if (html::isAncestorOrSelf(child->parserNode_, parserNode_)) return;
  if (!html::childrenOf(parserNode_)) return;
  if (!nestingAllows(*document_, parserNode_, child->parserNode_)) return;
  insertAt(child, SIZE_MAX);
}

void Node::insertBefore(Node* newChild, Node* referenceChild) {
  ObjectRef<Node> keep(newChild);
  if (!newChild || !prepare() || !newChild->parserNode_ || newChild->document_ != document_) return;
  if (!referenceChild || !referenceChild->parserNode_) {
    if (!referenceChild) appendChild(newChild);
    return;
  }
  if (html::isAncestorOrSelf(newChild->parserNode_, parserNode_)) return;
  if (!html::childrenOf(parserNode_)) return;
  if (newChild == referenceChild) return;
  if (!nestingAllows(*document_, parserNode_, newChild->parserNode_)) return;
  html::detach(newChild->parserNode_);
  GumboNode* reference = referenceChild->parserNode_;
  size_t index = reference->parent == parserNode_ ? reference->index_within_parent : SIZE_MAX;
  insertAt(newChild, index);
}

bool Node::removeChild(Node* child) {
  ObjectRef<Node> keep(child);
  if (!child || !prepare() || !child->parserNode_) return false;
  GumboNode* node = child->parserNode_;
  // A node of another parent stays where it is: the caller named the
  // wrong parent, and taking it from its real one would lose it.
  if (node->parent != parserNode_) return false;
  html::detach(node);
  document_->nodeDetached(node);
  return true;
}

bool Node::contains(Node* other) {
  if (!other || !prepare() || !other->parserNode_) return false;
  return html::isAncestorOrSelf(parserNode_, other->parserNode_);
}

std::vector<ObjectRef<Node>> Node::childNodes() {
  std::vector<ObjectRef<Node>> list;
  if (!prepare()) return list;
  const GumboVector* children = html::childrenOf(parserNode_);
  if (!children || parserNode_->type == GUMBO_NODE_DOCUMENT) return list;
  for (unsigned i = 0; i < children->length; ++i) {
    auto* child = static_cast<GumboNode*>(children->data[i]);
    if (!document_->isVisible(child)) continue;
    if (ObjectRef<Node> object = document_->wrapNode(child)) list.push_back(std::move(object));
  }
  return list;
}

std::optional<std::string> Node::innerText() {
  if (!prepare() || !html::isElement(parserNode_)) return std::nullopt;
  const GumboVector& children = parserNode_->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE ||
        child->type == GUMBO_NODE_CDATA) {
      if (!document_->isVisible(child)) break;
      return std::string(html::textOf(child));
    }
  }
  return std::nullopt;
}

std::optional<std::string> Node::content() {
  if (!prepare() || !html::isElement(parserNode_)) return std::nullopt;
  const char* value = html::attributeValue(parserNode_, "content");
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> Node::nodeValue() {
  if (!prepare() || parserNode_->type != GUMBO_NODE_TEXT) return std::nullopt;
  return std::string(html::textOf(parserNode_));
}

ObjectRef<Node> Node::parentNode() {
  if (!prepare()) return {};
  GumboNode* parent = parserNode_->parent;
  if (!parent || parent->type == GUMBO_NODE_DOCUMENT) return {};
  return document_->wrapNode(parent);
}

// ---- HTMLElement ------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> HTMLElement::attributes() {
  if (!prepare()) return {};
  return html::attributeList(parserNode());
}

std::optional<std::string> HTMLElement::getAttribute(std::string_view name) {
  if (!prepare()) return std::nullopt;
  const char* value = html::attributeValue(parserNode(), name);
  if (!value) return std::nullopt;
  return std::string(value);
}

namespace {
std::string asciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}
}  // namespace

void HTMLElement::setAttribute(std::string_view name, std::string_view value) {
  if (!prepare()) return;
  const std::string lower = asciiLower(name);
  html::setAttribute(parserNode(), lower, value);
  onAttributeChanged(lower);
}

void HTMLElement::removeAttribute(std::string_view name) {
  if (!prepare()) return;
  const std::string lower = asciiLower(name);
  html::removeAttribute(parserNode(), lower);
  onAttributeChanged(lower);
}

ElementRect HTMLElement::getBoundingClientRect(const ViewMetrics& view) {
  ElementRect rect;
  if (!parserNode()) return rect;
  // Every element covers the whole view: the page is one full-screen game.
  rect.right = view.getWindowWidth();
  rect.bottom = view.getWindowHeight();
  return rect;
}

// ---- HTMLScriptElement ------------------------------------------------------

void HTMLScriptElement::onAddToDocument() {
  if (document() && document()->scriptStarted(parserNode())) return;
  // A script of another type keeps its text for the page; nothing runs it.
  if (html::isElement(parserNode()) && !isJavaScriptType(html::attributeValue(parserNode(), "type"))) return;
  ObjectRef<Node> keep(this);
  CoreObject::callMethod(this, kScriptNone, "onAddToDocument");
}

void HTMLScriptElement::onLoadEnd(bool loaded) {
  ObjectRef<Node> keep(this);
  ScriptValue argument = ScriptValue::boolean(loaded);
  CoreObject::callMethod(this, kScriptNone, "onLoadEnd", 1, &argument);
}

}  // namespace vorel

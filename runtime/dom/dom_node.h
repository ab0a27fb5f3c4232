#pragma once
// The node objects scripts see: one per element or text node of the
// document tree that a script reaches, kept by the document while the node
// is part of it and otherwise only by its references. They are thin: each links to its
// tree node and reads or changes the tree directly, after the document has
// parsed what the running script wrote (flush). A node object whose tree is
// gone (the loader was cleared) answers nothing and changes nothing.
//
// Main thread only.

#include <gumbo.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/core/core_object.h"

namespace vorel {

class ParseState;
class ViewMetrics;

enum class NodeKind : int32_t {
  kText,
  kElement,
  kAnchor,
  kCanvas,
  kVideo,
  kInput,
  kTextArea,
  kScript,
};

// The kind of object a tree node gets; false for nodes that get none
// (document, comment, whitespace-only text, CDATA, template).
bool nodeKindFor(const GumboNode* node, NodeKind* kind);
// The object for a tree node of the document (one reference for the
// caller), or null when the node gets none.
class Node;
Node* makeNodeObject(ParseState* document, GumboNode* node);

struct ElementRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class Node : public CoreObject {
 public:
  ~Node() override;
  void createJSObject(JSContextRef ctx) override;
  // After appendChild or insertBefore put the node into a tree.
  virtual void onAddToDocument() {}

  NodeKind kind() const { return kind_; }
  ParseState* document() const { return document_; }
  GumboNode* parserNode() const { return parserNode_; }
  // The document drops its tree: both links go.
  void forgetParserNode();

  // Tree operations (missing arguments and dead links do nothing).
  void appendChild(Node* child);
  void insertBefore(Node* newChild, Node* referenceChild);
  // Only a child of this node is removed; false (nothing changes) for any
  // other node.
  bool removeChild(Node* child);
  // The node itself or any node below it.
  bool contains(Node* other);
  // Objects of the children in order, without children that get none or
  // that the parse has not reached yet.
  std::vector<ObjectRef<Node>> childNodes();
  // Elements: the text of the first text child; none without one.
  std::optional<std::string> innerText();
  // Elements: the content attribute.
  std::optional<std::string> content();
  // Text nodes: their text.
  std::optional<std::string> nodeValue();
  // The parent's object; none when the parent is the document or missing.
  ObjectRef<Node> parentNode();

 protected:
  Node(ParseState* document, GumboNode* node, NodeKind kind);
  // Flushes written text; false when the node has no tree any more.
  bool prepare();

 private:
  // Puts the child's tree node at index among this node's children
  // (appended when index is beyond them).
  void insertAt(Node* child, size_t index);

  ParseState* document_;
  GumboNode* parserNode_;
  NodeKind kind_;
};

class Text : public Node {
 public:
  Text(ParseState* document, GumboNode* node) : Node(document, node, NodeKind::kText) {}
};

class HTMLElement : public Node {
 public:
  HTMLElement(ParseState* document, GumboNode* node, NodeKind kind = NodeKind::kElement)
      : Node(document, node, kind) {}

  // (name, value) pairs in attribute order.
  std::vector<std::pair<std::string, std::string>> attributes();
  std::optional<std::string> getAttribute(std::string_view name);
  // The name is lower-cased (A-Z only).
  void setAttribute(std::string_view name, std::string_view value);
  void removeAttribute(std::string_view name);
  // After setAttribute or removeAttribute changed the attribute of that
  // (lower-case) name.
  virtual void onAttributeChanged(std::string_view /*name*/) {}
  // The whole of `view` for an element with a tree node, all zero without
  // one.
  ElementRect getBoundingClientRect(const ViewMetrics& view);
};

class HTMLAnchorElement : public HTMLElement {
 public:
  HTMLAnchorElement(ParseState* document, GumboNode* node)
      : HTMLElement(document, node, NodeKind::kAnchor) {}
};

class HTMLVideoElement : public HTMLElement {
 public:
  HTMLVideoElement(ParseState* document, GumboNode* node)
      : HTMLElement(document, node, NodeKind::kVideo) {}
};

class HTMLInputElement : public HTMLElement {
 public:
  HTMLInputElement(ParseState* document, GumboNode* node)
      : HTMLElement(document, node, NodeKind::kInput) {}
};

class HTMLTextAreaElement : public HTMLElement {
 public:
  HTMLTextAreaElement(ParseState* document, GumboNode* node)
      : HTMLElement(document, node, NodeKind::kTextArea) {}
};

class HTMLScriptElement : public HTMLElement {
 public:
  HTMLScriptElement(ParseState* document, GumboNode* node)
      : HTMLElement(document, node, NodeKind::kScript) {}
  // Calls the script method "onAddToDocument" of the element's object,
  // unless the page loader already ran the element (a script of the
  // markup runs once, wherever it is moved).
  void onAddToDocument() override;
  // A script of the markup ran (loaded true, also when it threw) or could
  // not be fetched: the script method "onLoadEnd" with loaded.
  void onLoadEnd(bool loaded);
};

}  // namespace vorel

#pragma once
// The document tree of the page loader: gumbo's parse tree, parsed from a
// whole page or from a fragment of written text, and changed afterwards by
// the loader (written nodes inserted after their script) and by scripts
// (elements created, moved, removed, attributes set).
//
// gumbo has no public operations to change a tree, so they are here. Every
// block of a tree - nodes, child and attribute vectors, texts, names - is
// allocated with malloc and released with free, which is also what the
// parser is told to use, so a tree may mix parsed and created nodes and be
// freed as one.
//
// Walks and frees never recurse: a page of very deeply nested elements must
// not exhaust the stack. Main thread only.

#include <gumbo.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorel::html {

// The parser settings: malloc/free, tab stop 8, never stop on an error,
// no parse errors recorded, whole-document parse in the HTML namespace.
const GumboOptions& documentOptions();

// A whole page. The bytes must outlive the tree (gumbo points into them).
// Never null.
GumboOutput* parseDocument(const char* bytes, size_t size);
// Text parsed as the content of an element of the context tag (fragment
// parse); the nodes are the children of the output's root.
GumboOutput* parseFragment(const char* bytes, size_t size, GumboTag context);
// Frees an output and everything still in its tree.
void destroyOutput(GumboOutput* output);

// Frees a node that is in no tree, with its subtree.
void freeNode(GumboNode* node);

// A new element of the tag: HTML namespace, no parent, children or
// attributes.
GumboNode* createElement(GumboTag tag);
// The tag of a name, without regard to case; GUMBO_TAG_UNKNOWN outside the
// HTML tag set.
GumboTag tagFromName(std::string_view name);

// The child list of a document, element or template; null for the others.
GumboVector* childrenOf(GumboNode* node);
const GumboVector* childrenOf(const GumboNode* node);
bool isElement(const GumboNode* node);  // element or template
// An HTML-namespace element of that tag.
bool isHtmlElement(const GumboNode* node, GumboTag tag);

// Takes the node out of its parent (nothing when it has none).
void detach(GumboNode* node);
// Takes the node out of its old place, then inserts it among the parent's
// children at index (counted after that, clamped to the end). False when the parent cannot hold children or the node would
// become its own ancestor.
bool insertChild(GumboNode* parent, GumboNode* child, size_t index);
bool appendChild(GumboNode* parent, GumboNode* child);
// True when ancestor is node or one of node's ancestors.
bool isAncestorOrSelf(const GumboNode* ancestor, const GumboNode* node);
// The document node at the top of the node's tree, or null when the top
// is no document (a detached subtree).
GumboNode* documentOf(GumboNode* node);

// The next node in document order: the first child when descend is set and
// there is one, else the next sibling of the node or of its nearest
// ancestor that has one; null at the end of the tree.
GumboNode* nextInDocumentOrder(GumboNode* node, bool descend);
// The next node after the node's subtree (nextInDocumentOrder without
// descending).
inline GumboNode* nextAfterSubtree(GumboNode* node) { return nextInDocumentOrder(node, false); }

// Attributes. Names are matched without regard to case.
const GumboAttribute* findAttribute(const GumboNode* node, std::string_view name);
// The value, or null when the node has no such attribute.
const char* attributeValue(const GumboNode* node, std::string_view name);
// Replaces the value of an existing attribute or appends a new one with the
// name as given. False for a node that is no element.
bool setAttribute(GumboNode* node, std::string_view name, std::string_view value);
// False when there was no such attribute.
bool removeAttribute(GumboNode* node, std::string_view name);
// (name, value) pairs in attribute order.
std::vector<std::pair<std::string, std::string>> attributeList(const GumboNode* node);

// The text of a text, whitespace, CDATA or comment node ("" otherwise).
const char* textOf(const GumboNode* node);

}  // namespace vorel::html

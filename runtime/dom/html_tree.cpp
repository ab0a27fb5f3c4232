/*
 * Parses HTML with gumbo and then edits, walks and frees the resulting tree through free functions
 * that work directly on its nodes. A tree comes from parseDocument or parseFragment, is changed by
 * insertChild, detach and the attribute functions, and ends in destroyOutput; a detached subtree
 * is the caller's to reinsert or pass to freeNode. Three facts must agree for each linked node:
 * its parent pointer, its slot in the parent's child vector and its index_within_parent.
 * insertChild and detach keep them in step through renumber, and nextInDocumentOrder relies on
 * them to find a sibling without a search.
 */
#include "runtime/dom/html_tree.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace vorel::html {

namespace {

// gumbo passes userdata first, which both callbacks ignore. They must stay plain malloc and free:
// reserveOne reallocates vectors that the parser allocated, and freeNodeBlocks frees parsed blocks
// directly.
void* allocate(void*, size_t size) { return std::malloc(size); }
void release(void*, void* block) { std::free(block); }

GumboOptions makeOptions(GumboTag fragmentContext) {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = allocate;
  options.deallocator = release;
  options.userdata = nullptr;
  options.tab_stop = 8;
  options.stop_on_first_error = false;
  // Parse errors are never read, and gumbo copies the whole stack of open
  // elements into each one it records: on a page of deeply nested,
  // unclosed elements recording them costs time and memory that grow with
  // the square of the depth. None are recorded.
  options.max_errors = 0;
  // GUMBO_TAG_LAST means no context element, so gumbo parses a whole document; another tag makes
  // it a fragment parse.
  options.fragment_context = fragmentContext;
  options.fragment_namespace = GUMBO_NAMESPACE_HTML;
  return options;
}

// The view need not end in a NUL, so one is added in an extra byte. Running out of memory aborts,
// so callers never check for null. The caller owns the copy, which must be released with free.
char* copyText(std::string_view text) {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (!copy) std::abort();
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

// Grows a vector so that one more entry fits.
void reserveOne(GumboVector* vector) {
  if (vector->length < vector->capacity) return;
  // An empty vector starts at 4 entries and then doubles, 4 to 8 to 16, so a run of appends seldom
  // reallocates. The data pointer may move here; the GumboVector itself stays where it is.
  unsigned capacity = vector->capacity ? vector->capacity * 2 : 4;
  void* grown = std::realloc(vector->data, sizeof(void*) * capacity);
  if (!grown) std::abort();
  vector->data = static_cast<void**>(grown);
  vector->capacity = capacity;
}

// Entries before from keep their index, so callers pass the first slot whose content shifted.
void renumber(GumboVector* children, unsigned from) {
  for (unsigned i = from; i < children->length; ++i) {
    static_cast<GumboNode*>(children->data[i])->index_within_parent = i;
  }
}

bool sameName(std::string_view a, const char* b) {
  // The lengths are compared first because strncasecmp alone would accept a mere prefix: "id"
  // would match "idx". A null name matches nothing.
  return b && std::strlen(b) == a.size() && strncasecmp(a.data(), b, a.size()) == 0;
}

void freeAttribute(GumboAttribute* attribute) {
  std::free(const_cast<char*>(attribute->name));
  std::free(const_cast<char*>(attribute->value));
  std::free(attribute);
}

// Frees the node's own blocks; its children must be gone already.
void freeNodeBlocks(GumboNode* node) {
  switch (node->type) {
    case GUMBO_NODE_DOCUMENT: {
      GumboDocument& doc = node->v.document;
      std::free(doc.children.data);
      std::free(const_cast<char*>(doc.name));
      std::free(const_cast<char*>(doc.public_identifier));
      std::free(const_cast<char*>(doc.system_identifier));
      break;
    }
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      // Templates use the same union member as elements, so one branch serves both.
      GumboElement& el = node->v.element;
      for (unsigned i = 0; i < el.attributes.length; ++i) {
        freeAttribute(static_cast<GumboAttribute*>(el.attributes.data[i]));
      }
      std::free(el.attributes.data);
      std::free(el.children.data);
      break;
    }
    default:
      // The remaining types, such as text and comments, keep one owned string in v.text.
      std::free(const_cast<char*>(node->v.text.text));
      break;
  }
  std::free(node);
}

// Frees every child subtree of the node and leaves its child list empty.
void freeChildren(GumboNode* node) {
  GumboVector* children = childrenOf(node);
  if (!children) return;
  std::vector<GumboNode*> pending;
  for (unsigned i = 0; i < children->length; ++i) {
    pending.push_back(static_cast<GumboNode*>(children->data[i]));
  }
  // The list is emptied before its nodes are freed, so the surviving parent never lists a freed
  // child.
  children->length = 0;
  while (!pending.empty()) {
    GumboNode* n = pending.back();
    pending.pop_back();
    // The children must be queued before the node's blocks go, since the array that lists them is
    // one of those blocks. The heap-held queue takes the place of recursion.
    if (GumboVector* inner = childrenOf(n)) {
      for (unsigned i = 0; i < inner->length; ++i) {
        pending.push_back(static_cast<GumboNode*>(inner->data[i]));
      }
      inner->length = 0;
    }
    freeNodeBlocks(n);
  }
}

}  // namespace

const GumboOptions& documentOptions() {
  static const GumboOptions options = makeOptions(GUMBO_TAG_LAST);
  return options;
}

GumboOutput* parseDocument(const char* bytes, size_t size) {
  // A null pointer is parsed as empty text, whatever size says.
  return gumbo_parse_with_options(&documentOptions(), bytes ? bytes : "", bytes ? size : 0);
}

GumboOutput* parseFragment(const char* bytes, size_t size, GumboTag context) {
  GumboOptions options = makeOptions(context);
  return gumbo_parse_with_options(&options, bytes ? bytes : "", bytes ? size : 0);
}

void destroyOutput(GumboOutput* output) {
  if (!output) return;
  // gumbo's own release recurses through the tree; empty it first.
  if (output->document) freeChildren(output->document);
  // Fragment outputs may be released with the document options too, because makeOptions gives both
  // the same deallocator.
  gumbo_destroy_output(&documentOptions(), output);
}

void freeNode(GumboNode* node) {
  if (!node) return;
  // The node's parent is not touched, so a linked node has to go through detach first; otherwise
  // the parent would go on listing freed memory.
  freeChildren(node);
  freeNodeBlocks(node);
}

GumboNode* createElement(GumboTag tag) {
  // calloc zeroes the fields that are not set below. The empty source strings and positions record
  // that no page text stands behind this element.
  auto* node = static_cast<GumboNode*>(std::calloc(1, sizeof(GumboNode)));
  if (!node) std::abort();
  node->type = GUMBO_NODE_ELEMENT;
  node->parent = nullptr;
  node->index_within_parent = 0;
  node->parse_flags = GUMBO_INSERTION_NORMAL;
  GumboElement& el = node->v.element;
  el.tag = tag;
  el.tag_namespace = GUMBO_NAMESPACE_HTML;
  el.original_tag = kGumboEmptyString;
  el.original_end_tag = kGumboEmptyString;
  el.start_pos = kGumboEmptySourcePosition;
  el.end_pos = kGumboEmptySourcePosition;
  el.children = kGumboEmptyVector;
  el.attributes = kGumboEmptyVector;
  return node;
}

GumboTag tagFromName(std::string_view name) {
  // A name of 64 characters is still looked up, one of 65 is not, which bounds the copy made
  // below.
  if (name.empty() || name.size() > 64) return GUMBO_TAG_UNKNOWN;
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return gumbo_tagn_enum(lower.data(), static_cast<unsigned>(lower.size()));
}

// The result points into the node itself, so it stays valid while the node lives, even when the
// vector's data is reallocated.
GumboVector* childrenOf(GumboNode* node) {
  if (!node) return nullptr;
  switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
      return &node->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
      return &node->v.element.children;
    default:
      return nullptr;
  }
}

const GumboVector* childrenOf(const GumboNode* node) {
  return childrenOf(const_cast<GumboNode*>(node));
}

bool isElement(const GumboNode* node) {
  return node && (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE);
}

bool isHtmlElement(const GumboNode* node, GumboTag tag) {
  // The namespace test keeps an SVG title from passing for the HTML one. Nodes of type
  // GUMBO_NODE_TEMPLATE fail here, although isElement accepts them.
  return node && node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag &&
         node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

void detach(GumboNode* node) {
  if (!node || !node->parent) return;
  GumboVector* siblings = childrenOf(node->parent);
  if (siblings) {
    unsigned index = static_cast<unsigned>(node->index_within_parent);
    if (index >= siblings->length || siblings->data[index] != node) {
      // The index is stale; find the node instead.
      for (index = 0; index < siblings->length && siblings->data[index] != node; ++index) {
      }
    }
    if (index < siblings->length) {
      // Closes the gap: removing slot 1 of A, B, C moves 3 - 1 - 1 = 1 pointer, and renumber then
      // gives C index 1.
      std::memmove(&siblings->data[index], &siblings->data[index + 1],
                   sizeof(void*) * (siblings->length - index - 1));
      --siblings->length;
      renumber(siblings, index);
    }
  }
  node->parent = nullptr;
  node->index_within_parent = 0;
}

bool insertChild(GumboNode* parent, GumboNode* child, size_t index) {
  GumboVector* children = childrenOf(parent);
  if (!children || !child || child->type == GUMBO_NODE_DOCUMENT) return false;
  // Tested before detach, so a refused move leaves the tree as it was.
  if (isAncestorOrSelf(child, parent)) return false;
  detach(child);
  // Clamped only now because detach may have shortened this same list. Moving A to index 2 in A,
  // B, C leaves B, C and gives B, C, A; index 3 is clamped to 2 with the same result.
  if (index > children->length) index = children->length;
  reserveOne(children);
  std::memmove(&children->data[index + 1], &children->data[index],
               sizeof(void*) * (children->length - index));
  children->data[index] = child;
  ++children->length;
  child->parent = parent;
  renumber(children, static_cast<unsigned>(index));
  return true;
}

bool appendChild(GumboNode* parent, GumboNode* child) {
  GumboVector* children = childrenOf(parent);
  // When the child is already in this list, the length is one too high once it is detached;
  // insertChild clamps it.
  return children && insertChild(parent, child, children->length);
}

bool isAncestorOrSelf(const GumboNode* ancestor, const GumboNode* node) {
  // Climbs from the node, so the cost follows its depth and not the size of the ancestor's
  // subtree. A null on either side gives false.
  for (const GumboNode* n = node; n; n = n->parent) {
    if (n == ancestor) return true;
  }
  return false;
}

GumboNode* documentOf(GumboNode* node) {
  GumboNode* top = node;
  while (top && top->parent) top = top->parent;
  return top && top->type == GUMBO_NODE_DOCUMENT ? top : nullptr;
}

GumboNode* nextInDocumentOrder(GumboNode* node, bool descend) {
  if (!node) return nullptr;
  if (descend) {
    GumboVector* children = childrenOf(node);
    if (children && children->length > 0) return static_cast<GumboNode*>(children->data[0]);
  }
  // Climbs until some level has a following sibling. In P(A(x), B), x is the last child of A, so
  // the walk goes up to A at index 0 and returns B at index 1. A detached node has no parent to
  // climb to, so a loop that removes nodes must fetch the next one first.
  for (GumboNode* n = node; n && n->parent; n = n->parent) {
    GumboVector* siblings = childrenOf(n->parent);
    size_t next = n->index_within_parent + 1;
    if (siblings && next < siblings->length) return static_cast<GumboNode*>(siblings->data[next]);
  }
  return nullptr;
}

const GumboAttribute* findAttribute(const GumboNode* node, std::string_view name) {
  if (!isElement(node)) return nullptr;
  const GumboVector& attributes = node->v.element.attributes;
  for (unsigned i = 0; i < attributes.length; ++i) {
    auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
    if (sameName(name, attribute->name)) return attribute;
  }
  return nullptr;
}

// The string belongs to the tree: setting or removing this attribute frees it.
const char* attributeValue(const GumboNode* node, std::string_view name) {
  const GumboAttribute* attribute = findAttribute(node, name);
  return attribute ? attribute->value : nullptr;
}

bool setAttribute(GumboNode* node, std::string_view name, std::string_view value) {
  if (!isElement(node)) return false;
  if (auto* existing = const_cast<GumboAttribute*>(findAttribute(node, name))) {
    // Copied before the old value is freed, since the new value may be a view of the old one.
    char* copy = copyText(value);
    std::free(const_cast<char*>(existing->value));
    existing->value = copy;
    existing->original_value = kGumboEmptyString;
    return true;
  }
  auto* attribute = static_cast<GumboAttribute*>(std::calloc(1, sizeof(GumboAttribute)));
  if (!attribute) std::abort();
  attribute->attr_namespace = GUMBO_ATTR_NAMESPACE_NONE;
  attribute->name = copyText(name);
  attribute->original_name = kGumboEmptyString;
  attribute->value = copyText(value);
  attribute->original_value = kGumboEmptyString;
  attribute->name_start = kGumboEmptySourcePosition;
  attribute->name_end = kGumboEmptySourcePosition;
  attribute->value_start = kGumboEmptySourcePosition;
  attribute->value_end = kGumboEmptySourcePosition;
  GumboVector& attributes = node->v.element.attributes;
  reserveOne(&attributes);
  // The vector takes ownership of the attribute, its name and its value; freeAttribute releases
  // all three.
  attributes.data[attributes.length++] = attribute;
  return true;
}

bool removeAttribute(GumboNode* node, std::string_view name) {
  if (!isElement(node)) return false;
  GumboVector& attributes = node->v.element.attributes;
  for (unsigned i = 0; i < attributes.length; ++i) {
    auto* attribute = static_cast<GumboAttribute*>(attributes.data[i]);
    if (!sameName(name, attribute->name)) continue;
    std::memmove(&attributes.data[i], &attributes.data[i + 1],
                 sizeof(void*) * (attributes.length - i - 1));
    --attributes.length;
    freeAttribute(attribute);
    // Only the first match is removed. Returning at once also means that neither the shifted list
    // nor a name that viewed the freed attribute is read again.
    return true;
  }
  return false;
}

std::vector<std::pair<std::string, std::string>> attributeList(const GumboNode* node) {
  std::vector<std::pair<std::string, std::string>> list;
  if (!isElement(node)) return list;
  const GumboVector& attributes = node->v.element.attributes;
  for (unsigned i = 0; i < attributes.length; ++i) {
    auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
    // The strings are copies, so the list outlives later changes to the node; null names and
    // values become empty strings.
    list.emplace_back(attribute->name ? attribute->name : "",
                      attribute->value ? attribute->value : "");
  }
  return list;
}

// Never returns null, and text it returns from a node is still owned by that node.
const char* textOf(const GumboNode* node) {
  if (!node) return "";
  switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_COMMENT:
      return node->v.text.text ? node->v.text.text : "";
    default:
      return "";
  }
}

}  // namespace vorel::html

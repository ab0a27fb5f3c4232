/*
 * Turns document results into script values by passing nodes, attribute pairs and box edges to
 * shared builders. The single-node forms all end in one function and differ in what an absent node
 * becomes.
 */
#include "runtime/bindings/dom_values.h"

#include "runtime/core/script_value.h"
#include "runtime/core/value_helpers.h"

namespace vorel {

JSValueRef nodeList(JSContextRef ctx, const std::vector<Node*>& nodes) {
  return makeObjectArray(ctx, nodes.size(), reinterpret_cast<CoreObject* const*>(nodes.data()));
}

JSValueRef nodeList(JSContextRef ctx, const std::vector<ObjectRef<Node>>& nodes) {
  // Plain pointers are enough here, as the caller's references keep the nodes alive during the
  // call.
  std::vector<CoreObject*> objects;
  objects.reserve(nodes.size());
  for (const ObjectRef<Node>& node : nodes) objects.push_back(node.get());
  return makeObjectArray(ctx, objects.size(), objects.data());
}

JSValueRef nodeOrUndefined(JSContextRef ctx, Node* node) {
  JSValueRef v = node ? coreObjectToJSValue(ctx, node) : nullptr;
  return v ? v : JSValueMakeUndefined(ctx);
}

JSValueRef nodeOrUndefined(JSContextRef ctx, const ObjectRef<Node>& node) { return nodeOrUndefined(ctx, node.get()); }

// Only an empty reference gives null; a node that has no wrapper still comes out as undefined.
JSValueRef nodeOrNull(JSContextRef ctx, const ObjectRef<Node>& node) {
  return node ? nodeOrUndefined(ctx, node) : JSValueMakeNull(ctx);
}

JSValueRef attributeList(JSContextRef ctx, const std::vector<std::pair<std::string, std::string>>& attributes) {
  return makeAttributeArray(ctx, &attributes);
}

JSValueRef rectObject(JSContextRef ctx, const ElementRect& rect) {
  return makeRectObject(ctx, rect.left, rect.top, rect.right, rect.bottom);
}

}  // namespace vorel

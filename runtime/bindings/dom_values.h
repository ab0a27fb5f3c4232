#pragma once
// How the document's and the nodes' results reach the script: node lists as
// arrays of their wrappers, a node as its wrapper, an element's attributes
// and its box.

#include <string>
#include <utility>
#include <vector>

#include <JavaScriptCore/JavaScript.h>

#include "runtime/core/core_object.h"
#include "runtime/dom/dom_node.h"

namespace vorel {

JSValueRef nodeList(JSContextRef ctx, const std::vector<Node*>& nodes);
JSValueRef nodeList(JSContextRef ctx, const std::vector<ObjectRef<Node>>& nodes);
// The node's wrapper; undefined for none (or a node without one).
JSValueRef nodeOrUndefined(JSContextRef ctx, Node* node);
// The script object takes its own reference before the caller's goes.
JSValueRef nodeOrUndefined(JSContextRef ctx, const ObjectRef<Node>& node);
// The node's wrapper; null for none.
JSValueRef nodeOrNull(JSContextRef ctx, const ObjectRef<Node>& node);
// [{nodeName, nodeValue}...] in order.
JSValueRef attributeList(JSContextRef ctx, const std::vector<std::pair<std::string, std::string>>& attributes);
// {x, y, width, height, left, top, right, bottom}.
JSValueRef rectObject(JSContextRef ctx, const ElementRect& rect);

}  // namespace vorel

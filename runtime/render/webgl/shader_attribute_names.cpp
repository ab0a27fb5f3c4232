/*
 * Finds attributes that are mentioned again after being declared, in three passes over one token
 * list. The first pass strips comments and keeps identifiers and a little punctuation, the second
 * records each declared name with the position where its declaration ends, and the third looks for
 * the name beyond that position. Tokens are views into the source, so only the returned names are
 * copies.
 */
#include "runtime/render/webgl/shader_attribute_names.h"

#include <cctype>
#include <cstddef>
#include <unordered_map>

namespace vorel {

namespace {

bool startsIdentifier(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool inIdentifier(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

std::vector<std::string> usedAttributeNames(std::string_view source) {
  // The text's identifiers and the punctuation that ends a declaration.
  std::vector<std::string_view> tokens;
  for (size_t i = 0; i < source.size();) {
    const char c = source[i];
    if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
      const size_t end = source.find('\n', i);
      i = end == std::string_view::npos ? source.size() : end;
    } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
      const size_t end = source.find("*/", i + 2);
      // An unclosed comment swallows the rest of the text.
      i = end == std::string_view::npos ? source.size() : end + 2;
    } else if (startsIdentifier(c)) {
      size_t end = i + 1;
      while (end < source.size() && inIdentifier(source[end])) ++end;
      tokens.push_back(source.substr(i, end - i));
      i = end;
    } else {
      if (c == ',' || c == ';' || c == '[') tokens.push_back(source.substr(i, 1));
      ++i;
    }
  }
  // attribute [precision] type name {, name} ;
  std::vector<std::string_view> declared;
  std::unordered_map<std::string_view, size_t> declaredAt;  // token index past the declaration
  for (size_t t = 0; t < tokens.size(); ++t) {
    if (tokens[t] != "attribute") continue;
    size_t k = t + 1;
    if (k < tokens.size() && (tokens[k] == "lowp" || tokens[k] == "mediump" || tokens[k] == "highp")) ++k;
    ++k;  // the type
    while (k < tokens.size() && tokens[k] != ";") {
      if (tokens[k] != "," && startsIdentifier(tokens[k][0]) && !declaredAt.count(tokens[k])) {
        declared.push_back(tokens[k]);
        // Zero marks a name whose declaration is still being read; a real end is at least t + 2,
        // so the two cannot be confused.
        declaredAt[tokens[k]] = 0;
      }
      ++k;
    }
    for (size_t d = 0; d < declared.size(); ++d) {
      if (declaredAt[declared[d]] == 0) declaredAt[declared[d]] = k;
    }
    t = k;
  }
  std::unordered_map<std::string_view, bool> used;
  // In "attribute vec2 a, b; void main() { gl_Position = vec4(a, 0, 1); }" the declaration ends at
  // token 5 and a returns at token 10, so only a is used. Matching is by spelling, without regard
  // to scope.
  for (size_t t = 0; t < tokens.size(); ++t) {
    auto found = declaredAt.find(tokens[t]);
    if (found != declaredAt.end() && t > found->second) used[tokens[t]] = true;
  }
  std::vector<std::string> names;
  // Walking declared instead of the unordered map is what keeps declaration order.
  for (std::string_view name : declared) {
    if (used.count(name)) names.emplace_back(name);
  }
  return names;
}

}  // namespace vorel

/*
 * Parses compound selectors from text and tests them against Gumbo elements. parse and ofClasses
 * cut their text into a tag, ids and classes, copying the names, so a selector does not depend on
 * the text it came from; matches then requires every part to hold. ofClasses and classListHas
 * split on the same white space, so both agree on where a class name ends.
 */
#include "runtime/dom/simple_selector.h"

#include "runtime/dom/html_tree.h"

namespace vorel {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Letters, digits, '-', '_' and any byte of a multi-byte character.
bool isNameChar(char c) {
  // Through unsigned char, since a plain char may be signed and a byte from 0x80 up would then
  // compare as negative.
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '-' || c == '_' ||
         u >= 0x80;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The name at the start of text (possibly empty); text moves past it.
std::string_view takeName(std::string_view& text) {
  size_t n = 0;
  while (n < text.size() && isNameChar(text[n])) ++n;
  std::string_view name = text.substr(0, n);
  text.remove_prefix(n);
  return name;
}

}  // namespace

bool classListHas(std::string_view list, std::string_view name) {
  size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() && isSpace(list[at])) ++at;
    size_t end = at;
    while (end < list.size() && !isSpace(list[end])) ++end;
    // Whole words are compared, so "big" is not found in "bigger", and an empty name matches
    // nothing.
    if (end > at && list.substr(at, end - at) == name) return true;
    at = end;
  }
  return false;
}

std::optional<SimpleSelector> SimpleSelector::parse(std::string_view text) {
  text = trimmed(text);
  if (text.empty()) return std::nullopt;
  SimpleSelector selector;
  if (text.front() == '*') {
    text.remove_prefix(1);
  } else if (isNameChar(text.front())) {
    selector.anyTag = false;
    selector.tag = html::tagFromName(takeName(text));
  }
  // For "div#box.big" the text left here is "#box.big": the loop adds the id "box", then the class
  // "big". A space, a comma or a '#' without a name ends the parse with no selector.
  while (!text.empty()) {
    const char kind = text.front();
    if (kind != '#' && kind != '.') return std::nullopt;
    text.remove_prefix(1);
    std::string_view name = takeName(text);
    if (name.empty()) return std::nullopt;
    (kind == '#' ? selector.ids : selector.classes).emplace_back(name);
  }
  return selector;
}

std::optional<SimpleSelector> SimpleSelector::ofClasses(std::string_view list) {
  SimpleSelector selector;
  size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() && isSpace(list[at])) ++at;
    size_t end = at;
    while (end < list.size() && !isSpace(list[end])) ++end;
    if (end > at) selector.classes.emplace_back(list.substr(at, end - at));
    at = end;
  }
  if (selector.classes.empty()) return std::nullopt;
  return selector;
}

bool SimpleSelector::matches(const GumboNode* element) const {
  if (!element || element->type != GUMBO_NODE_ELEMENT) return false;
  // A tag name outside the HTML set matches no element.
  if (!anyTag && (tag == GUMBO_TAG_UNKNOWN || element->v.element.tag != tag)) return false;
  // All ids must equal the element's one id attribute, so "#a#b" matches no element, while "#a#a"
  // matches like "#a".
  for (const std::string& id : ids) {
    const char* actual = html::attributeValue(element, "id");
    if (!actual || id != actual) return false;
  }
  if (!classes.empty()) {
    const char* list = html::attributeValue(element, "class");
    if (!list) return false;
    for (const std::string& name : classes) {
      if (!classListHas(list, name)) return false;
    }
  }
  return true;
}

}  // namespace vorel

#pragma once
// The simple CSS selectors that document queries take: one compound of an
// optional tag name (or "*"), then any number of "#id" and ".class" parts,
// as in "canvas", "#GameCanvas", "div#box", ".bx", "div.bx.big". A class
// part matches one class of an element's class list. Anything else
// (combinators, lists, attributes, pseudo-classes) does not parse.

#include <gumbo.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorel {

struct SimpleSelector {
  bool anyTag = true;
  GumboTag tag = GUMBO_TAG_UNKNOWN;  // a name outside the HTML set matches nothing
  std::vector<std::string> ids;
  std::vector<std::string> classes;

  // Empty when the text is no simple selector.
  static std::optional<SimpleSelector> parse(std::string_view text);
  // A selector of the classes in a space-separated list (for
  // getElementsByClassName): empty when the list has none.
  static std::optional<SimpleSelector> ofClasses(std::string_view list);

  bool matches(const GumboNode* element) const;
};

// Whether the space-separated class list holds the class.
bool classListHas(std::string_view list, std::string_view name);

}  // namespace vorel

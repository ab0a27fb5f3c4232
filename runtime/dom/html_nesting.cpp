#include "runtime/dom/html_nesting.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorel::html {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool among(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view candidate : names) {
    if (name == candidate) return true;
  }
  return false;
}

// Elements that hold no children in HTML content.
bool isVoid(std::string_view name) {
  return among(name, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
                      "input", "keygen", "link", "meta", "param", "source", "track", "wbr"});
}

// Elements whose content the tokenizer reads as text up to their end tag.
bool isRawText(std::string_view name) {
  return among(name, {"iframe", "noembed", "noframes", "style", "textarea", "title", "xmp"});
}

// The elements the parser opens once: a later start tag only adds attributes.
bool isDocumentLevel(std::string_view name) { return among(name, {"html", "head", "body"}); }

// Start tags that end foreign (SVG, MathML) content.
bool leavesForeignContent(std::string_view name) {
  return among(name, {"b",  "big",  "blockquote", "body", "br",      "center", "code", "dd",   "div",   "dl",
                      "dt", "em",   "embed",      "font", "h1",      "h2",     "h3",   "h4",   "h5",    "h6",
                      "head", "hr", "i",          "img",  "li",      "listing", "menu", "meta", "nobr",  "ol",
                      "p",  "pre",  "ruby",       "s",    "small",   "span",   "strong", "strike", "sub", "sup",
                      "table", "tt", "u",         "ul",   "var"});
}

// Foreign elements whose content is parsed as HTML.
bool isIntegrationPoint(std::string_view name) {
  return among(name, {"foreignobject", "desc", "title", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"});
}

struct OpenElement {
  std::string name;
  bool foreign = false;
};

struct Tag {
  std::string name;  // lower case
  bool end = false;
  bool selfClosing = false;
  size_t close = 0;  // just past the '>'
};

class Scanner {
 public:
  Scanner(const std::string& text, size_t maxDepth) : text_(text), maxDepth_(maxDepth) {}

  bool run(std::string* rewritten);

 private:
  bool startsWith(size_t at, std::string_view what, bool noCase = false) const {
    if (at > text_.size() || text_.size() - at < what.size()) return false;
    return noCase ? strncasecmp(text_.data() + at, what.data(), what.size()) == 0
                  : text_.compare(at, what.size(), what) == 0;
  }
  size_t find(std::string_view what, size_t from) const {
    size_t at = text_.find(what, from);
    return at == std::string::npos ? text_.size() : at;
  }
  bool inForeignContent() const {
    return !open_.empty() && open_.back().foreign && !isIntegrationPoint(open_.back().name);
  }
  // "</name" followed by white space, '/' or '>' at the position.
  bool endTagOf(size_t at, std::string_view name) const {
    if (!startsWith(at, "</") || !startsWith(at + 2, name, true)) return false;
    size_t after = at + 2 + name.size();
    return after < text_.size() && (isSpace(text_[after]) || text_[after] == '/' || text_[after] == '>');
  }

  size_t skipComment(size_t at) const;
  size_t skipRawText(size_t at, std::string_view name) const;
  size_t skipScriptData(size_t at) const;
  // Reads the tag whose name starts at the position; false when the text
  // ends inside it (the tokenizer drops such a tag).
  bool readTag(size_t nameStart, bool end, Tag* tag) const;

  void copyUpTo(size_t at) {
    out_.append(text_, copied_, at - copied_);
    copied_ = at;
  }

  const std::string& text_;
  size_t maxDepth_;
  std::vector<OpenElement> open_;
  // Elements closed at once past the depth whose end tag is still to come.
  std::unordered_map<std::string, size_t> closedEarly_;
  std::string out_;
  size_t copied_ = 0;
  bool changed_ = false;
};

// From "<!--": the comment ends at the first "--" followed by ">" or "!>",
// which may share its dashes with the opening ("<!-->" is a whole comment).
size_t Scanner::skipComment(size_t at) const {
  size_t dashes = at + 2;
  while (true) {
    dashes = find("--", dashes);
    if (dashes == text_.size()) return dashes;
    if (startsWith(dashes + 2, ">")) return dashes + 3;
    if (startsWith(dashes + 2, "!>")) return dashes + 4;
    ++dashes;
  }
}

// Text up to the element's end tag, which is where the scan goes on.
size_t Scanner::skipRawText(size_t at, std::string_view name) const {
  while (true) {
    at = find("</", at);
    if (at == text_.size() || endTagOf(at, name)) return at;
    at += 2;
  }
}

// Script text, with the escapes of "<!--" and of a "<script" inside it,
// which hide "</script>" from the tokenizer.
size_t Scanner::skipScriptData(size_t at) const {
  enum { kPlain, kEscaped, kDoubleEscaped } state = kPlain;
  while (at < text_.size()) {
    size_t next = text_.find_first_of("<-", at);
    if (next == std::string::npos) return text_.size();
    at = next;
    if (text_[at] == '-') {
      if (state != kPlain && startsWith(at, "-->")) {
        state = kPlain;
        at += 3;
      } else {
        ++at;
      }
      continue;
    }
    if (state == kPlain && startsWith(at, "<!--")) {
      state = kEscaped;
      at += 2;  // the dashes may also close it ("<!-->")
    } else if (endTagOf(at, "script")) {
      if (state != kDoubleEscaped) return at;
      state = kEscaped;
      at += 8;
    } else if (state == kEscaped && startsWith(at + 1, "script", true) && at + 7 < text_.size() &&
               (isSpace(text_[at + 7]) || text_[at + 7] == '/' || text_[at + 7] == '>')) {
      state = kDoubleEscaped;
      at += 7;
    } else {
      ++at;
    }
  }
  return text_.size();
}

bool Scanner::readTag(size_t nameStart, bool end, Tag* tag) const {
  const size_t n = text_.size();
  size_t at = nameStart;
  tag->end = end;
  tag->name.clear();
  while (at < n && !isSpace(text_[at]) && text_[at] != '/' && text_[at] != '>') tag->name += lower(text_[at++]);
  // The attribute states of the tokenizer: a quote opens a value only
  // after '=', and a '/' right before '>' makes the tag self-closing.
  enum { kBeforeName, kName, kAfterName, kBeforeValue, kDouble, kSingle, kUnquoted, kAfterValue } state = kBeforeName;
  while (at < n) {
    char c = text_[at];
    if (c == '>' && state != kDouble && state != kSingle) {
      tag->close = at + 1;
      return true;
    }
    switch (state) {
      case kBeforeName:
      case kAfterValue:
        if (c == '/') {
          if (at + 1 < n && text_[at + 1] == '>') {
            tag->selfClosing = true;
            tag->close = at + 2;
            return true;
          }
          state = kBeforeName;
        } else if (!isSpace(c)) {
          state = kName;
        }
        break;
      case kName:
        if (isSpace(c)) state = kAfterName;
        if (c == '=') state = kBeforeValue;
        if (c == '/') {
          state = kAfterValue;  // read again where '/' may end the tag
          continue;
        }
        break;
      case kAfterName:
        if (c == '/') {
          state = kAfterValue;
          continue;
        }
        if (c == '=') {
          state = kBeforeValue;
        } else if (!isSpace(c)) {
          state = kName;
        }
        break;
      case kBeforeValue:
        if (c == '"') {
          state = kDouble;
        } else if (c == '\'') {
          state = kSingle;
        } else if (!isSpace(c)) {
          state = kUnquoted;
        }
        break;
      case kDouble:
        if (c == '"') state = kAfterValue;
        break;
      case kSingle:
        if (c == '\'') state = kAfterValue;
        break;
      case kUnquoted:
        if (isSpace(c)) state = kBeforeName;
        break;
    }
    ++at;
  }
  return false;
}

bool Scanner::run(std::string* rewritten) {
  const size_t n = text_.size();
  size_t at = 0;
  Tag tag;
  while (at < n) {
    at = find("<", at);
    if (at + 1 >= n) break;
    char next = text_[at + 1];
    if (next == '!') {
      if (startsWith(at, "<!--")) {
        at = skipComment(at);
      } else if (startsWith(at, "<![CDATA[") && !open_.empty() && open_.back().foreign) {
        at = find("]]>", at) + 3;
      } else {
        at = find(">", at) + 1;  // doctype or bogus comment
      }
      continue;
    }
    if (next == '?') {
      at = find(">", at) + 1;
      continue;
    }
    bool end = next == '/';
    size_t nameStart = at + (end ? 2 : 1);
    if (nameStart >= n) break;
    if (!isAlpha(text_[nameStart])) {
      // "</" followed by neither a letter nor '>' starts a bogus comment;
      // '<' before anything else is text.
      at = end && text_[nameStart] != '>' ? find(">", at) + 1 : at + 1;
      continue;
    }
    const size_t tagStart = at;
    tag.selfClosing = false;
    if (!readTag(nameStart, end, &tag)) break;
    at = tag.close;
    if (isDocumentLevel(tag.name)) continue;

    if (tag.end) {
      auto early = closedEarly_.find(tag.name);
      if (early != closedEarly_.end()) {
        // Its element was closed where it opened: drop the end tag.
        copyUpTo(tagStart);
        copied_ = tag.close;
        changed_ = true;
        if (--early->second == 0) closedEarly_.erase(early);
      } else if (!open_.empty() && open_.back().name == tag.name) {
        // Only an end tag of the innermost element is sure to close one;
        // the parser ignores many others, so they leave the count as is.
        open_.pop_back();
      }
      continue;
    }

    const bool foreign = inForeignContent();
    bool isForeign = tag.name == "svg" || tag.name == "math";
    if (foreign && !leavesForeignContent(tag.name)) {
      if (tag.selfClosing) continue;
      isForeign = true;
    } else if (!foreign) {
      if (isVoid(tag.name)) continue;
      if (tag.name == "plaintext") break;  // the rest of the text is text
      if (tag.name == "script") {
        at = skipScriptData(at);
        continue;
      }
      if (isRawText(tag.name)) {
        at = skipRawText(at, tag.name);
        continue;
      }
    }
    if (open_.size() < maxDepth_) {
      open_.push_back(OpenElement{tag.name, isForeign});
      continue;
    }
    copyUpTo(tag.close);
    out_ += "</";
    out_ += tag.name;
    out_ += '>';
    changed_ = true;
    ++closedEarly_[tag.name];
  }
  if (!changed_) return false;
  copyUpTo(n);
  rewritten->swap(out_);
  return true;
}

}  // namespace

bool limitNesting(std::string* text, size_t maxDepth) {
  if (!text || text->empty()) return false;
  // A page with fewer tags than the depth cannot nest past it.
  if (static_cast<size_t>(std::count(text->begin(), text->end(), '<')) <= maxDepth) return false;
  std::string rewritten;
  if (!Scanner(*text, maxDepth).run(&rewritten)) return false;
  text->swap(rewritten);
  return true;
}

}  // namespace vorel::html

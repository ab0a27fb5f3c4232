/*
 * Turns the XML text of a property list into a tree of PlistValue. parsePropertyList lets libxml2
 * build the document, checks its DTD and root, and passes the first element under the root to
 * convert, which calls itself for array items and dictionary members. One element that cannot be
 * converted makes the whole result empty, so a caller gets no partial tree. The values copy their
 * text out of the document, which is freed before the result is returned.
 */
#include "platform/foundation/property_list.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/log.h"

namespace vorel {

PlistValue::PlistValue() = default;
PlistValue::PlistValue(const PlistValue&) = default;
PlistValue::PlistValue(PlistValue&&) noexcept = default;
PlistValue& PlistValue::operator=(const PlistValue&) = default;
PlistValue& PlistValue::operator=(PlistValue&&) noexcept = default;
PlistValue::~PlistValue() = default;
namespace {

// Deeper nesting than any real settings file; guards the recursion.
constexpr int kMaxDepth = 128;

bool named(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// The element's own text (text and CDATA children).
std::string textOf(const xmlNode* node) {
  // Pieces are joined, so text that a comment splits in two comes back whole; text inside nested
  // elements is left out.
  std::string out;
  for (const xmlNode* child = node->children; child; child = child->next) {
    if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content) {
      out += reinterpret_cast<const char*>(child->content);
    }
  }
  return out;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::optional<std::string> decodeBase64(const std::string& text) {
  std::string compact;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact += c;
  }
  // Base64 comes in groups of four, and the decoder takes its length as an int.
  if (compact.size() % 4 != 0 || compact.size() > static_cast<size_t>(INT_MAX)) return std::nullopt;
  if (compact.empty()) return std::string();
  std::string out(compact.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(compact.data()), static_cast<int>(compact.size()));
  if (n < 0) return std::nullopt;
  size_t size = static_cast<size_t>(n);
  // EVP_DecodeBlock counts padding as decoded bytes, so each "=" takes one off: "TQ==" gives 3,
  // then 1. Empty text has returned by now and groups are whole, so there are at least four
  // characters to look at.
  if (compact.back() == '=') --size;
  if (compact[compact.size() - 2] == '=') --size;
  out.resize(size);
  return out;
}

const xmlNode* firstElement(const xmlNode* node) {
  for (; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE) return node;
  }
  return nullptr;
}

// Builds the value for one element and, through recursion, for what lies below it. The top element
// has depth 0, so depth 128 is still accepted and 129 is refused.
std::optional<PlistValue> convert(const xmlNode* node, int depth) {
  if (depth > kMaxDepth) {
    logMessage(LOG_WARNING, "property list nests too deeply");
    return std::nullopt;
  }
  PlistValue value;
  if (named(node, "string")) {
    value.type = PlistValue::Type::String;
    value.text = textOf(node);
  } else if (named(node, "integer")) {
    std::string t = trim(textOf(node));
    char* end = nullptr;
    // strtoll reports overflow through errno but does not clear it on success, so it is reset
    // first. Base 0 also accepts hexadecimal: "0x1F" gives 31.
    errno = 0;
    long long n = strtoll(t.c_str(), &end, 0);
    // Empty text needs its own test, because end then already points at the terminator.
    if (t.empty() || *end != '\0' || errno == ERANGE) {
      logMessage(LOG_WARNING, "property list: bad integer \"%s\"", t.c_str());
      return std::nullopt;
    }
    value.type = PlistValue::Type::Integer;
    value.integer = n;
    value.real = static_cast<double>(n);
  } else if (named(node, "real")) {
    std::string t = trim(textOf(node));
    char* end = nullptr;
    double d = strtod(t.c_str(), &end);
    if (t.empty() || *end != '\0') {
      logMessage(LOG_WARNING, "property list: bad real \"%s\"", t.c_str());
      return std::nullopt;
    }
    value.type = PlistValue::Type::Real;
    value.real = d;
    // Converting a double outside the int64_t range is undefined, so such values, and NaN, which
    // fails both comparisons, give 0: 2.7 becomes 2, 1e19 becomes 0. real keeps the parsed number.
    value.integer = static_cast<int64_t>(d >= -9.2e18 && d <= 9.2e18 ? d : 0.0);
  } else if (named(node, "true") || named(node, "false")) {
    value.type = PlistValue::Type::Bool;
    value.boolean = named(node, "true");
    value.integer = value.boolean ? 1 : 0;
    value.real = static_cast<double>(value.integer);
  } else if (named(node, "date")) {
    value.type = PlistValue::Type::Date;
    value.text = trim(textOf(node));
  } else if (named(node, "data")) {
    // An empty element decodes to an empty string, which is a valid value; only a missing optional
    // is an error.
    std::optional<std::string> bytes = decodeBase64(textOf(node));
    if (!bytes) {
      logMessage(LOG_WARNING, "property list: bad data element");
      return std::nullopt;
    }
    value.type = PlistValue::Type::Data;
    value.text = std::move(*bytes);
  } else if (named(node, "array")) {
    value.type = PlistValue::Type::Array;
    for (const xmlNode* child = firstElement(node->children); child; child = firstElement(child->next)) {
      std::optional<PlistValue> item = convert(child, depth + 1);
      if (!item) return std::nullopt;
      value.array.push_back(std::move(*item));
    }
  } else if (named(node, "dict")) {
    value.type = PlistValue::Type::Dict;
    for (const xmlNode* child = firstElement(node->children); child; child = firstElement(child->next)) {
      if (!named(child, "key")) {
        logMessage(LOG_WARNING, "property list: dictionary entry without key");
        return std::nullopt;
      }
      const xmlNode* valueNode = firstElement(child->next);
      if (!valueNode) {
        logMessage(LOG_WARNING, "property list: key without value");
        return std::nullopt;
      }
      std::optional<PlistValue> member = convert(valueNode, depth + 1);
      if (!member) return std::nullopt;
      // Duplicate keys are all kept here; find returns the first of them.
      value.dict.emplace_back(textOf(child), std::move(*member));
      // The loop step moves on from the value just read, so the next child is the following key;
      // without this the value would be taken for a key.
      child = valueNode;
    }
  } else {
    logMessage(LOG_WARNING, "property list: unknown element <%s>", reinterpret_cast<const char*>(node->name));
    return std::nullopt;
  }
  return value;
}

}  // namespace

// Searches in file order. The pointer refers into this value's dict and is lost when that vector
// changes or is destroyed.
const PlistValue* PlistValue::find(std::string_view key) const {
  if (type != Type::Dict) return nullptr;
  for (const auto& [name, member] : dict) {
    if (name == key) return &member;
  }
  return nullptr;
}

bool PlistValue::numberAsBool() const {
  switch (type) {
    case Type::Bool: return boolean;
    case Type::Integer: return integer != 0;
    case Type::Real: return real != 0.0;
    default: return false;
  }
}

std::optional<PlistValue> parsePropertyList(std::string_view xml) {
  if (xml.empty() || xml.size() > static_cast<size_t>(INT_MAX)) return std::nullopt;
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "plist.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) {
    logMessage(LOG_WARNING, "property list is not well-formed XML");
    return std::nullopt;
  }
  // Stays empty in the refusing branches, which still fall through to xmlFreeDoc.
  std::optional<PlistValue> result;
  xmlDtdPtr dtd = xmlGetIntSubset(doc);
  const xmlNode* root = xmlDocGetRootElement(doc);
  if (dtd != nullptr && dtd->entities != nullptr) {
    // Property lists have no use for entities; refusing them keeps entity
    // expansion attacks out.
    logMessage(LOG_WARNING, "property list declares entities; refused");
  } else if (root == nullptr || !named(root, "plist")) {
    logMessage(LOG_WARNING, "property list has no <plist> root");
  } else if (const xmlNode* top = firstElement(root->children)) {
    result = convert(top, 0);
  } else {
    logMessage(LOG_WARNING, "property list is empty");
  }
  xmlFreeDoc(doc);
  return result;
}

}  // namespace vorel

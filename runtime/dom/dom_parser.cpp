/*
 * Forwards the document's operations to one ParseState, which lives from construction until
 * clear() drops it. Page text enters through loadFile, which reads it from the files and hands it
 * to parse, or through parse directly, and both start and write act on that same state. The object
 * can outlive clear() while references remain, so the calls that need the state test for it first:
 * the loaders log an error, the queries answer empty or null, and start and write do nothing.
 */
#include "runtime/dom/dom_parser.h"

#include <utility>

#include "platform/foundation/log.h"
#include "runtime/dom/dom_node.h"
#include "runtime/dom/dom_script_classes.h"
#include "runtime/files/game_files.h"
#include "runtime/dom/parse_state.h"

namespace vorel {

// The kind check is what makes the static_cast valid; a null element or one of another kind is
// passed over.
void DomParserDelegate::onScriptLoadEnd(Node* element, bool loaded) {
  if (element && element->kind() == NodeKind::kScript) static_cast<HTMLScriptElement*>(element)->onLoadEnd(loaded);
}

DomParser::DomParser(DomParserDelegate* delegate, NativeContext* context)
    : state_(std::make_unique<ParseState>(delegate, context)), delegate_(delegate) {}

DomParser::~DomParser() { clear(); }

void DomParser::createJSObject(JSContextRef ctx) {
  if (JSClassRef cls = domScriptClasses().domParser) CoreObject::createWrapper(ctx, cls, this);
}

void DomParser::loadFile(GameFiles& files, const std::string& url, const std::string& path) {
  if (!state_) {
    logMessage(LOG_ERROR, "document loader: page %s arrived after the loader was cleared", url.c_str());
    return;
  }
  std::string charset = delegate_ ? delegate_->pageCharset(url) : "";
  ByteBuffer page = files.readFile(path, false, charset.empty() ? nullptr : charset.c_str());
  // An empty page is logged but not dropped: it still goes to parse as empty text, so the state
  // gets its begin call.
  if (page.empty()) logMessage(LOG_ERROR, "entry page %s is empty or unreadable (%s)", url.c_str(), path.c_str());
  parse(std::string(reinterpret_cast<const char*>(page.data()), page.size()), url);
}

void DomParser::parse(const std::string& html, const std::string& pageUrl) {
  if (!state_) {
    logMessage(LOG_ERROR, "document loader: page %s arrived after the loader was cleared",
               pageUrl.c_str());
    return;
  }
  ObjectRef<DomParser> keep(this);  // the page's scripts may drop other references
  state_->begin(pageUrl, html);
}

void DomParser::start() {
  if (!state_) return;
  ObjectRef<DomParser> keep(this);
  state_->start();
}

// The state goes first because it was built with the same raw delegate pointer, which has to stay
// valid while the state is torn down. delegate_ is null before the delete, so code reached from
// the delegate's destructor cannot pick it up here. A second call, such as the destructor's, finds
// both null and does nothing.
void DomParser::clear() {
  state_.reset();
  DomParserDelegate* delegate = std::exchange(delegate_, nullptr);
  delete delegate;
}

std::vector<Node*> DomParser::getElementsByTagName(std::string_view name) {
  return state_ ? state_->getElementsByTagName(name) : std::vector<Node*>();
}
std::vector<Node*> DomParser::getElementsByName(std::string_view value) {
  return state_ ? state_->getElementsByName(value) : std::vector<Node*>();
}
std::vector<Node*> DomParser::getElementsByClassName(std::string_view value) {
  return state_ ? state_->getElementsByClassName(value) : std::vector<Node*>();
}
std::vector<Node*> DomParser::querySelectorAll(std::string_view selector) {
  return state_ ? state_->querySelectorAll(selector) : std::vector<Node*>();
}
Node* DomParser::querySelector(std::string_view text) {
  return state_ ? state_->querySelector(text) : nullptr;
}
Node* DomParser::getElementById(std::string_view id) {
  return state_ ? state_->getElementById(id) : nullptr;
}
ObjectRef<Node> DomParser::createElement(std::string_view tagName) {
  return state_ ? state_->createElement(tagName) : ObjectRef<Node>();
}
void DomParser::write(std::string_view text) {
  if (state_) state_->write(text);
}

bool DomParser::started() const { return state_ && state_->ready(); }
bool DomParser::documentLoaded() const { return state_ && state_->finished(); }

}  // namespace vorel

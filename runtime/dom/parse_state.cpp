/*
 * Drives a parsed page as a resumable walk over the gumbo tree, with script execution interleaved.
 * begin() parses and starts pump(), which advances position_ node by node and hands scripts to
 * runScript(); an external fetch sets waiting_, which stops the loop until scriptArrived() or
 * start() resumes it. Each script body runs in a frame on frames_, so text it writes lands behind
 * it and is walked next. Script code can destroy the state, so the running methods copy alive_
 * first and touch no member once it reads null. Node objects, detached nodes and pinned nodes are
 * tracked together, because they decide when a subtree can be freed.
 */
#include "runtime/dom/parse_state.h"

#include <strings.h>

#include <cstring>

#include <utility>

#include "platform/foundation/log.h"
#include "runtime/dom/dom_node.h"
#include "runtime/dom/dom_parser.h"
#include "runtime/dom/html_nesting.h"
#include "runtime/dom/html_tree.h"
#include "runtime/dom/simple_selector.h"

namespace vorel {

namespace {

// Calls visit on every node of the subtree at root, in document order, until
// it answers true; answers whether one did. Never recurses.
template <class Visit>
bool anyInSubtree(GumboNode* root, Visit&& visit) {
  // Taken before the walk, so visit must not change the tree. A null stop means nothing follows
  // the subtree, and the loop then ends when n runs out.
  GumboNode* stop = html::nextAfterSubtree(root);
  for (GumboNode* n = root; n && n != stop; n = html::nextInDocumentOrder(n, true)) {
    if (visit(n)) return true;
  }
  return false;
}

}  // namespace

bool isJavaScriptType(const char* type) {
  // A missing type and one that is blank after trimming both count as JavaScript.
  if (!type) return true;
  std::string_view t(type);
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\n')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\n')) t.remove_suffix(1);
  if (t.empty()) return true;
  static const char* const kTypes[] = {
      "text/javascript",        "application/javascript", "application/x-javascript",
      "text/ecmascript",        "application/ecmascript", "text/x-javascript",
      "text/jscript",           "module",
  };
  for (const char* known : kTypes) {
    // The length is compared first because strncasecmp looks at just t.size() characters, and the
    // trimmed view has no terminator of its own. " Text/JavaScript " trims to 15 characters and
    // matches; "text/javascript;x" has 17 and does not.
    if (t.size() == std::strlen(known) && strncasecmp(t.data(), known, t.size()) == 0) return true;
  }
  return false;
}

// The callback of one external script's fetch. It reaches the state only
// while the state lives, and only for the fetch it was made for.
class ParseState::LoadCallback : public ScriptLoadCallback {
 public:
  LoadCallback(std::shared_ptr<ParseState*> state, uint64_t serial, std::string source)
      : state_(std::move(state)), serial_(serial), source_(std::move(source)) {}
  // An empty text names the script by the address it was fetched from.
  void onSuccess(const std::string& text) override { deliver(true, text.empty() ? source_ : text); }
  void onError(const std::string&) override { deliver(false, std::string()); }
  void onTimeout(const std::string&) override { deliver(false, std::string()); }

 private:
  void deliver(bool ok, const std::string& text) {
    // The first outcome wins: a timeout followed by a late success delivers just the timeout.
    if (delivered_) return;
    delivered_ = true;
    // The shared pointer outlives the state and is nulled by its destructor, so a fetch that ends
    // afterwards does nothing here.
    if (ParseState* state = *state_) state->scriptArrived(serial_, ok, text);
  }

  std::shared_ptr<ParseState*> state_;
  uint64_t serial_;
  std::string source_;
  bool delivered_ = false;
};

ParseState::ParseState(DomParserDelegate* delegate, NativeContext* context)
    : delegate_(delegate), nativeContext_(context), alive_(std::make_shared<ParseState*>(this)) {
  visible_.max_load_factor(1.0f);
  started_.max_load_factor(1.0f);
  scriptCreated_.max_load_factor(1.0f);
  created_.max_load_factor(1.0f);
  wrappers_.max_load_factor(1.0f);
}

ParseState::~ParseState() {
  *alive_ = nullptr;
  // The node objects lose their tree first; scripts that still hold one
  // get answers of a detached node from now on.
  std::unordered_map<GumboNode*, Wrapper> wrappers;
  // Swapped out so that an object destroyed by the release below finds no entry in wrappers_ and
  // cannot start freeing tree nodes halfway through the teardown.
  wrappers.swap(wrappers_);
  for (auto& entry : wrappers) entry.second.object->forgetParserNode();
  for (auto& entry : wrappers) {
    // Just the held entries carry a reference of the state; the others belong to whoever still
    // references them.
    if (entry.second.held) entry.second.object->release();
  }
  // Nodes out of the tree: free each detached subtree once.
  std::unordered_set<GumboNode*> tops;
  for (GumboNode* node : created_) {
    GumboNode* top = node;
    while (top->parent) top = top->parent;
    // Several nodes of created_ can share one top, and the set makes that a single free. A top
    // that is a document belongs to output_ and goes with it.
    if (top->type != GUMBO_NODE_DOCUMENT) tops.insert(top);
  }
  for (GumboNode* top : tops) html::freeNode(top);
  created_.clear();
  html::destroyOutput(output_);
  output_ = nullptr;
}

// ---- loading ------------------------------------------------------------------

void ParseState::begin(const std::string& url, std::string page) {
  if (output_) {
    logMessage(LOG_ERROR, "document loader: a second page (%s) is ignored", url.c_str());
    return;
  }
  url_ = url;
  // Done before parsing because it may rewrite the page, and the parsed tree points into the final
  // text.
  if (html::limitNesting(&page)) {
    logMessage(LOG_WARNING, "page %s nests elements deeper than %zu; deeper ones join the element at that depth",
               url.c_str(), html::kMaxNestingDepth);
  }
  // The text is stored first and parsed from where it is stored. A deque keeps its strings in
  // place when more are appended, so pointers into earlier texts stay valid.
  texts_.push_back(std::move(page));
  const std::string& text = texts_.back();
  output_ = html::parseDocument(text.data(), text.size());
  position_ = output_->document;
  prefetchScripts();
  markVisible(position_);
  pump(Mode::kContinue, nullptr);
}

void ParseState::prefetchScripts() {
  if (!delegate_) return;
  // The page as written: scripts that earlier scripts add or write are
  // fetched when the walk reaches them.
  for (GumboNode* node = output_->document; node;) {
    const bool script = html::isHtmlElement(node, GUMBO_TAG_SCRIPT);
    if (script && isJavaScriptType(html::attributeValue(node, "type"))) {
      const char* src = html::attributeValue(node, "src");
      if (src && *src) delegate_->prefetchScript(src);
    }
    // A template is a node type of its own in gumbo, so its content is passed over here, as it is
    // in pump().
    const bool descend = node->type == GUMBO_NODE_DOCUMENT || (node->type == GUMBO_NODE_ELEMENT && !script);
    node = html::nextInDocumentOrder(node, descend);
  }
}

void ParseState::start() {
  if (ready_) return;
  ready_ = true;
  // With no fetched script on hold there is nothing to resume: either the walk is not paused, or
  // the pending fetch will resume it through scriptArrived().
  if (!waiting_ || !arrived_) return;
  if (!runArrivedScript()) return;
  pump(Mode::kContinue, nullptr);
}

void ParseState::write(std::string_view text) {
  logMessage(LOG_INFO, "write:> (%s)", std::string(text).c_str());
  if (finished_) {
    logMessage(LOG_WARNING, "document.write after the page was loaded is ignored");
    return;
  }
  // Text written while no script runs stays here too. It goes in behind the next script that runs,
  // and finish() drops what is left.
  pending_.append(text.data(), text.size());
}

void ParseState::flush() {
  if (pending_.empty() || !output_ || finished_ || frames_.empty()) return;
  // The written text goes after what the running script wrote before; the
  // walk covers just the new nodes and then returns to the script.
  GumboNode* after = frames_.back().insertAfter;
  // Found before the insertion, so the new nodes lie between after and end. If the script was the
  // last node, end is null and the flush runs to the end of the tree; kFlush mode keeps that from
  // running deferred scripts or finishing the document.
  GumboNode* end = html::nextAfterSubtree(after);
  frames_.back().insertAfter = insertWritten(after);
  pump(Mode::kFlush, end);
}

// The loop rereads position_ on each pass, because a script run by visit() may flush, and that
// nested pump moves the position forward over the written nodes. The outer loop then goes on from
// there and does not visit them twice.
void ParseState::pump(Mode mode, GumboNode* end) {
  auto alive = alive_;
  while (output_ && !waiting_ && !finished_) {
    GumboNode* next = nullptr;
    if (fallback_ && html::documentOf(position_) != output_->document) {
      // The last node reached left the tree (a script moved or removed
      // it): go on where the walk would have gone before.
      next = html::documentOf(fallback_) == output_->document ? fallback_ : nullptr;
    } else {
      bool descend = position_->type == GUMBO_NODE_DOCUMENT ||
                     (position_->type == GUMBO_NODE_ELEMENT &&
                      !html::isHtmlElement(position_, GUMBO_TAG_SCRIPT));
      next = html::nextInDocumentOrder(position_, descend);
    }
    // Good for one step: from here position_ is again a node of the document, or the walk stops.
    fallback_ = nullptr;
    // Deferred scripts wait until no script is running, so a walk nested inside a frame leaves
    // them alone. onParseEnded is told once, and just when there is a deferred script to run.
    if (!next && mode == Mode::kContinue && frames_.empty() && !deferred_.empty()) {
      if (!parseEndedSaid_) {
        parseEndedSaid_ = true;
        if (delegate_) delegate_->onParseEnded();
        if (!*alive) return;
      }
      if (!runNextDeferred() || !*alive) return;
      // Back to the loop condition, since the deferred script may have set waiting_ and paused the
      // walk.
      continue;
    }
    // position_ stays on the last node walked, so the next flush or the resumed walk starts right
    // behind it.
    if (!next || next == end) {
      if (!next && mode == Mode::kContinue && frames_.empty()) finish();
      return;
    }
    // Set before the visit, because a script run there may flush, and the flush walks on from
    // position_.
    position_ = next;
    if (!visit(next) || !*alive) return;
  }
}

bool ParseState::visit(GumboNode* node) {
  markVisible(node);
  if (delegate_ && html::isHtmlElement(node, GUMBO_TAG_CANVAS)) delegate_->onCanvasReached();
  if (!html::isHtmlElement(node, GUMBO_TAG_SCRIPT)) return true;
  // The script's own text is part of the element.
  if (const GumboVector* children = html::childrenOf(node)) {
    for (unsigned i = 0; i < children->length; ++i) {
      // pump() does not descend into scripts, so their children would otherwise stay invisible.
      markVisible(static_cast<GumboNode*>(children->data[i]));
    }
  }
  if (!isRunnableScript(node)) return true;
  return runScript(node);
}

bool ParseState::isRunnableScript(GumboNode* node) const {
  // A script that is moved ahead of the walk after it ran is reached a second time; started_ keeps
  // it from running again.
  if (started_.count(node) || scriptCreated_.count(node)) return false;
  return isJavaScriptType(html::attributeValue(node, "type"));
}

bool ParseState::runScript(GumboNode* script) {
  started_.insert(script);
  if (!delegate_) return true;
  const char* src = html::attributeValue(script, "src");
  if (!src) return runInline(script);
  if (!*src) {
    // An empty address would name the page itself.
    delegate_->logError("a script element with an empty src in %s is skipped", url_.c_str());
    // Run in a frame although no script body exists, since a handler of the error event may call
    // document.write.
    return runInFrame(script, [&] { endScriptLoad(script, false); });
  }
  if (html::attributeValue(script, "defer")) {
    deferred_.push_back(script);
    return true;
  }
  return runExternal(script, src);  // copied: the attribute may change during the call
}

bool ParseState::runNextDeferred() {
  // The caller has checked that deferred_ is not empty; front() on an empty deque is undefined.
  GumboNode* script = deferred_.front();
  deferred_.pop_front();
  // Its address as it is now; a script that lost it runs nothing.
  const char* src = html::attributeValue(script, "src");
  if (!src || !*src) return true;
  return runExternal(script, src);
}

// All wait state is set before loadScript, because the callback may fire inside that call. In that
// case inLoadScript_ makes scriptArrived() just store the result, and the script is run here once
// the call returns, so no second pump starts underneath this one. When the fetch is still open,
// true is returned and waiting_ stops the caller's loop.
bool ParseState::runExternal(GumboNode* script, const std::string& source) {
  waiting_ = true;
  arrived_ = false;
  pendingScript_ = script;
  auto* callback = new LoadCallback(alive_, ++fetchSerial_, source);
  auto alive = alive_;
  inLoadScript_ = true;
  delegate_->loadScript(source, callback);
  if (!*alive) return false;
  inLoadScript_ = false;
  if (arrived_) return runArrivedScript();
  return true;
}

bool ParseState::runInline(GumboNode* script) {
  // Taken first: the script may change its own element.
  std::vector<std::pair<std::string, int32_t>> bodies;
  if (const GumboVector* children = html::childrenOf(script)) {
    for (unsigned i = 0; i < children->length; ++i) {
      auto* child = static_cast<const GumboNode*>(children->data[i]);
      if (child->type != GUMBO_NODE_TEXT) continue;  // whitespace-only text runs nothing
      // The text is copied along with the line it starts on in the page, which is passed on with
      // each body.
      bodies.emplace_back(html::textOf(child), static_cast<int32_t>(child->v.text.start_pos.line));
    }
  }
  for (const auto& body : bodies) {
    if (!runInFrame(script, [&] { delegate_->evaluateScript(body.first, url_, body.second); })) return false;
  }
  return true;
}

// Both insertAfter and resumeAt are recorded before the body runs, as a script that removes its
// own element no longer has a neighbour to ask for. Flushes during the body advance insertAfter,
// so the final insertion puts the remaining text behind what was already inserted. A false result
// means the state is gone and its frames with it.
template <class Body>
bool ParseState::runInFrame(GumboNode* script, Body&& body) {
  auto alive = alive_;
  // Kept in the frame so that the subtree it is in stays allocated while
  // the script runs.
  frames_.push_back({script, script, html::nextAfterSubtree(script)});
  body();
  if (!*alive) return false;
  Frame frame = frames_.back();
  frames_.pop_back();
  insertWritten(frame.insertAfter);
  // The last node reached may have been taken out by this script; the next step of pump() then
  // starts at the node that followed the script.
  if (output_ && html::documentOf(position_) != output_->document) fallback_ = frame.resumeAt;
  return true;
}

GumboNode* ParseState::insertWritten(GumboNode* after) {
  if (pending_.empty()) return after;
  std::string text;
  text.swap(pending_);
  GumboNode* parent = after ? after->parent : nullptr;
  // Without a parent inside the document there is no place to insert, so the text is dropped with
  // its size logged and the insertion point stays as it was.
  if (!parent || !output_ || html::documentOf(after) != output_->document) {
    logMessage(LOG_WARNING, "document.write: the writing script is no longer in the page; %zu bytes dropped",
               text.size());
    return after;
  }
  // Written text is parsed as content of the script's parent; text written
  // in the head is parsed as body content (the page's scripts and elements
  // alike).
  GumboTag context = GUMBO_TAG_BODY;
  // A script in a div gives the context div. A parent in the head, of unknown tag or outside the
  // HTML namespace, such as svg, gives body.
  if (parent->type == GUMBO_NODE_ELEMENT && parent->v.element.tag_namespace == GUMBO_NAMESPACE_HTML) {
    GumboTag tag = parent->v.element.tag;
    if (tag != GUMBO_TAG_HEAD && tag != GUMBO_TAG_HTML && tag != GUMBO_TAG_UNKNOWN) context = tag;
  }
  if (html::limitNesting(&text)) {
    logMessage(LOG_WARNING, "document.write: text nests elements deeper than %zu; deeper ones join the element at that depth",
               html::kMaxNestingDepth);
  }
  texts_.push_back(std::move(text));
  const std::string& kept = texts_.back();
  GumboOutput* fragment = html::parseFragment(kept.data(), kept.size(), context);
  GumboNode* last = after;
  // Nodes go in behind after one by one: with the script at index 2, two written nodes get 3 and
  // 4, and what stood at 3 moves to 5.
  size_t index = after->index_within_parent + 1;
  GumboVector* written = fragment->root ? html::childrenOf(fragment->root) : nullptr;
  while (written && written->length > 0) {
    // Index 0 each time, because detaching a node shifts the others down; the loop ends when the
    // list is empty.
    auto* node = static_cast<GumboNode*>(written->data[0]);
    html::detach(node);
    html::insertChild(parent, node, index++);
    last = node;
  }
  // The moved nodes are detached from the fragment by now, so this frees just what remains of it,
  // while their text stays in texts_.
  html::destroyOutput(fragment);
  return last;
}

void ParseState::scriptArrived(uint64_t serial, bool ok, const std::string& text) {
  // Drops results that nobody waits for: a callback with serial 1 is ignored once fetch 2 has
  // begun, and so is a second result for the same fetch.
  if (!waiting_ || arrived_ || serial != fetchSerial_) return;
  arrived_ = true;
  arrivedOk_ = ok;
  arrivedText_ = text;
  if (inLoadScript_) return;  // the walk takes it up when loadScript returns
  if (!runArrivedScript()) return;
  pump(Mode::kContinue, nullptr);
}

bool ParseState::runArrivedScript() {
  if (!arrived_) return true;
  // waiting_ and arrived_ stay set, which keeps pump() stopped and lets start() find the script. A
  // failed fetch is not held, as it has no code to run.
  if (arrivedOk_ && !ready_) return true;  // held until start()
  // The wait is cleared before the script runs, since the script may flush text containing another
  // external script, and runExternal() needs these fields for that one.
  waiting_ = false;
  arrived_ = false;
  GumboNode* script = std::exchange(pendingScript_, nullptr);
  // A failed fetch skips the script.
  if (!arrivedOk_) return runInFrame(script, [&] { endScriptLoad(script, false); });
  // Moved to a local for the same reason: a nested fetch would overwrite arrivedText_ while this
  // text is in use.
  std::string text = std::move(arrivedText_);
  arrivedText_.clear();
  auto alive = alive_;
  return runInFrame(script, [&] {
    delegate_->runScriptFile(text);
    if (*alive) endScriptLoad(script, true);
  });
}

bool ParseState::endScriptLoad(GumboNode* script, bool loaded) {
  // This reference keeps the element's object alive while its handlers run, even if they remove
  // the element from the page.
  ObjectRef<Node> element = wrapNode(script);
  if (!element || !delegate_) return true;
  auto alive = alive_;
  delegate_->onScriptLoadEnd(element.get(), loaded);
  return *alive != nullptr;
}

void ParseState::finish() {
  if (finished_) return;
  // Set before the delegate is told, so its handlers see the whole tree as visible and their
  // document.write calls are refused.
  finished_ = true;
  visible_.clear();
  if (!pending_.empty()) {
    logMessage(LOG_WARNING, "document.write: %zu bytes written outside a script were not parsed",
               pending_.size());
    pending_.clear();
  }
  if (delegate_) delegate_->onDocumentLoaded();
}

void ParseState::markVisible(GumboNode* node) {
  if (!finished_ && node) visible_.insert(node);
}

// ---- the document -------------------------------------------------------------

GumboNode* ParseState::rootElement() const { return output_ ? output_->root : nullptr; }

bool ParseState::isVisible(const GumboNode* node) const {
  return node && (finished_ || visible_.count(node) > 0);
}

bool ParseState::isInDocument(const GumboNode* node) const {
  GumboNode* root = rootElement();
  // Narrower than inDocumentTree(): a node beside the root element, such as a top-level comment,
  // has the same document but is not below the root.
  return root && node && html::isAncestorOrSelf(root, node);
}

ObjectRef<Node> ParseState::wrapNode(GumboNode* node) {
  if (!node) return {};
  auto it = wrappers_.find(node);
  if (it != wrappers_.end()) return ObjectRef<Node>(it->second.object);
  auto object = ObjectRef<Node>::adopt(makeNodeObject(this, node));
  if (!object) return {};
  const bool held = inDocumentTree(node);
  if (held) object->retain();
  // The map stores a plain pointer. An entry that is not held keeps nothing alive, and
  // forgetNodeObject() removes it when the object goes.
  wrappers_.emplace(node, Wrapper{object.get(), held});
  return object;
}

bool ParseState::inDocumentTree(GumboNode* node) const {
  return output_ && node && html::documentOf(node) == output_->document;
}

void ParseState::nodeDetached(GumboNode* node) {
  if (!node) return;
  // Recorded before the holds change: letting go may destroy the last object and free the subtree,
  // and that step must find the node in created_ to erase it.
  created_.insert(node);
  updateHolds(node);
}

void ParseState::nodeInserted(GumboNode* node) {
  if (!node) return;
  created_.erase(node);
  updateHolds(node);
}

void ParseState::updateHolds(GumboNode* root) {
  const bool inTree = inDocumentTree(root);
  std::vector<Node*> letGo;
  anyInSubtree(root, [&](GumboNode* n) {
    auto it = wrappers_.find(n);
    // Entries already in the right state are skipped, so the state has at most one reference on
    // each object however often a node moves.
    if (it == wrappers_.end() || it->second.held == inTree) return false;
    it->second.held = inTree;
    if (inTree) {
      it->second.object->retain();
    } else {
      letGo.push_back(it->second.object);
    }
    return false;
  });
  // Released after the walk: an object that goes forgets itself here.
  for (Node* object : letGo) object->release();
}

void ParseState::forgetNodeObject(GumboNode* node, Node* object) {
  auto it = wrappers_.find(node);
  // The object is compared as well, so that an entry now belonging to another object for the same
  // node is left alone.
  if (it == wrappers_.end() || it->second.object != object) return;
  wrappers_.erase(it);
  GumboNode* top = node;
  while (top->parent) top = top->parent;
  if (top->type != GUMBO_NODE_DOCUMENT) freeIfUnreferenced(top);
}

bool ParseState::isPinned(const GumboNode* node) const {
  // The walk's place matters only until the page is loaded.
  if (!finished_ && (node == position_ || node == fallback_)) return true;
  if (node == pendingScript_) return true;
  for (const GumboNode* script : deferred_) {
    if (node == script) return true;
  }
  // rootElement() hands out output_->root without looking at where it is, so it has to stay
  // allocated even after a script removes it.
  if (output_ && node == output_->root) return true;
  for (const Frame& frame : frames_) {
    if (node == frame.script || node == frame.insertAfter || node == frame.resumeAt) return true;
  }
  return false;
}

void ParseState::freeIfUnreferenced(GumboNode* top) {
  // One wrapped or pinned node anywhere below top keeps the whole subtree, since nodes link to
  // their parents and siblings.
  if (anyInSubtree(top, [&](GumboNode* n) { return wrappers_.count(n) > 0 || isPinned(n); })) return;
  // Forgotten first: a later node may be allocated where one of these was.
  anyInSubtree(top, [&](GumboNode* n) {
    created_.erase(n);
    visible_.erase(n);
    started_.erase(n);
    scriptCreated_.erase(n);
    return false;
  });
  html::freeNode(top);
}

ObjectRef<Node> ParseState::createElement(std::string_view tagName) {
  flush();
  GumboNode* node = html::createElement(html::tagFromName(tagName));
  // Registered in created_ so that the destructor can free it if it is not inserted. It is visible
  // at once, as the walk has not reached it, and scriptCreated_ keeps the walk from running it as
  // a script if it is inserted further ahead.
  created_.insert(node);
  scriptCreated_.insert(node);
  visible_.insert(node);
  return wrapNode(node);
}

// The test is called on element nodes alone, so it may read v.element without checking the type. A
// node the walk has not reached is skipped with its whole subtree.
std::vector<Node*> ParseState::search(const std::function<bool(const GumboNode*)>& accepts, bool firstOnly) {
  std::vector<Node*> found;
  flush();
  GumboNode* root = rootElement();
  if (!root) return found;
  // Computed after the flush, which may have added nodes to the tree.
  GumboNode* stop = html::nextAfterSubtree(root);
  GumboNode* node = html::nextInDocumentOrder(root, true);
  while (node && node != stop) {
    if (node->type != GUMBO_NODE_ELEMENT || !isVisible(node)) {
      node = html::nextAfterSubtree(node);
      continue;
    }
    if (accepts(node)) {
      // In the document: the state holds the object past this reference.
      if (Node* object = wrapNode(node).get()) {
        found.push_back(object);
        if (firstOnly) break;
      }
    }
    node = html::nextInDocumentOrder(node, true);
  }
  return found;
}

namespace {
// Elements whose attribute equals the value.
std::function<bool(const GumboNode*)> attributeIs(const char* attribute, std::string_view value) {
  // The lambda keeps a view, not a copy, so the value must outlive the search; the callers here
  // use it up within their own call. The comparison is exact and case-sensitive, and an element
  // without the attribute does not match, even for an empty value.
  return [attribute, value](const GumboNode* node) {
    const char* actual = html::attributeValue(node, attribute);
    return actual && value == actual;
  };
}
}  // namespace

std::vector<Node*> ParseState::getElementsByTagName(std::string_view name) {
  const GumboTag tag = html::tagFromName(name);
  return search([tag](const GumboNode* node) { return node->v.element.tag == tag; }, false);
}

std::vector<Node*> ParseState::getElementsByName(std::string_view value) {
  return search(attributeIs("name", value), false);
}

std::vector<Node*> ParseState::getElementsByClassName(std::string_view value) {
  std::optional<SimpleSelector> selector = SimpleSelector::ofClasses(value);
  if (!selector) return {};
  return search([&selector](const GumboNode* node) { return selector->matches(node); }, false);
}

std::vector<Node*> ParseState::querySelectorAll(std::string_view text) {
  std::optional<SimpleSelector> selector = SimpleSelector::parse(text);
  if (!selector) {
    logMessage(LOG_ERROR, "DomParser::querySelectorAll: selectors [%s] not support", std::string(text).c_str());
    return {};
  }
  return search([&selector](const GumboNode* node) { return selector->matches(node); }, false);
}

Node* ParseState::querySelector(std::string_view text) {
  std::optional<SimpleSelector> selector = SimpleSelector::parse(text);
  if (!selector) {
    logMessage(LOG_ERROR, "DomParser::querySelector: selectors [%s] not support", std::string(text).c_str());
    return nullptr;
  }
  // The selector is captured by reference, which holds because search() finishes before this
  // method returns.
  std::vector<Node*> found = search([&selector](const GumboNode* node) { return selector->matches(node); }, true);
  return found.empty() ? nullptr : found.front();
}

Node* ParseState::getElementById(std::string_view id) {
  // With duplicate ids the first visible element in document order wins, because the search stops
  // there.
  std::vector<Node*> found = search(attributeIs("id", id), true);
  return found.empty() ? nullptr : found.front();
}

}  // namespace vorel

#pragma once
// The page loader's state and the document tree it builds.
//
// The page is parsed whole by gumbo, then walked in document order. The
// walk is the parse as scripts see it: a node is part of the document from
// the moment the walk reaches it, so a script finds the elements before
// it, never the ones after it. Each script element the walk reaches runs
// before the walk goes on:
//   - an inline script is evaluated at once;
//   - an external one (with src) is fetched through the delegate and the
//     walk pauses until the fetch ends; it runs only once the runtime has
//     declared the document ready (start), a fetch that ends earlier is
//     held until then; a failed fetch skips the script; the element then
//     hears its load event (it ran, also when it threw) or its error
//     event (not fetched, or no address), as a loader waits for either;
//   - an external one marked defer waits for the end of the walk: the
//     deferred scripts then run in document order, each as above, and the
//     document is loaded after the last (so before DOMContentLoaded).
// Text that a script passes to document.write is kept and, when the script
// returns, parsed as a fragment and inserted right after the script (after
// what it wrote before), so the walk reaches it - and the scripts in it -
// before the rest of the page. A DOM query or change made by the writing
// script parses its written text first (a flush), walking only the new
// nodes, so the script sees what it wrote.
//
// Node objects (the Node family that scripts see) are made on demand, one
// per tree node. The state holds a reference on the object of every node
// in the document, so a script finds the same object (and its canvas
// pixels) each time it looks the node up. An object whose node is out of
// the document (made by createElement, or removed) is held only by whoever
// references it - its script object, mostly - so a page that makes and
// drops canvases does not pile them up until it ends. A subtree out of the
// document is freed once no node object of it is left, unless the walk or
// a running script still points into it; the rest go with the state.
//
// Main thread only.

#include <gumbo.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/core/core_object.h"

namespace vorel {

class DomParserDelegate;
class NativeContext;
class Node;

// Whether a script element's type attribute (null when it has none) names
// JavaScript. Other types (shader sources, templates, JSON data) are data
// for the page's scripts: never run.
bool isJavaScriptType(const char* type);

class ParseState {
 public:
  // The delegate is not owned; `context` is the run the document belongs to
  // (its canvases draw for it; null in tests without one).
  explicit ParseState(DomParserDelegate* delegate, NativeContext* context = nullptr);
  // Unlinks and releases every node object, frees the tree, the nodes that
  // scripts created or removed, and forgets fetches still under way.
  ~ParseState();
  ParseState(const ParseState&) = delete;
  ParseState& operator=(const ParseState&) = delete;

  // ---- loading --------------------------------------------------------
  // Parses the page (UTF-8) and walks it up to the first external script
  // or to the end. A second page is refused with a log line.
  void begin(const std::string& url, std::string page);
  // The runtime is ready for external scripts: one that already arrived
  // runs now and the walk goes on.
  void start();
  // document.write: the text waits for the end of the writing script or
  // for the next flush. Ignored (logged) once the document is loaded.
  void write(std::string_view text);
  // Parses and walks text written by the running script, if any.
  void flush();

  bool begun() const { return output_ != nullptr; }
  bool ready() const { return ready_; }
  bool finished() const { return finished_; }
  // Waiting for an external script's fetch (or, fetched, for start()).
  bool waitingForScript() const { return waiting_; }
  const std::string& documentUrl() const { return url_; }
  size_t pendingWriteSize() const { return pending_.size(); }

  // ---- the document -----------------------------------------------------
  // The html element, null before a page was parsed.
  GumboNode* rootElement() const;
  // The node object of a tree node, with a reference for the caller: made
  // on first request; null for a null node and for nodes that get none
  // (document, comments, whitespace-only text, CDATA, templates). While the
  // node is in the document the state holds the object too.
  ObjectRef<Node> wrapNode(GumboNode* node);
  // The root element or one of its descendants.
  bool isInDocument(const GumboNode* node) const;
  // Reached by the walk (or made by a script), so scripts may see it.
  bool isVisible(const GumboNode* node) const;
  // A script element of the page that the walk ran or began to fetch.
  bool scriptStarted(const GumboNode* node) const { return started_.count(node) > 0; }

  // Queries over the descendants of the root element in document order
  // (the root itself is never examined). Each flushes written text first.
  // The nodes found are in the document, so the state keeps their objects.
  std::vector<Node*> getElementsByTagName(std::string_view name);
  std::vector<Node*> getElementsByName(std::string_view value);
  // Elements with every class of the space-separated list.
  std::vector<Node*> getElementsByClassName(std::string_view value);
  // Simple selectors only (simple_selector.h); anything else is logged
  // and finds nothing.
  std::vector<Node*> querySelectorAll(std::string_view selector);
  // The first element the selector matches, or null.
  Node* querySelector(std::string_view selector);
  Node* getElementById(std::string_view id);
  // A new detached element of the tag (case-insensitive; names outside the
  // HTML tag set give an element of an unknown tag), with its node object,
  // which lives as long as the caller's reference and those it hands on.
  ObjectRef<Node> createElement(std::string_view tagName);

  // ---- what node objects tell the state ---------------------------------
  // The node left its parent (removeChild, or a failed insertion): the
  // objects of its subtree are no longer held by the state.
  void nodeDetached(GumboNode* node);
  // The node was inserted into a tree by a script: the objects of its
  // subtree are held when that tree is the document, let go otherwise.
  // Callers keep a reference on the node's own object across the call, as
  // letting go may destroy objects.
  void nodeInserted(GumboNode* node);
  // A node object is being destroyed: its link goes, and the subtree out of
  // the document that it was the last object of is freed.
  void forgetNodeObject(GumboNode* node, Node* object);

  size_t wrappedNodeCount() const { return wrappers_.size(); }
  // Tree nodes that scripts made or took out of the document, not inserted
  // since and still allocated.
  size_t createdNodeCount() const { return created_.size(); }

  NativeContext* nativeContext() const { return nativeContext_; }

  // Counts an insertion refused for nesting too deep; true when this one
  // is to be logged (the first, then one in ten thousand: a page that
  // builds in a loop is told once in a while, not each time).
  bool countRefusedNesting() { return refusedNestings_++ % 10000 == 0; }
  uint64_t refusedNestings() const { return refusedNestings_; }

 private:
  class LoadCallback;
  struct Frame {
    GumboNode* script;       // the running script element
    GumboNode* insertAfter;  // where its next written text goes
    GumboNode* resumeAt;     // where the walk goes on if the script leaves the tree
  };
  struct Wrapper {
    Node* object;
    bool held;  // the state holds a reference (the node is in the document)
  };
  enum class Mode { kContinue, kFlush };

  // Walks from the current position until `end` (null: the end of the
  // document), a pause for an external script, or, in continue mode
  // outside any script, the end of the document (which finishes it).
  void pump(Mode mode, GumboNode* end);
  // Each of these answers false when the state was destroyed meanwhile (by
  // what a script did); the caller then returns at once.
  bool visit(GumboNode* node);
  bool runScript(GumboNode* script);
  // Fetches the external script and runs it, or pauses the walk for it.
  bool runExternal(GumboNode* script, const std::string& source);
  // At the end of the walk: runs the next deferred script; false when
  // none is left.
  bool runNextDeferred();
  // Starts the fetches of the page's external scripts (the delegate's
  // prefetchScript), so they arrive side by side rather than one by one.
  void prefetchScripts();
  bool runInline(GumboNode* script);
  // Runs one script body with a frame for its written text, then inserts
  // what it wrote.
  template <class Body>
  bool runInFrame(GumboNode* script, Body&& body);
  // Tells the script element that it ran (loaded) or could not be
  // fetched: its load or error event. False when the state is gone.
  bool endScriptLoad(GumboNode* script, bool loaded);
  // Runs the fetched pending script when the fetch succeeded and the
  // runtime is ready; ends the wait unless the script is held.
  bool runArrivedScript();
  // Parses the written text and inserts its nodes after `after`; returns
  // the last inserted top-level node (or `after` when nothing was inserted).
  GumboNode* insertWritten(GumboNode* after);
  // A fetch ended (possibly inside loadScript itself).
  void scriptArrived(uint64_t serial, bool ok, const std::string& text);
  void finish();
  bool isRunnableScript(GumboNode* node) const;
  void markVisible(GumboNode* node);
  bool inDocumentTree(GumboNode* node) const;
  // Holds or lets go of the objects of the subtree by where it is now.
  void updateHolds(GumboNode* root);
  // A tree node the walk, a running script or the parse output points to.
  bool isPinned(const GumboNode* node) const;
  // Frees the detached subtree at top unless a node object or a pinned
  // node is in it.
  void freeIfUnreferenced(GumboNode* top);

  // Elements in document order that the test accepts; stops at the first
  // when firstOnly.
  std::vector<Node*> search(const std::function<bool(const GumboNode*)>& accepts, bool firstOnly);

  DomParserDelegate* delegate_;
  NativeContext* nativeContext_;
  GumboOutput* output_ = nullptr;
  std::string url_;
  bool ready_ = false;
  bool finished_ = false;
  bool parseEndedSaid_ = false;
  // Kept for the life of the tree: gumbo points into the parsed texts.
  std::deque<std::string> texts_;
  std::string pending_;  // written, not yet parsed

  // The walk.
  GumboNode* position_ = nullptr;  // the last node reached
  GumboNode* fallback_ = nullptr;  // where to go on when position_ left the tree
  std::vector<Frame> frames_;        // scripts running, innermost last
  bool waiting_ = false;             // an external script is pending
  bool inLoadScript_ = false;
  bool arrivedInCall_ = false;  // the fetch ended inside loadScript
  bool arrived_ = false;        // the pending script's fetch has ended
  bool arrivedOk_ = false;
  std::string arrivedText_;     // what runScriptFile is given
  GumboNode* pendingScript_ = nullptr;
  std::deque<GumboNode*> deferred_;  // defer scripts reached by the walk, not run yet
  uint64_t fetchSerial_ = 0;
  uint64_t refusedNestings_ = 0;  // insertions refused for nesting too deep
  std::shared_ptr<ParseState*> alive_;  // cleared on destruction; held by callbacks

  std::unordered_set<const GumboNode*> visible_;
  std::unordered_set<const GumboNode*> started_;         // scripts already run or fetched
  std::unordered_set<const GumboNode*> scriptCreated_;  // never run by the walk
  std::unordered_set<GumboNode*> created_;              // out of the tree, freed with the state
  std::unordered_map<GumboNode*, Wrapper> wrappers_;   // every live node object
};

}  // namespace vorel

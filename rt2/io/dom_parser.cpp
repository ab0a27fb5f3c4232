/*
 * Runs the scripts of one HTML page in document order, one at a time, leaving fetching and
 * execution to the delegate. parse() turns the page into a list of script items and start() opens
 * the gate; they may come in either order, and the second one sets the scripts going. resume() is
 * the single loop that moves next_ along the list: an inline script is evaluated on the spot,
 * while an external one parks the loop until fetchFinished() records the result and enters
 * resume() again. clear() ends the work by dropping the delegate and raising the generation.
 */
#include "rt2/io/dom_parser.h"

#include <gumbo.h>
#include <strings.h>

#include <utility>

#include "rt2/core/log.h"

namespace vorel {

// The callback of one fetch. It keeps the loader alive and knows which
// parse it belongs to, so a fetch that ends after clear() does nothing.
class DomParser::FetchCallback : public ScriptLoadCallback {
 public:
  FetchCallback(DomParser* parser, uint64_t generation, std::string url)
      : parser_(parser), generation_(generation), url_(std::move(url)) {}
  void onSuccess(const std::string& text) override {
    // The reported text names the file to run; when it is empty, the URL that was requested stands
    // in for it.
    parser_->fetchFinished(generation_, true, text.empty() ? url_ : text);
  }
  void onError(const std::string&) override { parser_->fetchFinished(generation_, false, url_); }
  void onTimeout(const std::string&) override {
    parser_->fetchFinished(generation_, false, url_);
  }

 private:
  ObjectRef<DomParser> parser_;
  uint64_t generation_;
  std::string url_;
};

DomParser::DomParser(DomParserDelegate* delegate) : delegate_(delegate) {}

DomParser::~DomParser() { clear(); }

namespace {

// A missing or empty type counts as JavaScript. Otherwise the whole value must equal a listed one,
// ignoring case: "Text/JavaScript" passes, "text/javascript; charset=utf-8" does not.
bool isScriptType(const char* type) {
  if (!type || !*type) return true;
  static const char* const kTypes[] = {"text/javascript", "application/javascript",
                                       "application/x-javascript", "text/ecmascript",
                                       "module"};
  for (const char* t : kTypes) {
    if (strcasecmp(type, t) == 0) return true;
  }
  return false;
}

}  // namespace

std::vector<DomParser::ScriptItem> DomParser::collectScripts(const std::string& html) {
  std::vector<ScriptItem> items;
  GumboOutput* output =
      gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  if (!output) return items;
  // Depth-first in document order, without recursion: a page of deeply
  // nested elements must not exhaust the stack.
  std::vector<const GumboNode*> stack{output->root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    // Must come before el is read: v is a union, and only these two node kinds store a
    // GumboElement in it.
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    const GumboElement& el = node->v.element;
    if (el.tag == GUMBO_TAG_SCRIPT) {
      const GumboAttribute* type = gumbo_get_attribute(&el.attributes, "type");
      if (!isScriptType(type ? type->value : nullptr)) continue;
      ScriptItem item;
      item.line = static_cast<int32_t>(el.start_pos.line);
      // A src attribute wins over inline text, even when its value is empty; resume() logs and
      // skips that case.
      if (const GumboAttribute* src = gumbo_get_attribute(&el.attributes, "src")) {
        item.external = true;
        item.src = src->value;
      } else {
        for (unsigned i = 0; i < el.children.length; ++i) {
          auto* child = static_cast<const GumboNode*>(el.children.data[i]);
          if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_CDATA ||
              child->type == GUMBO_NODE_WHITESPACE) {
            // The first piece of text moves the line from the tag to where the script text itself
            // begins; later pieces are only appended.
            if (item.text.empty()) item.line = static_cast<int32_t>(child->v.text.start_pos.line);
            item.text += child->v.text.text;
          }
        }
      }
      items.push_back(std::move(item));
      continue;
    }
    // Pushed last to first, because the stack pops the newest entry. Children A, B, C go in as C,
    // B, A, so A and all its descendants are visited before B.
    for (unsigned i = el.children.length; i > 0; --i) {
      stack.push_back(static_cast<const GumboNode*>(el.children.data[i - 1]));
    }
  }
  // The items hold their own copies of every string, so nothing in them points into the tree freed
  // here.
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return items;
}

void DomParser::start() {
  if (started_) return;
  started_ = true;
  resume();
}

void DomParser::parse(const std::string& html, const std::string& pageUrl) {
  if (!delegate_) {
    logMessage(LOG_ERROR, "document loader: no script runner; the scripts of %s do not run",
               pageUrl.c_str());
    return;
  }
  if (parsed_) {
    logMessage(LOG_ERROR, "document loader: a second page (%s) is ignored", pageUrl.c_str());
    return;
  }
  parsed_ = true;
  pageUrl_ = pageUrl;
  items_ = collectScripts(html);
  logMessage(LOG_DEBUG, "document loader: %zu scripts in %s", items_.size(), pageUrl.c_str());
  resume();
}

void DomParser::fetchFinished(uint64_t generation, bool ok, const std::string& url) {
  // Drops an answer that belongs to a parse ended by clear(), or that comes while no fetch is
  // awaited.
  if (generation != generation_ || !delegate_ || !waitingForFetch_) return;
  waitingForFetch_ = false;
  fetchArrived_ = true;
  fetchOk_ = ok;
  fetchedUrl_ = url;
  resume();
}

void DomParser::resume() {
  // A fetch answered at once calls back from inside loadScript; the loop
  // below picks that up, so a nested resume has nothing to do.
  if (resuming_) return;
  resuming_ = true;
  retain();  // a script may drop the last other reference
  while (delegate_ && started_ && parsed_ && !waitingForFetch_) {
    // Moving past the external script happens here and not in fetchFinished(), so an answer from
    // inside loadScript and a later one take the same path. A failed fetch also advances next_,
    // and the page goes on without that script.
    if (fetchArrived_) {
      fetchArrived_ = false;
      ++next_;
      if (fetchOk_) delegate_->runScriptFile(fetchedUrl_);
      continue;
    }
    if (next_ >= items_.size()) {
      if (!documentLoaded_) {
        documentLoaded_ = true;
        delegate_->onDocumentLoaded();
      }
      break;
    }
    const ScriptItem& item = items_[next_];
    if (item.external) {
      if (item.src.empty()) {
        delegate_->logError("document loader: script element with an empty src in %s",
                            pageUrl_.c_str());
        ++next_;
        continue;
      }
      // Set before the call: fetchFinished() ignores answers while this is false, so an immediate
      // one would be lost and the loop would wait forever.
      waitingForFetch_ = true;
      std::string src = item.src;
      delegate_->loadScript(src, new FetchCallback(this, generation_, src));
    } else {
      // Copied because the script may lead to clear(), which empties items_ and leaves item
      // dangling while the text is still in use.
      std::string text = item.text;
      int32_t line = item.line;
      ++next_;
      delegate_->evaluateScript(text, pageUrl_, line);
    }
  }
  resuming_ = false;
  // Has to be the last step, since it may destroy this object.
  release();
}

void DomParser::clear() {
  ++generation_;
  items_.clear();
  next_ = 0;
  waitingForFetch_ = false;
  fetchArrived_ = false;
  // The member is null before the delete, so a call back into the loader from the delegate's
  // destructor finds no delegate, and a running resume() loop stops at its next check. A second
  // clear() deletes null, which does nothing.
  DomParserDelegate* delegate = std::exchange(delegate_, nullptr);
  delete delegate;
}

}  // namespace vorel

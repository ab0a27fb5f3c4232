#pragma once
// A web page inside a screen, as a model: what to load (with extra request
// headers), which navigations it lets through, its back history and the
// named script message handlers that are a page's only way to talk to the
// application.
//
// Every navigation, the first load and each link a page follows, passes
// decide(): only http(s) (and about:blank) and the schemes in
// allowedAppSchemes pass, anything else is refused with a log line; then
// the owner's policy hook may refuse it too (it may open the address
// elsewhere instead). An application scheme never loads in the page: it is
// there for the hook to act on.
//
// With a driver attached (a real web engine) loads go to the engine, which
// calls decide() for each navigation and didCommit() when a page starts to
// show. Without one (headless) a load that passes is committed at once, so
// history and policies behave the same. Main thread only.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ui_node.h"

namespace vorel {

using UiHeaders = std::vector<std::pair<std::string, std::string>>;

// What a web engine does for the model.
class UiWebViewDriver {
 public:
  virtual ~UiWebViewDriver() = default;
  virtual void load(const std::string& url, const UiHeaders& headers) = 0;
  virtual void goBack() = 0;
  virtual void evaluateScript(const std::string& script) = 0;
  // The model learnt of a script message handler after the engine was set up.
  virtual void addScriptMessageHandler(const std::string& name) = 0;
};

class UiWebView : public UiNode {
 public:
  enum class Policy { Allow, Cancel };
  explicit UiWebView(std::string name = {}) : UiNode(UiKind::WebView, std::move(name)) {}

  // Schemes besides http and https that may load (lower case, no colon).
  std::set<std::string> allowedAppSchemes;
  // Called for every navigation that passed the scheme rule.
  std::function<Policy(const std::string& url)> decidePolicy;
  std::function<void(UiWebView&)> onStartLoad;
  std::function<void(UiWebView&)> onFinishLoad;
  std::function<void(UiWebView&, const std::string& error)> onFailLoad;

  // Starts a load; false when it was refused.
  bool load(const std::string& url, UiHeaders headers = {});
  const std::string& requestedUrl() const { return requestedUrl_; }
  const UiHeaders& requestedHeaders() const { return requestedHeaders_; }
  // The page shown now, and what back returns to.
  const std::string& currentUrl() const { return currentUrl_; }
  const std::vector<std::string>& backList() const { return backList_; }
  bool canGoBack() const { return !backList_.empty(); }
  // A load started and has not finished or failed yet.
  bool loading() const { return loading_; }
  // False when there is no history to go back in.
  bool goBack();
  void evaluateScript(const std::string& script);
  // Also what a headless test calls to act as a page that follows a link.
  Policy decide(const std::string& url);

  // name -> what the page posted (its message body as JSON text).
  void addScriptMessageHandler(const std::string& name, std::function<void(const std::string& body)> handler);
  const std::map<std::string, std::function<void(const std::string&)>>& scriptMessageHandlers() const {
    return handlers_;
  }
  // The engine (or a test) delivers a page's message; false when no handler
  // has that name.
  bool receiveScriptMessage(const std::string& name, const std::string& body);

  // Reports of the engine.
  void didCommit(const std::string& url);
  void didFinish();
  void didFail(const std::string& error);

  // An engine takes over: it loads what the model shows (or was asked to
  // load) at once. Null detaches it.
  void setDriver(UiWebViewDriver* driver);
  UiWebViewDriver* driver() const { return driver_; }
  // Scripts evaluated while headless, in order.
  const std::vector<std::string>& evaluatedScripts() const { return scripts_; }

 private:
  UiWebViewDriver* driver_ = nullptr;
  std::string requestedUrl_;
  UiHeaders requestedHeaders_;
  std::string currentUrl_;
  std::vector<std::string> backList_;
  std::map<std::string, std::function<void(const std::string&)>> handlers_;
  std::vector<std::string> scripts_;
  bool goingBack_ = false;
  bool loading_ = false;
};

// The scheme of a URL, lower case ("" when it has none).
std::string urlScheme(const std::string& url);

}  // namespace vorel

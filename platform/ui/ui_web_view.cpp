/*
 * Keeps a web page's address, back history and script handlers, with or without an engine. A load
 * passes decide() first, then goes to the driver, whose reports come back through didCommit,
 * didFinish and didFail; without a driver, load() makes the first two reports itself, so the hooks
 * run before it returns.
 */
#include "platform/ui/ui_web_view.h"

#include <cctype>

#include "platform/foundation/log.h"

namespace vorel {

std::string urlScheme(const std::string& url) {
  size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
    scheme += static_cast<char>(std::tolower(c));
  }
  return scheme;
}

UiWebView::Policy UiWebView::decide(const std::string& url) {
  std::string scheme = urlScheme(url);
  // Only the exact address about:blank passes here; the scheme "about" alone does not.
  bool web = scheme == "http" || scheme == "https" || url == "about:blank";
  bool known = web || (!scheme.empty() && allowedAppSchemes.count(scheme) > 0);
  if (!known) {
    logMessage(LOG_WARNING, "web view %s: refused to load %s (scheme \"%s\" is not allowed)", name.c_str(),
               url.c_str(), scheme.c_str());
    return Policy::Cancel;
  }
  if (decidePolicy && decidePolicy(url) == Policy::Cancel) return Policy::Cancel;
  // An application scheme is for the hook to act on; a page never shows it.
  if (!web) return Policy::Cancel;
  return Policy::Allow;
}

bool UiWebView::load(const std::string& url, UiHeaders headers) {
  if (decide(url) == Policy::Cancel) return false;
  requestedUrl_ = url;
  requestedHeaders_ = std::move(headers);
  loading_ = true;
  if (driver_) {
    driver_->load(requestedUrl_, requestedHeaders_);
  } else {
    didCommit(url);
    didFinish();
  }
  return true;
}

void UiWebView::setDriver(UiWebViewDriver* driver) {
  driver_ = driver;
  // The page on show wins over the one first asked for. Its commit repeats currentUrl_, so
  // didCommit adds no step to the history.
  const std::string& url = currentUrl_.empty() ? requestedUrl_ : currentUrl_;
  if (!driver_ || url.empty()) return;
  loading_ = true;
  driver_->load(url, requestedHeaders_);
}

bool UiWebView::goBack() {
  if (backList_.empty()) return false;
  // With pages A, B and C visited, the list is A, B; going back makes B current and leaves A.
  currentUrl_ = backList_.back();
  backList_.pop_back();
  if (driver_) {
    // The engine commits the page it went back to; that commit is no new
    // step in the history.
    goingBack_ = true;
    driver_->goBack();
  }
  return true;
}

void UiWebView::evaluateScript(const std::string& script) {
  if (driver_) driver_->evaluateScript(script);
  else scripts_.push_back(script);
}

void UiWebView::addScriptMessageHandler(const std::string& handlerName,
                                        std::function<void(const std::string&)> handler) {
  // Replacing a handler only swaps the function; the driver hears of each new name once.
  bool added = handlers_.count(handlerName) == 0;
  handlers_[handlerName] = std::move(handler);
  if (added && driver_) driver_->addScriptMessageHandler(handlerName);
}

bool UiWebView::receiveScriptMessage(const std::string& handlerName, const std::string& body) {
  auto it = handlers_.find(handlerName);
  if (it == handlers_.end() || !it->second) {
    logMessage(LOG_WARNING, "web view %s: no handler \"%s\" for a page's message", name.c_str(),
               handlerName.c_str());
    return false;
  }
  auto handler = it->second;  // it may remove itself
  handler(body);
  return true;
}

void UiWebView::didCommit(const std::string& url) {
  if (goingBack_) {
    // The engine's commit of the page back went to.
    goingBack_ = false;
    currentUrl_ = url;
  } else {
    // Committing the same address again, as a reload does, adds no step, and neither does the
    // first page.
    if (!currentUrl_.empty() && currentUrl_ != url) backList_.push_back(currentUrl_);
    currentUrl_ = url;
  }
  if (onStartLoad) onStartLoad(*this);
}

void UiWebView::didFinish() {
  // A step back that ended without a commit must not leave the flag set, or the next new page
  // would be taken for it and miss its place in the history.
  goingBack_ = false;
  loading_ = false;
  if (onFinishLoad) onFinishLoad(*this);
}

void UiWebView::didFail(const std::string& error) {
  goingBack_ = false;
  // Cleared before the hook runs, so a load the hook starts keeps its own loading state.
  loading_ = false;
  if (onFailLoad) onFailLoad(*this, error);
}

}  // namespace vorel

/*
 * Binds one WebKitGTK view to one web view model, with every WebKit call going through the library
 * table wk_. The model calls in to load, go back and run scripts, while WebKit's signals call out
 * through static callbacks that pass navigations, commits, ends, failures and script messages to
 * the model. Each callback fetches the model through model(), which gives null once the model's
 * life token has expired, so late events are dropped. Signals and script handlers have to be in
 * place before the driver attaches itself to the model, and the destructor disconnects them before
 * it releases the view.
 */
#include "platform/gtk/gtk_web_driver.h"

#include "platform/foundation/log.h"

namespace vorel {

GtkWebDriver::GtkWebDriver(UiWebView& model)
    : wk_(*webKitLibrary()), model_(&model), alive_(model.lifeToken()) {
  // Made first because the view takes its content manager only at construction. The driver holds
  // its own reference until the destructor.
  content_ = wk_.webkit_user_content_manager_new();
  view_ = G_TYPE_CHECK_INSTANCE_CAST(wk_.webkit_web_view_new_with_user_content_manager(content_),
                                     wk_.webkit_web_view_get_type(), WebKitWebView);
  // A new widget's reference is floating. Sinking it makes the driver an owner, so the view
  // outlives its removal from a container.
  g_object_ref_sink(view_);
  // Pages draw in software: composited pages would bind GL contexts of
  // their own on the main thread, where the game's context lives.
  WebKitSettings* settings = wk_.webkit_web_view_get_settings(view_);
  wk_.webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
  // Registered before setDriver, since attaching starts a load and its page may post messages at
  // once.
  for (const auto& [name, handler] : model.scriptMessageHandlers()) addScriptMessageHandler(name);
  model.setDriver(this);
}

GtkWebDriver::~GtkWebDriver() {
  // Another driver may have taken over the model by now; its attachment must stay.
  if (UiWebView* web = model(); web && web->driver() == this) web->setDriver(nullptr);
  // Matches the three view signals, whose data is this driver. The script signals carry a
  // HandlerRef instead, so they are matched by function below, which also frees each HandlerRef.
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_matched(content_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                       reinterpret_cast<gpointer>(onScriptMessage), nullptr);
  wk_.webkit_web_view_stop_loading(view_);
  g_object_unref(view_);
  g_object_unref(content_);
}

void GtkWebDriver::load(const std::string& url, const UiHeaders& headers) {
  WebKitURIRequest* request = wk_.webkit_uri_request_new(url.c_str());
  // The headers are null for a request that is not HTTP; the load then goes without extras.
  // Replacing leaves one value per name.
  if (SoupMessageHeaders* extra = wk_.webkit_uri_request_get_http_headers(request)) {
    for (const auto& [name, value] : headers) wk_.soup_message_headers_replace(extra, name.c_str(), value.c_str());
  }
  wk_.webkit_web_view_load_request(view_, request);
  g_object_unref(request);
}

void GtkWebDriver::goBack() {
  if (wk_.webkit_web_view_can_go_back(view_)) wk_.webkit_web_view_go_back(view_);
}

void GtkWebDriver::evaluateScript(const std::string& script) {
  // No callback is given, so the script's result and its errors are dropped.
  wk_.webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

namespace {

// A signal passes one data pointer, but the callback needs both driver and name. The signal
// connection owns this pair and deletes it on disconnecting.
struct HandlerRef {
  GtkWebDriver* driver;
  std::string name;
};

}  // namespace

void GtkWebDriver::addScriptMessageHandler(const std::string& name) {
  // The detail limits the signal to one handler: "gallery" gives
  // "script-message-received::gallery".
  std::string signal = "script-message-received::" + name;
  g_signal_connect_data(content_, signal.c_str(), G_CALLBACK(onScriptMessage), new HandlerRef{this, name},
                        [](gpointer data, GClosure*) { delete static_cast<HandlerRef*>(data); }, GConnectFlags(0));
  wk_.webkit_user_content_manager_register_script_message_handler(content_, name.c_str());
}

gboolean GtkWebDriver::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer data) {
  auto* self = static_cast<GtkWebDriver*>(data);
  const WebKitLibrary& wk = self->wk_;
  // FALSE leaves other decisions, such as those about responses, to WebKit's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      wk.webkit_navigation_policy_decision_get_navigation_action(G_TYPE_CHECK_INSTANCE_CAST(
          decision, wk.webkit_navigation_policy_decision_get_type(), WebKitNavigationPolicyDecision));
  const char* uri = wk.webkit_uri_request_get_uri(wk.webkit_navigation_action_get_request(action));
  UiWebView* web = self->model();
  // With no model or no address there is nobody to ask or nothing to ask about, so the navigation
  // is refused.
  if (!web || !uri || web->decide(uri) == UiWebView::Policy::Cancel) {
    wk.webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A page's new window opens in the same view.
    wk.webkit_policy_decision_ignore(decision);
    // This starts a navigation of its own, so the model is asked about the address a second time.
    wk.webkit_web_view_load_uri(self->view_, uri);
    return TRUE;
  }
  wk.webkit_policy_decision_use(decision);
  return TRUE;
}

void GtkWebDriver::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkWebDriver*>(data);
  UiWebView* web = self->model();
  if (!web) return;
  const char* uri = self->wk_.webkit_web_view_get_uri(view);
  const std::string blank = "about:blank";
  if (event == WEBKIT_LOAD_STARTED) {
    // Kept because a refused load reports about:blank by the time it commits. A load that asked
    // for about:blank itself is told apart by this and commits normally.
    self->startedUri_ = uri ? uri : "";
    self->refused_ = false;
  }
  if (event == WEBKIT_LOAD_COMMITTED && uri) {
    // An address the engine will not load (a restricted port) commits an
    // empty page instead, with no failure of its own: it is a failed load,
    // and no step of the history.
    if (uri == blank && !self->startedUri_.empty() && self->startedUri_ != blank) {
      self->refused_ = true;
      logMessage(LOG_WARNING, "web view: %s did not load: the address was refused", self->startedUri_.c_str());
      web->didFail("refused: " + self->startedUri_);
      return;
    }
    web->didCommit(uri);
  }
  if (event == WEBKIT_LOAD_FINISHED) {
    // The end of the empty page is swallowed here, so the model gets didFail without a didFinish
    // after it.
    if (self->refused_) {
      self->refused_ = false;
      return;
    }
    web->didFinish();
  }
}

gboolean GtkWebDriver::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto* self = static_cast<GtkWebDriver*>(data);
  UiWebView* web = self->model();
  std::string message = error ? error->message : "failed";
  // A navigation the policy refused also ends here; it is no failure.
  if (error && g_error_matches(error, self->wk_.webkit_policy_error_quark(), WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    return FALSE;
  }
  logMessage(LOG_WARNING, "web view: %s did not load: %s", uri ? uri : "?", message.c_str());
  if (web) web->didFail(message);
  // FALSE lets WebKit go on with its own handling of the failure.
  return FALSE;
}

void GtkWebDriver::onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* ref = static_cast<HandlerRef*>(data);
  UiWebView* web = ref->driver->model();
  if (!web) return;
  const WebKitLibrary& wk = ref->driver->wk_;
  JSCValue* value = wk.webkit_javascript_result_get_js_value(result);
  // The model receives JSON text, so a posted string arrives in quotes; no value becomes "null".
  char* json = value ? wk.jsc_value_to_json(value, 0) : nullptr;
  std::string body = json ? json : "null";
  g_free(json);
  web->receiveScriptMessage(ref->name, body);
}

}  // namespace vorel

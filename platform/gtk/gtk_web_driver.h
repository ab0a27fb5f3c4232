#pragma once
// A WebKitGTK web view that drives a web view model: loads with headers,
// asks the model about every navigation, reports commits, ends and
// failures, goes back, runs scripts and forwards the pages' script
// messages to the model's named handlers. Only GTK code of this folder uses
// it, once the screens are installed (WebKit is open then). Main thread
// only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "platform/gtk/webkit_library.h"
#include "platform/ui/ui_web_view.h"

namespace vorel {

class GtkWebDriver : public UiWebViewDriver {
 public:
  // Attaches itself to the model, which has it load what it shows.
  explicit GtkWebDriver(UiWebView& model);
  // Detaches from the model when the model is still there.
  ~GtkWebDriver() override;
  GtkWidget* widget() const { return GTK_WIDGET(view_); }

  void load(const std::string& url, const UiHeaders& headers) override;
  void goBack() override;
  void evaluateScript(const std::string& script) override;
  void addScriptMessageHandler(const std::string& name) override;

 private:
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  UiWebView* model() const { return alive_.expired() ? nullptr : model_; }

  const WebKitLibrary& wk_;
  UiWebView* model_;
  std::weak_ptr<void> alive_;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  // The address the load under way started with, and whether the engine
  // refused it (it shows an empty page in its place; that load's end is
  // no finished page).
  std::string startedUri_;
  bool refused_ = false;
};

}  // namespace vorel

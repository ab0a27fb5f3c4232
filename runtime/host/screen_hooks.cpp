#include "runtime/host/screen_hooks.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include <memory>

#include <rapidjson/document.h>

#include "platform/foundation/json_reader.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/overlay_presenter.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/ui_text.h"
#include "runtime/core/alerts.h"
#include "runtime/core/host_bridge.h"
#include "runtime/host/system_font.h"

namespace vorel {

namespace {

// The overlays over the game are drawn in the system font: laid out in it
// too, a toast's text fits the box made for it.
UiSize measureInSystemFont(FontStore& fonts, const std::string& text, double fontSize, double maxWidth) {
  const float size = static_cast<float>(fontSize);
  const float lineHeight = systemFontLineHeight(fonts, size);
  if (lineHeight <= 0) return estimateUiText(text, fontSize, maxWidth);
  double widest = 0;
  const std::vector<std::string> lines = wrapSystemFontText(fonts, text, size, static_cast<float>(maxWidth));
  for (const std::string& line : lines) widest = std::max<double>(widest, systemFontTextWidth(fonts, line, size));
  return {std::ceil(widest), std::ceil(lineHeight * static_cast<double>(lines.size()))};
}

UiTextMeasurer systemFontMeasurer(FontStore& fonts) {
  return [&fonts](const std::string& text, double fontSize, bool, double maxWidth) {
    return measureInSystemFont(fonts, text, fontSize, maxWidth);
  };
}

// The queue may be fed from any thread; the screens live on the main one,
// where each step is posted in the order it came.
void showScriptAlert(Screens& screens, const std::weak_ptr<ScriptAlerts>& alerts, const AlertInfo& info) {
  UiAlert alert;
  alert.title = info.title;
  alert.message = info.message;
  alert.buttons.push_back({info.buttonTitle, UiAlertButton::Style::Cancel});
  alert.owner = kScriptAlertOwner;
  // Its one button closes it; the queue then shows its next message
  // (pressed after the player went: nothing).
  alert.onPress = [alerts](size_t, const std::string&) {
    if (std::shared_ptr<ScriptAlerts> queue = alerts.lock()) queue->pressButton();
  };
  RunLoop::main().post([&screens, alert = std::move(alert)] { screens.alert(alert); });
}

void withdrawScriptAlerts(Screens& screens) {
  RunLoop::main().post([&screens] { screens.withdrawAlerts(kScriptAlertOwner); });
}

// A bridge value from the game: an object, or null (logged). The bounded
// reader: a hostile nesting cannot exhaust the stack, also when the
// document is freed.
bool parseObject(const std::string& name, const std::string& value, rapidjson::Document* doc) {
  std::string why;
  if (!parseJson(value, doc, &why) || !doc->IsObject()) {
    logMessage(LOG_WARNING, "%s: the value is not a JSON object%s%s", name.c_str(), why.empty() ? "" : ": ",
               why.c_str());
    return false;
  }
  return true;
}

std::string textMember(const rapidjson::Document& doc, const char* name, const std::string& fallback) {
  auto it = doc.FindMember(name);
  return it != doc.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString(), it->value.GetStringLength())
                                                       : fallback;
}

double numberMember(const rapidjson::Document& doc, const char* name, double fallback) {
  auto it = doc.FindMember(name);
  return it != doc.MemberEnd() && it->value.IsNumber() ? it->value.GetDouble() : fallback;
}

void answerModal(const GameEventSink& events, double id, bool confirm) {
  if (!events) return;
  events(
      "ModalAnswer", "{\"id\":" + std::to_string(static_cast<int64_t>(id)) + ",\"confirm\":" + (confirm ? "true" : "false") + "}");
}

// A toast's icon by its name; a name it does not know shows none.
GameToast::Icon toastIcon(const std::string& name) {
  if (name == "success") return GameToast::Icon::Success;
  if (name == "error") return GameToast::Icon::Error;
  if (name == "loading") return GameToast::Icon::Loading;
  if (name != "none") logMessage(LOG_WARNING, "@wx.showToast: no icon \"%s\"; the toast shows none", name.c_str());
  return GameToast::Icon::None;
}

void showGameToast(GameOverlays& overlays, const std::string& value) {
  rapidjson::Document doc;
  if (!parseObject("@wx.showToast", value, &doc)) return;
  // At least long enough to be read; a fade follows the time asked for.
  const double seconds = std::clamp(numberMember(doc, "duration", 1500) / 1000.0, 0.5, 60.0);
  // One box at a time, as a mini-game host shows them: a toast replaces
  // the toast or loading box before it.
  overlays.clearToasts();
  overlays.setHud(nullptr);
  overlays.showToast(textMember(doc, "title", ""), seconds + UiToastLayout::kFade,
                     toastIcon(textMember(doc, "icon", "none")));
}

void showGameLoading(GameOverlays& overlays, const std::string& value) {
  rapidjson::Document doc;
  if (!parseObject("@wx.showLoading", value, &doc)) return;
  const std::string title = toastText(textMember(doc, "title", ""), overlays.viewSize());
  const UiToastLayout layout =
      layoutToast(overlays.textMeasurer(), title.empty() ? std::string(" ") : title, overlays.viewSize());
  OverlayPanel panel;
  panel.inHostView = true;
  panel.hostSize = {overlays.viewSize().width, overlays.viewSize().height};
  panel.message = title;
  panel.labelHidden = title.empty();
  panel.labelFrame = {layout.label.x, layout.label.y, layout.label.width, layout.label.height};
  panel.backFrame = {layout.box.x, layout.box.y, layout.box.width, layout.box.height};
  panel.backAlpha = 0.8;
  // And a loading box replaces a toast.
  overlays.clearToasts();
  overlays.setHud(&panel);
}

void showGameModal(Screens& screens, const GameEventSink& events, const std::string& value) {
  rapidjson::Document doc;
  if (!parseObject("@wx.showModal", value, &doc)) return;
  const double id = numberMember(doc, "id", 0);
  auto showCancel = doc.FindMember("showCancel");
  const bool withCancel = showCancel == doc.MemberEnd() || !showCancel->value.IsBool() || showCancel->value.GetBool();
  UiAlert alert;
  alert.title = textMember(doc, "title", "");
  alert.message = textMember(doc, "content", "");
  if (withCancel) alert.buttons.push_back({textMember(doc, "cancelText", "取消"), UiAlertButton::Style::Cancel});
  alert.buttons.push_back({textMember(doc, "confirmText", "确定"), UiAlertButton::Style::Default});
  const size_t confirmButton = alert.buttons.size() - 1;
  alert.owner = kScriptModalOwner;
  alert.onPress = [events, id, confirmButton](size_t button, const std::string&) {
    answerModal(events, id, button == confirmButton);
  };
  screens.alert(std::move(alert));
  if (!screens.presenter().hasWindows()) {
    // Nobody can press a recorded dialogue: it is answered cancel, and the
    // dimming ends with it.
    screens.withdrawAlerts(kScriptModalOwner);
    answerModal(events, id, false);
  }
}

}  // namespace

void connectScreenLayer(GameOverlays& overlays, Screens& screens, FontStore& viewFonts, ExternalInterface& bridge,
                        const std::shared_ptr<ScriptAlerts>& alerts, GameEventSink events) {
  overlays.setTextMeasurer(systemFontMeasurer(viewFonts));
  screens.setTextMeasurer(systemFontMeasurer(viewFonts));
  std::weak_ptr<ScriptAlerts> queue = alerts;
  alerts->setHost({[&screens, queue](const AlertInfo& info) { showScriptAlert(screens, queue, info); },
                   [&screens] { withdrawScriptAlerts(screens); }});
  connectGameDialogues(overlays, screens, bridge, std::move(events));
}

// The bridge's interfaces are plain functions: each holds the overlays it
// draws on or the screens it shows on.
void connectGameDialogues(GameOverlays& overlays, Screens& screens, ExternalInterface& bridge,
                          GameEventSink events) {
  bridge.setRuntimeInterface("@wx.showToast", [&overlays](const std::string& value) { showGameToast(overlays, value); });
  bridge.setRuntimeInterface("@wx.hideToast", [&overlays](const std::string&) { overlays.clearToasts(); });
  bridge.setRuntimeInterface("@wx.showLoading",
                             [&overlays](const std::string& value) { showGameLoading(overlays, value); });
  bridge.setRuntimeInterface("@wx.hideLoading", [&overlays](const std::string&) { overlays.setHud(nullptr); });
  bridge.setRuntimeInterface("@wx.showModal", [&screens, events = std::move(events)](const std::string& value) {
    showGameModal(screens, events, value);
  });
}

void disconnectScreenLayer(GameOverlays& overlays, Screens& screens, ScriptAlerts& alerts) {
  alerts.setHost({});
  overlays.setTextMeasurer(nullptr);
  screens.setTextMeasurer(nullptr);
}

}  // namespace vorel

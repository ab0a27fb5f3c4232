#include "publisher/sdk/sdk_start_up.h"

#include <memory>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/ui/screen_host.h"
#include "publisher/core/pay_api.h"
#include "publisher/core/api_values.h"
#include "publisher/core/text_checks.h"
#include "runtime/core/util/file_util.h"

namespace vorel::publisher {

bool SdkStartUp::updateRequired() const { return textcheck::isURL(*updateUrl_); }

void SdkStartUp::start() {
  // The SDK's own requests go through URL sessions without a shared cache
  // of their own; the folder is made so the cache has its place.
  makeDirectories(parts_.folders.caches() + "/" + kDiskPath);
  std::weak_ptr<std::string> alive = updateUrl_;
  PayApi::fetchStartUpInfo(
      parts_,
      [this, alive](const rapidjson::Value* data) {
        if (alive.expired()) return;
        const rapidjson::Value* url = data && data->IsObject() ? replyMember(data, "url") : nullptr;
        *updateUrl_ = url && url->IsString() ? std::string(url->GetString(), url->GetStringLength()) : "";
        if (updateRequired()) showUpdatePanel();
      },
      [](const std::string& message) { logMessage(LOG_WARNING, "errorStr = %s", message.c_str()); });
}

void SdkStartUp::showUpdatePanel() {
  // A small modal panel in the middle of the game; it has no close action:
  // the build cannot go on without the update.
  auto screen = std::make_shared<UiScreen>(kUpdatePanelName, UiSize{300, 180});
  screen->title = "发现新版本";
  auto root = makeView("panel", UiRect{0, 0, 300, 180}, UiColor::white());
  auto title = makeLabel("title", UiRect{20, 20, 260, 30}, "发现新版本", 18);
  title->bold = true;
  title->textAlign = UiNode::Align::Center;
  root->add(std::move(title));
  auto text = makeLabel("message", UiRect{20, 55, 260, 60}, "当前版本需要更新后才能登录", 14);
  text->maxLines = 0;
  text->textAlign = UiNode::Align::Center;
  root->add(std::move(text));
  root->add(makeButton("goToUrl", UiRect{60, 125, 180, 40}, "立即更新", [url = updateUrl_, &screens = parts_.screens](UiNode&) {
    // The address came from the server: it is opened only when it is a
    // web address (the screen host refuses other schemes).
    screens.openUrl(*url);
  }));
  screen->push("", std::move(root));
  parts_.screens.show(std::move(screen));
}

}  // namespace vorel::publisher

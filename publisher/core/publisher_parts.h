#pragma once
// What the publisher SDK's screens and calls share: the two senders every
// API request leaves through, the store of session values, the host its
// screens, alerts and toasts show on, how the user centre opens the
// platform-coin top-up, the companion-app quick login waiting for its
// return, how a shown screen's window is captured, the disk cache of the
// pictures its screens load, the application's settings they read (the API
// host and scheme, keys and pages; option_keys.h) and the application's
// notification bus they post and listen on.
//
// The application makes one where it assembles the SDK, before (and so gone
// after) everything it hands it to; it goes down as one reference. When it
// goes, the senders cancel what they still have out, so no request's
// callback reaches the store after it. Tests make their own.

#include <functional>
#include <memory>

#include "platform/foundation/notification_bus.h"
#include "platform/foundation/paths.h"
#include "platform/ui/screen_host.h"
#include "publisher/core/api_senders.h"
#include "publisher/core/quick_login_request.h"
#include "publisher/core/session_store.h"
#include "publisher/core/top_up_opener.h"
#include "publisher/core/unsettled_orders.h"
#include "publisher/core/web_picture_cache.h"
#include "runtime/core/util/options.h"

namespace vorel {
struct RgbaImage;
}  // namespace vorel

namespace vorel::publisher {

// Takes the pixels of a shown screen's window as the player sees them.
using ScreenCapture = std::function<bool(UiScreen& screen, RgbaImage* out)>;

struct PublisherParts {
  // The host and the settings are the program's (they outlive the parts);
  // without settings, each is its default; without a bus (a test's), the
  // parts have one of their own. The stores and caches live in `folders`.
  PublisherParts(Screens& screens, const AppFolders& appFolders, const RuntimeOptions& settings = noOptions(),
                 NotificationBus* applicationBus = nullptr)
      : ownBus(applicationBus ? nullptr : std::make_unique<NotificationBus>()),
        bus(applicationBus ? *applicationBus : *ownBus),
        settings(settings),
        folders(appFolders),
        senders(settings),
        session(appFolders),
        screens(screens),
        pictures(appFolders),
        payOrders(appFolders) {}
  PublisherParts(const PublisherParts&) = delete;
  PublisherParts& operator=(const PublisherParts&) = delete;

  std::unique_ptr<NotificationBus> ownBus;
  NotificationBus& bus;
  const RuntimeOptions& settings;
  // The application's folders, for the parts of the SDK that keep files.
  const AppFolders folders;
  ApiSenders senders;
  SessionStore session;
  Screens& screens;
  TopUpOpener topUp;
  QuickLoginRequest quickLogin;
  // How the new account's picture is taken: a program that shows windows
  // installs it; null: none (headless).
  ScreenCapture captureScreen;
  WebPictureCache pictures;
  // The pay orders sent whose outcome the game has not heard; they outlive
  // the pay centre that sent them.
  UnsettledOrders payOrders;
};

}  // namespace vorel::publisher

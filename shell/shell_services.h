#pragma once
// The shell's long-lived services, made once where the program is
// assembled (the application delegate, a test) and handed to what uses
// them. Each outlives everything it is handed to. Main thread.

namespace vorel {

namespace channel {
class ChannelSdk;
}  // namespace channel

namespace device {
class Device;
}  // namespace device

class AppFolders;
class BackendClient;
class NotificationBus;
class BackendRequestSender;
class RuntimeOptions;
class ShellReachabilityMonitor;
class UserRecord;

struct ShellServices {
  // The application's notification bus: the installer and the launch
  // controller listen there (for downloads, the channel SDK).
  NotificationBus* bus = nullptr;
  BackendClient* backend = nullptr;
  // What the backend client and the installer send their requests through.
  BackendRequestSender* requests = nullptr;
  UserRecord* user = nullptr;
  ShellReachabilityMonitor* reachability = nullptr;
  channel::ChannelSdk* channel = nullptr;
  // The application's settings (the options its assembly fills; keys in
  // runtime/core/util/option_keys.h); null: each its default.
  const RuntimeOptions* settings = nullptr;
  // The application's folders (the user record, the caches, the bundle).
  const AppFolders* folders = nullptr;
  // The application's device: the launch keeps its screen on (none: left
  // alone).
  device::Device* device = nullptr;
};

}  // namespace vorel

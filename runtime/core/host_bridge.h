#pragma once
// The page-to-host bridge: named messages between the game's scripts and the
// host application.
//
// Script -> host: the script sends {"functionName","value"} as JSON text
// (vorel_native.sendInfoToPlugin); the block the host registered under that
// name runs later on the main dispatch queue, never inside the script call.
// Host -> script: a host call is queued on the main-thread queue and reaches
// vorel_native.invokeCallback in a later frame as
// {"functionName":<name>,"value":<value>}. The runtime reports its own
// events to the host the same way ("@onState", "@onError", "@onJSError",
// "@vorelGameStarted", "@enableConsole").
//
// Every registration ("add"), call of a host block ("callnative"), accepted
// host call ("calljs") and reset ("reset") is also posted as the
// notification "VorelExCall2017N2" with user information {"op","name",
// "value"} on the bus the bridge was given, synchronously on the calling
// thread.
//
// One bridge per host: the player owns it, the host registers its blocks
// on it and every context the player makes is handed it, so the blocks
// outlive a reload. What goes to a script goes to the engine the caller
// names (its context's own). Main thread, except callVorelInterface, which
// may be called from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vorel {

class MainThreadQueue;
class NotificationBus;
class ScriptEngine;

extern const char* const kExternalCallNotification;  // "VorelExCall2017N2"

class ExternalInterface {
 public:
  using Block = std::function<void(const std::string& value)>;

  // Command names and values larger than this are refused (with a log line
  // naming the command) on their way in either direction: a page must not
  // stall the host with one message.
  static constexpr size_t kMaxValueBytes = size_t{1} << 20;
  // Log lines show at most this much of a name or value.
  static constexpr size_t kLoggedValueBytes = 256;
  // The page's commands waiting for the host: past this many, a page's
  // command is refused (false to the page, one log line while the queue
  // stays full), so that a page sending in a loop cannot queue work that
  // starves its own frames and the host for minutes.
  static constexpr size_t kMaxQueuedPageCommands = 256;

  // Its traffic is posted on the bus (which outlives it); none: not posted.
  explicit ExternalInterface(NotificationBus* bus = nullptr);
  ~ExternalInterface();
  ExternalInterface(const ExternalInterface&) = delete;
  ExternalInterface& operator=(const ExternalInterface&) = delete;

  // Registers a host block; a name containing "|" is refused.
  void setRuntimeInterface(const std::string& name, Block block);
  // The body of vorel_native.sendInfoToPlugin: true when the command was
  // queued for the host, false when it was refused (with a log line).
  bool receiveFromJS(const std::string& text);
  // Runs the registered block later on the main dispatch queue (the
  // runtime's own commands, which the page's bound does not hold back).
  void callHost(const std::string& name, const std::string& value);
  // A host call into the engine's script: broadcast, then delivered
  // through its run's main-thread queue in a later frame (dropped when the
  // engine is gone by then, or the queue closed). Refused (false, with a
  // log line) before the game has started.
  bool callVorelInterface(const std::string& name, const std::string& value, ScriptEngine* engine,
                          const std::shared_ptr<MainThreadQueue>& queue);
  // The immediate delivery to the engine's vorel_native.invokeCallback.
  void sendToJS(const std::string& name, const std::string& value, ScriptEngine* engine) const;
  // A runtime event ("RTGlobalEvent") to the engine's script; data is JSON
  // or empty for none.
  void sendGlobalEvent(ScriptEngine* engine, const std::string& cmd, const std::string& data = "") const;
  void sendState(const std::string& state);  // "@onState"
  void sendLoadError(const std::string& json);  // "@onError"
  void sendJSError(const std::string& text);  // "@onJSError"
  // Empties the registry (the runtime's destroy).
  void reset();

  // Host calls are accepted from the game's start until the runtime stops.
  void setGameStarted(bool started) { gameStarted_ = started; }
  bool gameStarted() const { return gameStarted_; }
  // Debug mode logs bridge traffic (with the values of sensitive commands
  // masked).
  void setDebugMode(bool debug) { debug_ = debug; }

  bool hasInterface(const std::string& name) const { return registry_.count(name) != 0; }
  size_t interfaceCount() const { return registry_.size(); }

  // The text as the bridge writes it in its log lines: the values of
  // "@login" and "@pay" messages are masked, others cut to
  // kLoggedValueBytes.
  static std::string loggableValue(const std::string& name, const std::string& value);

 private:
  // The page's commands posted to the host and not yet run, and those
  // refused since the queue was last below its bound. Shared with the
  // posted blocks, which may run after the bridge is gone; a reset starts a
  // new count, so blocks posted before it no longer count down.
  struct PageQueue {
    size_t queued = 0;
    size_t refused = 0;
  };

  bool postToHost(const std::string& name, const std::string& value, bool fromPage);
  static void deliver(const std::string& name, const std::string& value, ScriptEngine* engine, bool debug);

  NotificationBus* const bus_;

  std::map<std::string, std::shared_ptr<Block>> registry_;  // main thread only
  std::shared_ptr<PageQueue> pageQueue_;
  // Read by host calls on other threads.
  std::atomic<bool> gameStarted_{false};
  std::atomic<bool> debug_{false};
};

}  // namespace vorel

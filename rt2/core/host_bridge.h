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
// "value"}, synchronously on the calling thread.
//
// Main thread, except callVorelInterface, which may be called from any
// thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vorel {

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

  // Registers a host block; a name containing "|" is refused.
  static void setRuntimeInterface(const std::string& name, Block block);
  // The body of vorel_native.sendInfoToPlugin: true when the command was
  // queued for the host, false when it was refused (with a log line).
  static bool receiveFromJS(const std::string& text);
  // Runs the registered block later on the main dispatch queue (the
  // runtime's own commands, which the page's bound does not hold back).
  static void callHost(const std::string& name, const std::string& value);
  // A host call into the script: broadcast, then delivered to the engine
  // through the main-thread queue in a later frame. Refused (false, with a
  // log line) before the game has started.
  static bool callVorelInterface(const std::string& name, const std::string& value,
                                 ScriptEngine* engine);
  // The immediate delivery to vorel_native.invokeCallback.
  static void sendToJS(const std::string& name, const std::string& value, ScriptEngine* engine);
  // A runtime event ("RTGlobalEvent") to the current engine's script; data
  // is JSON or empty for none.
  static void sendGlobalEvent(const std::string& cmd, const std::string& data = "");
  static void sendState(const std::string& state);  // "@onState"
  static void sendLoadError(const std::string& json);  // "@onError"
  static void sendJSError(const std::string& text);  // "@onJSError"
  // Empties the registry (the runtime's destroy).
  static void reset();

  // Host calls are accepted from the game's start until the runtime stops.
  static void setGameStarted(bool started);
  static bool gameStarted();
  // The engine that runtime events go to (the current context's engine,
  // which the context sets when it starts); null when none. A current
  // pointer because the systems that raise runtime events (audio, sensors,
  // the screen hooks, the document's delegate) are not handed the context.
  static void setCurrentEngine(ScriptEngine* engine);
  static ScriptEngine* currentEngine();
  // Debug mode logs bridge traffic (with the values of sensitive commands
  // masked).
  static void setDebugMode(bool debug);

  static bool hasInterface(const std::string& name);
  static size_t interfaceCount();

  // The text as the bridge writes it in its log lines: the values of
  // "@login" and "@pay" messages are masked, others cut to
  // kLoggedValueBytes.
  static std::string loggableValue(const std::string& name, const std::string& value);

 private:
  static bool postToHost(const std::string& name, const std::string& value, bool fromPage);
};

}  // namespace vorel

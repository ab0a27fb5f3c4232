// The page-to-host bridge.

#include "runtime/core/host_bridge.h"

#include <rapidjson/document.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <atomic>
#include <map>
#include <memory>

#include "platform/foundation/json_reader.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "runtime/core/main_thread_queue.h"
#include "runtime/core/host_bridge_notify.h"
#include "runtime/core/script_engine.h"

namespace vorel {

const char* const kExternalCallNotification = "VorelExCall2017N2";

namespace {

// Writes {"a":"x","b":"y"...} with every text escaped as JSON.
std::string jsonObject(std::initializer_list<std::pair<const char*, std::string>> members) {
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> writer(out);
  writer.StartObject();
  for (const auto& [key, value] : members) {
    writer.Key(key);
    writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
  }
  writer.EndObject();
  return std::string(out.GetString(), out.GetSize());
}

// A JSON string literal of a text (with its quotes).
std::string jsonString(const std::string& text) {
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> writer(out);
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return std::string(out.GetString(), out.GetSize());
}

std::string memberText(const rapidjson::Value& object, const char* name) {
  auto it = object.FindMember(name);
  // A missing member and a null one both read as empty text, so callers cannot tell them from "".
  // The value passed in must be an object.
  if (it == object.MemberEnd()) return "";
  const rapidjson::Value& v = it->value;
  if (v.IsString()) return std::string(v.GetString(), v.GetStringLength());
  if (v.IsNull()) return "";
  // A value that is not a string travels as its JSON text.
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> writer(out);
  v.Accept(writer);
  return std::string(out.GetString(), out.GetSize());
}

// At most kLoggedValueBytes of a text, cut at a character's start, with
// its full length when cut.
std::string shortened(const std::string& text) {
  if (text.size() <= ExternalInterface::kLoggedValueBytes) return text;
  // In UTF-8 the bytes 10xxxxxx continue a character, so the cut moves back to a byte that starts
  // one. If a three-byte character begins at byte 255, byte 256 is a continuation and the cut
  // falls at 255.
  size_t end = ExternalInterface::kLoggedValueBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "... (" + std::to_string(text.size()) + " bytes)";
}

// The command name of a message too large to take in whole: read until the
// top-level "functionName" member's text, nothing kept of the rest.
class CommandNameReader : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CommandNameReader> {
 public:
  bool Default() { return true; }
  bool String(const char* s, rapidjson::SizeType length, bool) {
    // Depth 1 is inside the outermost object, so a "functionName" nested deeper is passed over.
    if (depth_ != 1 || !nameNext_) return true;
    name.assign(s, length);
    return false;  // found: stop reading
  }
  bool Key(const char* s, rapidjson::SizeType length, bool) {
    nameNext_ = depth_ == 1 && std::string_view(s, length) == "functionName";
    return true;
  }
  // Returning false ends the parse, so nesting that reaches the depth limit stops the search with
  // no name found.
  bool StartObject() { return ++depth_ < kJsonMaxDepth; }
  bool EndObject(rapidjson::SizeType) {
    --depth_;
    return true;
  }
  bool StartArray() { return ++depth_ < kJsonMaxDepth; }
  bool EndArray(rapidjson::SizeType) {
    --depth_;
    return true;
  }

  std::string name;

 private:
  unsigned depth_ = 0;
  bool nameNext_ = false;
};

std::string commandNameOf(const std::string& text) {
  CommandNameReader handler;
  rapidjson::Reader reader;
  rapidjson::StringStream stream(text.c_str());
  // The parse result is ignored on purpose: finding the name also ends the parse as an error, and
  // a broken message simply leaves the name empty. The iterative mode keeps nesting off the call
  // stack.
  reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler);
  return handler.name.empty() ? std::string("<unnamed>") : shortened(handler.name);
}

// False, with a log line naming the command, when the name or the value is
// past the bound.
bool withinBound(const char* direction, const std::string& name, const std::string& value) {
  // Both bounds are inclusive: a value of exactly 1,048,576 bytes passes.
  if (name.size() <= ExternalInterface::kMaxValueBytes && value.size() <= ExternalInterface::kMaxValueBytes) {
    return true;
  }
  logMessage(LOG_ERROR, "ExternalInterface: %s %s refused: %zu bytes of name and %zu of value (the bound is %zu)",
             direction, shortened(name).c_str(), name.size(), value.size(), ExternalInterface::kMaxValueBytes);
  return false;
}

}  // namespace

std::string ExternalInterface::loggableValue(const std::string& name, const std::string& value) {
  // Log-in and payment messages carry account and order details: never
  // write them in the clear.
  if (name == "@login" || name == "@pay") {
    return "<masked " + std::to_string(value.size()) + " bytes>";
  }
  return shortened(value);
}

// The page queue exists from construction on and is only ever swapped for a new one, so postToHost
// uses it without a null check.
ExternalInterface::ExternalInterface(NotificationBus* bus) : bus_(bus), pageQueue_(std::make_shared<PageQueue>()) {}
ExternalInterface::~ExternalInterface() = default;

void ExternalInterface::setRuntimeInterface(const std::string& name, Block block) {
  if (name.find('|') != std::string::npos) {
    logMessage(LOG_WARNING, "Warning: function name (%s) have illegal character", name.c_str());
    return;
  }
  // Observers run before the registry changes, so one that looks the name up here still sees the
  // earlier state.
  postExternalCallNotification(bus_, "add", name, "");
  if (registry_.count(name)) logMessage(LOG_WARNING, "Warning: %s already exists.", name.c_str());
  // A later registration replaces the earlier one. Calls already posted hold their own reference
  // to the old block and still run that one.
  registry_[name] = std::make_shared<Block>(std::move(block));
}

bool ExternalInterface::receiveFromJS(const std::string& text) {
  // Room for the message's own members around the largest value.
  if (text.size() > kMaxValueBytes + 4096) {
    logMessage(LOG_ERROR, "ExternalInterface: ToNative %s refused: the message is %zu bytes (the bound is %zu)",
               commandNameOf(text).c_str(), text.size(), kMaxValueBytes);
    return false;
  }
  rapidjson::Document doc;
  std::string error;
  if (!parseJson(text, &doc, &error) || !doc.IsObject()) {
    logMessage(LOG_ERROR, "ExternalInterface: message is not a JSON object (%zu bytes): %s", text.size(),
               error.empty() ? "another kind of value" : error.c_str());
    return false;
  }
  const std::string name = memberText(doc, "functionName");
  const std::string value = memberText(doc, "value");
  if (debug_) {
    logMessage(LOG_INFO, "External: ToNative -> %s(%s)", shortened(name).c_str(),
               loggableValue(name, value).c_str());
  }
  // Catches a missing, null or empty name alike, since memberText returns "" for all three.
  if (name.empty()) {
    logMessage(LOG_ERROR, "ExternalInterface: length of functionName is 0.");
    return false;
  }
  return postToHost(name, value, true);
}

void ExternalInterface::callHost(const std::string& name, const std::string& value) {
  postToHost(name, value, false);
}

bool ExternalInterface::postToHost(const std::string& name, const std::string& value, bool fromPage) {
  if (!withinBound("ToNative", name, value)) return false;
  auto it = registry_.find(name);
  // A block can be registered under the name and still be empty; calling an empty std::function
  // would throw, so it counts as not found.
  if (it == registry_.end() || !it->second || !*it->second) {
    logMessage(LOG_WARNING, "%s is not found.", shortened(name).c_str());
    return false;
  }
  // The posted call keeps this counter, not the bridge's current one. After a reset it therefore
  // counts down the same object it counted up.
  std::shared_ptr<PageQueue> queue = pageQueue_;
  // Only the page's commands are counted and limited. With 256 waiting the next one is refused,
  // while the runtime's own commands still pass.
  if (fromPage && queue->queued >= kMaxQueuedPageCommands) {
    // One line when the refusing starts; the count when it ends.
    if (queue->refused++ == 0) {
      logMessage(LOG_ERROR,
                 "ExternalInterface: ToNative %s refused: %zu commands of the page are waiting for the host (the "
                 "bound is %zu)",
                 shortened(name).c_str(), queue->queued, kMaxQueuedPageCommands);
    }
    return false;
  }
  // Sent only after every refusal check, so a refused command is never broadcast as a call.
  postExternalCallNotification(bus_, "callnative", name, value);
  // Sharing the block keeps it alive if the name is registered again or the registry is cleared
  // before the call runs.
  std::shared_ptr<Block> block = it->second;
  if (fromPage) ++queue->queued;
  // Never inside the caller: the block runs on a later turn of the main
  // dispatch queue.
  RunLoop::main().post([block, value, fromPage, queue] {
    // The count drops before the block runs. Refusals are reported only once the queue is empty:
    // with 256 waiting and 3 refused, the first refusal logs one line and the last waiting command
    // logs the total of 3. Nothing here touches the bridge, which may be gone by now.
    if (fromPage && queue->queued > 0 && --queue->queued == 0 && queue->refused > 0) {
      logMessage(LOG_WARNING, "ExternalInterface: the host took the page's commands; %zu were refused meanwhile",
                 queue->refused);
      queue->refused = 0;
    }
    (*block)(value);
  });
  return true;
}

bool ExternalInterface::callVorelInterface(const std::string& name, const std::string& value,
                                           ScriptEngine* engine, const std::shared_ptr<MainThreadQueue>& queue) {
  if (!gameStarted_) {
    logMessage(LOG_WARNING, "ExternalInterface: %s called before the game started", shortened(name).c_str());
    return false;
  }
  if (!withinBound("ToJS", name, value)) return false;
  postExternalCallNotification(bus_, "calljs", name, value);
  // A weak handle instead of the raw pointer: the queued call can then find out whether the engine
  // still exists without keeping it alive.
  std::weak_ptr<ScriptEngine* const> liveness = engine ? engine->liveness() : std::weak_ptr<ScriptEngine* const>();
  // Copied now because the queued call does not hold the bridge and so cannot read the flag later.
  const bool debug = debug_;
  // Without a queue the call has been broadcast and counts as accepted, but nothing is delivered
  // to a script.
  if (!queue) return true;
  queue->post([name, value, liveness, debug] {
    // The engine may have gone (a reload) while the call waited.
    std::shared_ptr<ScriptEngine* const> engine = liveness.lock();
    // A vanished engine is passed on as null, which deliver turns into a warning and a dropped
    // message.
    deliver(name, value, engine ? *engine : nullptr, debug);
  });
  return true;
}

void ExternalInterface::sendToJS(const std::string& name, const std::string& value,
                                 ScriptEngine* engine) const {
  deliver(name, value, engine, debug_);
}

void ExternalInterface::deliver(const std::string& name, const std::string& value, ScriptEngine* engine,
                                bool debug) {
  // Logged before the engine is checked, so the log also shows messages that could not be
  // delivered.
  if (debug) {
    logMessage(LOG_INFO, "External: ToJS -> %s(%s)", shortened(name).c_str(),
               loggableValue(name, value).c_str());
  }
  // The value is always embedded as a JSON string. A value that is itself JSON arrives escaped,
  // and the script has to parse it a second time.
  const std::string text = jsonObject({{"functionName", name}, {"value", value}});
  if (!engine || !engine->vorelNative()) {
    logMessage(LOG_WARNING, "ExternalInterface is unregistered");
    return;
  }
  ScriptValue arg = ScriptValue::fromString(text);
  CoreObject::callMethod(engine->vorelNative(), kScriptNone, "invokeCallback", 1, &arg);
}

void ExternalInterface::sendGlobalEvent(ScriptEngine* engine, const std::string& cmd,
                                        const std::string& data) const {
  // The command is quoted and escaped, but data is inserted as it stands and must already be valid
  // JSON. The command "pause" with data {"a":1} gives {"cmd": "pause","data":{"a":1}}.
  std::string value = "{\"cmd\": " + jsonString(cmd);
  if (!data.empty()) value += ",\"data\":" + data;
  value += "}";
  sendToJS("RTGlobalEvent", value, engine);
}

void ExternalInterface::sendState(const std::string& state) {
  // Like every report through callHost, this is dropped with a warning when the host has
  // registered no block for the name.
  callHost("@onState", jsonObject({{"state", state}}));
}

void ExternalInterface::sendLoadError(const std::string& json) {
  if (json.empty()) return;
  rapidjson::Document doc;
  std::string url;
  int64_t code = 0;
  // An unreadable report is still passed on, with an empty url and code 0, so the host learns that
  // a load failed.
  if (parseJson(json, &doc) && doc.IsObject()) {
    url = memberText(doc, "url");
    auto it = doc.FindMember("code");
    // Integers are tried first because a double cannot hold every 64-bit value exactly. Other
    // numbers lose their fraction: 404.7 becomes 404.
    if (it != doc.MemberEnd() && it->value.IsInt64()) code = it->value.GetInt64();
    else if (it != doc.MemberEnd() && it->value.IsNumber()) code = static_cast<int64_t>(it->value.GetDouble());
  } else {
    logMessage(LOG_WARNING, "ExternalInterface: load error report is not a JSON object");
  }
  // The code travels as text, so the host receives "404" and not a number.
  callHost("@onError", jsonObject({{"error", "load"}, {"url", url}, {"code", std::to_string(code)}}));
}

void ExternalInterface::sendJSError(const std::string& text) { callHost("@onJSError", text); }

void ExternalInterface::reset() {
  // Posted while the registry is still filled, so observers can still see what was registered.
  postExternalCallNotification(bus_, "reset", "", "");
  registry_.clear();
  gameStarted_ = false;
  // Replaced rather than zeroed: calls still waiting hold the old counter, and their countdown
  // must not lower the count of commands posted after the reset.
  pageQueue_ = std::make_shared<PageQueue>();
}

}  // namespace vorel

// The engine of a native context: what it takes from its owner (its
// console records go to the context's sink, its log-panel lines to the
// context's host views).


#include "platform/foundation/paths.h"
#include "runtime/core/device_info.h"
#include "runtime/core/host_view_sinks.h"
#include "runtime/core/native_context.h"
#include "runtime/core/resource_files.h"
#include "runtime/core/script_engine.h"

namespace vorel {

namespace {
ScriptEngineHost hostForContext(NativeContext* context) {
  ScriptEngineHost host;
  if (!context) return host;
  host.runtimeMode = context->mode;
  host.debugMode = context->debugMode;
  host.developmentSigned = isDevelopmentBuild(context->folders->bundle());
  // Looked up at each use, so that a sink set after the engine was made
  // still receives.
  host.addJSConsoleLog = [context](const std::string& json) {
    if (context->consoleSink) context->consoleSink(json);
  };
  host.logPanel = [context](const std::string& text, int32_t kind) {
    if (context->hostViews) context->hostViews->logPanelLine(text, kind);
  };
  // Script files come from the context's disk cache and game files;
  // without them a URL is its own path and files are plain files.
  host.resolveScriptUrl = [context](const std::string& url, std::string* charset) -> std::string {
    std::string localPath;
    if (resolveCachedResource(context, url, &localPath, charset)) return localPath;
    return url.rfind("file://", 0) == 0 ? url.substr(7) : url;
  };
  if (std::shared_ptr<ResourceFiles> files = context->resourceFiles()) {
    host.fileExists = [files](const std::string& path) { return files->exists(path); };
    host.readScriptFile = [files](const std::string& path, const std::string& charset) {
      return files->readText(path, charset);
    };
  }
  host.setNativeRender = [context](bool on) { context->nativeRender = on; };
  host.textInput = [context]() { return context->textInput.get(); };
  host.documentParser = [context]() -> CoreObject* { return context->documentLoader.asCoreObject(); };
  host.setVorelNative = [context](CoreObject* object) { context->nativeObject.reset(object); };
  host.installers = context->scripts;
  host.bridge = context->bridge;
  host.options = context->options.get();
  return host;
}
}  // namespace

ScriptEngine::ScriptEngine(NativeContext* owner) : ScriptEngine(hostForContext(owner)) {
  owner_ = owner;
}

void ScriptEngine::refreshHostFromOwner() {
  host_.runtimeMode = owner_->mode;
  host_.debugMode = owner_->debugMode;
  host_.bridge = owner_->bridge;
  host_.options = owner_->options.get();
}

}  // namespace vorel

// The io layer's systems in every native context: the media system, the
// document loader, the network with its disk cache, web storage, databases
// and the entry page; and the files the layers below read through io.
// Registered before main (see rt2/core/context_hooks.h and
// rt2/core/resource_files.h); the link options of vorel_io keep this file
// in every program that links the library.

#include "rt2/core/context_hooks.h"
#include "rt2/core/native_context.h"
#include "rt2/core/resource_files.h"
#include "rt2/core/util/byte_buffer.h"
#include "rt2/io/disk_cache.h"
#include "rt2/io/dom_parser.h"
#include "rt2/io/entry_page.h"
#include "rt2/io/file_manager.h"
#include "rt2/io/html_canvas_element.h"
#include "rt2/io/local_storage.h"
#include "rt2/io/media_system.h"
#include "rt2/io/network.h"
#include "rt2/io/runtime_dom_delegate.h"
#include "rt2/io/sqlite_helper.h"
#include "rt2/io/video/video_view_holder.h"
#include "rt2/core/view_metrics.h"

namespace vorel {

namespace {

// Either system may be absent, before its create hook has run or after its delete hook, so each is
// checked on its own.
void pauseSystems(NativeContext* context) {
  if (context->network) context->network->pause();
  if (context->media) context->media->pause();
}

void resumeSystems(NativeContext* context) {
  if (context->network) context->network->resume();
  if (context->media) context->media->resume();
}

// Has three outcomes: true with a null context when there is no main canvas, true with a context
// when the canvas has one, and false when a canvas was there but no context could be had. Callers
// must therefore test the pointer even after true.
bool mainCanvasContext(NativeContext* context, CanvasRenderingContext** mainContext) {
  *mainContext = nullptr;
  HTMLCanvasElement* canvas = context->mainCanvas.get();
  if (!canvas) return true;
  if (!canvas->attached) canvas->addToDocument();
  // addToDocument may have replaced the main canvas.
  canvas = context->mainCanvas.get();
  *mainContext = canvas ? canvas->renderingContext() : nullptr;
  return *mainContext != nullptr;
}

// Answers from the disk cache only. On false, which covers a null context, no cache, an empty URL
// and an unresolved one, neither output is written.
bool resolveCached(NativeContext* context, const std::string& url, std::string* localPath,
                   std::string* charset) {
  DiskCache* cache = context ? context->getDiskCache() : nullptr;
  ResolvedResource resource;
  if (!cache || url.empty() || !cache->resolve(url, &resource)) return false;
  // The charset is looked up under the URL the cache resolved to, and under the requested one only
  // when the cache names none.
  if (charset) *charset = cache->getCharset(resource.url.empty() ? url : resource.url);
  *localPath = resource.localPath;
  return true;
}

// An empty charset is passed on as null. The string is built from the byte count, so NUL bytes in
// the file do not cut it short.
std::string readText(const std::string& path, const std::string& charset) {
  ByteBuffer bytes = FileManager::readFile(path, false, charset.empty() ? nullptr : charset.c_str());
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Fills the table through which lower layers reach files without depending on io. The constant
// true lets the caller return it as its own result.
bool registerResourceFiles() {
  ResourceFiles& files = resourceFiles();
  files.exists = [](const std::string& path) { return FileManager::exists(path); };
  files.readBytes = [](const std::string& path) { return FileManager::readFile(path, /*raw=*/true, nullptr); };
  files.readText = &readText;
  files.resolveCached = &resolveCached;
  files.makeTempFilePath = &makeTempFilePath;
  return true;
}

// Only stores functions; none of them runs here. They capture nothing and find their systems
// through the context they are given, so one table serves every context.
bool registerIoContextHooks() {
  ContextHooks& hooks = contextHooks();
  hooks.createMediaSystem = [](NativeContext* context) {
    context->media = ownLayer(new MediaSystem(context));
  };
  // Uses the media system without a check, as updateMedia does, so createMediaSystem must have run
  // and deleteMediaSystem must not.
  hooks.startMediaSystem = [](NativeContext* context) { context->media->init(); };
  hooks.deleteMediaSystem = [](NativeContext* context) { context->media.reset(); };
  hooks.updateMedia = [](NativeContext* context, float dt) { context->media->update(dt); };
  hooks.createDocumentLoader = [](NativeContext* context) {
    context->documentLoader =
        ObjectRef<DomParser>::adopt(new DomParser(new RuntimeDomDelegate(context)));
  };
  hooks.startDocumentLoader = [](NativeContext* context) {
    if (context->documentLoader) context->documentLoader->start();
  };
  hooks.clearDocumentLoader = [](NativeContext* context) {
    if (!context->documentLoader) return;
    // The loader is cleared while the context still refers to it; the reference is dropped
    // afterwards.
    context->documentLoader->clear();
    context->documentLoader.reset();
  };
  hooks.createNetwork = [](NativeContext* context) { context->network = ownLayer(new Network(context)); };
  // Needs createNetwork first: the pointer is not checked.
  hooks.startNetwork = [](NativeContext* context) { context->network->start(); };
  hooks.stopNetwork = [](NativeContext* context) {
    // The network is stopped before it is released. A later deleteNetwork then finds an empty
    // pointer and has nothing left to do.
    if (context->network) context->network->stop();
    context->network.reset();
  };
  hooks.deleteNetwork = [](NativeContext* context) { context->network.reset(); };
  hooks.pauseSystems = &pauseSystems;
  hooks.resumeSystems = &resumeSystems;
  hooks.initFileSystemRoots = [](NativeContext*) { initFileSystemRoots(); };
  hooks.resetRequestIds = [](NativeContext*) { resetRequestIdCounter(); };
  hooks.initWebStorage = [](NativeContext*) { LocalStorage::init(""); };
  hooks.loadEntryPage = &loadEntryPage;
  hooks.loadPlugin = &loadPlugin;
  hooks.releaseCanvasContexts = [](NativeContext*) { HTMLCanvasElement::releaseAllRenderingContexts(); };
  hooks.closeDatabases = [](NativeContext*) { SqliteHelper::closeAll(); };
  hooks.releaseWebStorage = [](NativeContext*) { LocalStorage::destroy(); };
  hooks.workDirectory = [] { return FileManager::getWorkDirectory(); };
  hooks.diskCache = [](NativeContext* context) -> DiskCache* {
    // The cache belongs to the network, so the answer is null before createNetwork and after
    // stopNetwork or deleteNetwork; do not keep the pointer past those.
    return context->network ? context->network->getDiskCache() : nullptr;
  };
  hooks.mainCanvasContext = &mainCanvasContext;
  hooks.presentOverlays = [](NativeContext*) {
    // Nothing is drawn, and no size is asked for, unless a holder is being presented.
    if (VideoViewHolder::presentedHolder()) {
      VideoViewHolder::drawPresented(ViewMetrics::getPixelWidth(), ViewMetrics::getPixelHeight());
    }
  };
  return registerResourceFiles();
}

}  // namespace

}  // namespace vorel

// Named by the link options of vorel_io (rt2/CMakeLists.txt).
extern "C" {
// A const at namespace scope has internal linkage in C++. Declaring it extern first gives it a
// symbol the linker can see, and extern "C" keeps its name unmangled for the link options.
extern const bool vorel_io_context_hooks;
// The initializer is a call, so registration runs during static initialization and must not rely
// on anything that main sets up.
const bool vorel_io_context_hooks = vorel::registerIoContextHooks();
}

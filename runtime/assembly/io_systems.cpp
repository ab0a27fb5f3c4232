// The io layer's systems in every native context: the media system, the
// document loader, the network with its disk cache, web storage, databases
// and the entry page; and the files the layers below io read through it.

#include <memory>

#include "runtime/core/layer_systems.h"
#include "runtime/core/native_context.h"
#include "runtime/core/view_metrics.h"
#include "runtime/net/disk_cache.h"
#include "runtime/dom/dom_parser.h"
#include "runtime/dom/entry_page.h"
#include "runtime/files/game_files.h"
#include "runtime/dom/html_canvas_element.h"
#include "runtime/storage/local_storage.h"
#include "runtime/media/media_system.h"
#include "runtime/net/network.h"
#include "runtime/dom/runtime_dom_delegate.h"
#include "runtime/storage/open_databases.h"
#include "runtime/assembly/layer_parts.h"

namespace vorel {

namespace {

// Fills, drives and empties the io slots of whichever context is passed in. It has no fields of
// its own, so one constant instance serves all contexts. The start methods for media and network
// and updateMedia use their slot unchecked and need the matching create call first; the stop,
// clear, pause and resume methods accept an empty slot, as a context may be torn down without
// having been started.
class IoLayer final : public IoSystems {
 public:
  void createMediaSystem(NativeContext& context) const override {
    context.media = ownLayer(new MediaSystem(&context));
  }
  void startMediaSystem(NativeContext& context) const override { context.media->init(); }
  void deleteMediaSystem(NativeContext& context) const override { context.media.reset(); }
  void updateMedia(NativeContext& context, float dt) const override { context.media->update(dt); }
  void createDocumentLoader(NativeContext& context) const override {
    context.documentLoader = ObjectRef<DomParser>::adopt(new DomParser(new RuntimeDomDelegate(&context), &context));
  }
  void startDocumentLoader(NativeContext& context) const override {
    if (context.documentLoader) context.documentLoader->start();
  }
  void clearDocumentLoader(NativeContext& context) const override {
    if (!context.documentLoader) return;
    // Cleared while the context still holds the loader, then let go; after the reset there would
    // be nothing left to call clear on.
    context.documentLoader->clear();
    context.documentLoader.reset();
  }
  void createNetwork(NativeContext& context) const override {
    context.network = ownLayer(new Network(&context));
  }
  void startNetwork(NativeContext& context) const override { context.network->start(); }
  void stopNetwork(NativeContext& context) const override {
    // The network stops while context.network still points to it, so code that looks it up during
    // the stop finds it. deleteNetwork drops it without this step.
    if (context.network) context.network->stop();
    context.network.reset();
  }
  void deleteNetwork(NativeContext& context) const override { context.network.reset(); }
  void pauseSystems(NativeContext& context) const override {
    if (context.network) context.network->pause();
    if (context.media) context.media->pause();
  }
  void resumeSystems(NativeContext& context) const override {
    if (context.network) context.network->resume();
    if (context.media) context.media->resume();
  }
  void initFileSystemRoots(NativeContext& context) const override {
    if (context.files) context.files->makeFileSystemRoots();
  }
  void initWebStorage(NativeContext& context) const override { LocalStorage::of(context).open(""); }
  void loadEntryPage(NativeContext& context, const std::string& entryUrl) const override {
    // The qualifier is needed: inside the class the plain name finds this method, which hides the
    // free function.
    vorel::loadEntryPage(&context, entryUrl);
  }
  void loadPlugin(NativeContext& context) const override { vorel::loadPlugin(&context); }
  void releaseCanvasContexts(NativeContext& context) const override {
    HTMLCanvasElement::releaseAllRenderingContexts(context);
  }
  void closeDatabases(NativeContext& context) const override {
    if (context.databases) context.databases->closeAll();
  }
  void releaseWebStorage(NativeContext& context) const override { context.webStorage.reset(); }
  std::string workDirectory(NativeContext& context) const override {
    return context.files ? context.files->workDirectory() : std::string();
  }
  DiskCache* diskCache(NativeContext& context) const override {
    // The cache is reached through the network, so it is null before createNetwork and after
    // stopNetwork.
    return context.network ? context.network->getDiskCache() : nullptr;
  }
  std::shared_ptr<ResourceFiles> resourceFiles(NativeContext& context) const override { return context.files; }
  bool resolveCached(NativeContext& context, const std::string& url, std::string* localPath,
                     std::string* charset) const override {
    DiskCache* cache = context.getDiskCache();
    ResolvedResource resource;
    // On false neither output has been written. The null check must come before resolve, which is
    // called on the cache.
    if (!cache || url.empty() || !cache->resolve(url, &resource)) return false;
    // The charset is looked up under the URL the cache filled in, or under the asked one if that
    // is empty: asked for a and resolved to b, it reads the charset of b. charset may be null,
    // localPath may not.
    if (charset) *charset = cache->getCharset(resource.url.empty() ? url : resource.url);
    *localPath = resource.localPath;
    return true;
  }
  void makeTempFilePath(NativeContext& context, std::string* nativePath, std::string* scriptPath,
                        const std::string& extension) const override {
    if (context.files) return vorel::makeTempFilePath(*context.files, nativePath, scriptPath, extension);
    // Without run files a default GameFiles stands in for this one call.
    GameFiles none;
    vorel::makeTempFilePath(none, nativePath, scriptPath, extension);
  }
  // True with a null mainContext means there is no main canvas, which is not a failure; false
  // means a canvas was there but gave no context, or was gone after addToDocument.
  bool mainCanvasContext(NativeContext& context, CanvasRenderingContext** mainContext) const override {
    *mainContext = nullptr;
    HTMLCanvasElement* canvas = context.mainCanvas.get();
    if (!canvas) return true;
    if (!canvas->attached) canvas->addToDocument();
    // addToDocument may have replaced the main canvas.
    canvas = context.mainCanvas.get();
    *mainContext = canvas ? canvas->renderingContext() : nullptr;
    return *mainContext != nullptr;
  }
  void presentOverlays(NativeContext& context) const override {
    if (context.media) {
      context.media->videos()->drawPresented(context.viewMetrics.getPixelWidth(),
                                             context.viewMetrics.getPixelHeight());
    }
  }
};

}  // namespace

const IoSystems& ioLayerSystems() {
  // Never destroyed: contexts may still be torn down while the process
  // exits.
  static const auto* layer = new IoLayer();
  return *layer;
}

}  // namespace vorel

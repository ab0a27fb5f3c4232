// The io layer's systems in every native context: the media system, the
// document loader, the network with its disk cache, web storage, databases
// and the entry page; and the files the layers below io read through it.

#include <memory>
#include <mutex>

#include "rt2/core/layer_systems.h"
#include "rt2/core/native_context.h"
#include "rt2/core/resource_files.h"
#include "rt2/core/util/byte_buffer.h"
#include "rt2/core/view_metrics.h"
#include "rt2/io/disk_cache.h"
#include "rt2/io/dom_parser.h"
#include "rt2/io/entry_page.h"
#include "rt2/io/game_files.h"
#include "rt2/io/html_canvas_element.h"
#include "rt2/io/local_storage.h"
#include "rt2/io/media_system.h"
#include "rt2/io/network.h"
#include "rt2/io/runtime_dom_delegate.h"
#include "rt2/io/sqlite_helper.h"
#include "rt2/io/video/video_view_holder.h"
#include "rt2/runtime/layer_parts.h"

namespace vorel {

namespace {

// The table's reads go to the game files of the game last started: render
// and the script engine read images, fonts and scripts without a context at
// hand, workers among them (a context joins its workers before it goes).
// Without such files, absolute paths are plain files and relative ones lie
// in the bundle.
struct StartedGameFiles {
  std::mutex mutex;
  std::weak_ptr<GameFiles> files;
};

StartedGameFiles& startedGameFiles() {
  // Never destroyed: workers may read while the process exits.
  static auto* started = new StartedGameFiles();
  return *started;
}

void rememberStartedFiles(const NativeContext& context) {
  if (!context.files) return;
  StartedGameFiles& started = startedGameFiles();
  std::lock_guard<std::mutex> lock(started.mutex);
  started.files = context.files;
}

template <class Read>
auto withStartedFiles(Read read) {
  std::shared_ptr<GameFiles> files;
  {
    StartedGameFiles& started = startedGameFiles();
    std::lock_guard<std::mutex> lock(started.mutex);
    files = started.files.lock();
  }
  if (files) return read(*files);
  GameFiles none;
  return read(none);
}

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
    context.documentLoader->clear();
    context.documentLoader.reset();
  }
  void createNetwork(NativeContext& context) const override {
    // Every game starts its network: from here on the table reads its files.
    rememberStartedFiles(context);
    context.network = ownLayer(new Network(&context));
  }
  void startNetwork(NativeContext& context) const override { context.network->start(); }
  void stopNetwork(NativeContext& context) const override {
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
    vorel::loadEntryPage(&context, entryUrl);
  }
  void loadPlugin(NativeContext& context) const override { vorel::loadPlugin(&context); }
  void releaseCanvasContexts(NativeContext& context) const override {
    HTMLCanvasElement::releaseAllRenderingContexts(context);
  }
  void closeDatabases(NativeContext&) const override { SqliteHelper::closeAll(); }
  void releaseWebStorage(NativeContext& context) const override { context.webStorage.reset(); }
  std::string workDirectory(NativeContext& context) const override {
    return context.files ? context.files->workDirectory() : std::string();
  }
  DiskCache* diskCache(NativeContext& context) const override {
    return context.network ? context.network->getDiskCache() : nullptr;
  }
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
    if (VideoViewHolder::presentedHolder()) {
      VideoViewHolder::drawPresented(context.viewMetrics.getPixelWidth(), context.viewMetrics.getPixelHeight());
    }
  }
};

bool resolveCached(NativeContext* context, const std::string& url, std::string* localPath,
                   std::string* charset) {
  DiskCache* cache = context ? context->getDiskCache() : nullptr;
  ResolvedResource resource;
  if (!cache || url.empty() || !cache->resolve(url, &resource)) return false;
  if (charset) *charset = cache->getCharset(resource.url.empty() ? url : resource.url);
  *localPath = resource.localPath;
  return true;
}

std::string readText(const std::string& path, const std::string& charset) {
  ByteBuffer bytes = withStartedFiles(
      [&](GameFiles& files) { return files.readFile(path, false, charset.empty() ? nullptr : charset.c_str()); });
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

const IoSystems& ioLayerSystems() {
  // Never destroyed: contexts may still be torn down while the process
  // exits.
  static const auto* layer = new IoLayer();
  return *layer;
}

void connectResourceFiles() {
  ResourceFiles& files = resourceFiles();
  files.exists = [](const std::string& path) {
    return withStartedFiles([&](GameFiles& current) { return current.exists(path); });
  };
  files.readBytes = [](const std::string& path) {
    return withStartedFiles([&](GameFiles& current) { return current.readFile(path, /*raw=*/true, nullptr); });
  };
  files.readText = &readText;
  files.resolveCached = &resolveCached;
  files.makeTempFilePath = [](NativeContext* context, std::string* nativePath, std::string* scriptPath,
                              const std::string& extension) {
    if (context && context->files) return makeTempFilePath(*context->files, nativePath, scriptPath, extension);
    GameFiles none;
    makeTempFilePath(none, nativePath, scriptPath, extension);
  };
}

}  // namespace vorel

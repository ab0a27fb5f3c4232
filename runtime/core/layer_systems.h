#pragma once
// What the native context asks of the systems of the layers above core.
// The context owns the image system, the GL context, fonts, the
// 2D context and the display list (render) and the media system, document
// loader, network, storage and entry page (io), but core only declares
// their types: it calls them through the two interfaces below, which the
// runtime's composition root implements and each program's main hands to
// the contexts it makes (runtime/assembly/runtime.h). A context without one of them lacks those systems: the step
// does nothing and a query answers "none", as a context without that system
// always did (the tests of core run that way). Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "runtime/core/run_parts.h"

namespace vorel {

namespace device {
class Device;
}

class AppFolders;
class CanvasRenderingContext;
struct CanvasContextKinds;
class CoreObject;
class DiskCache;
class GameFiles;
class SessionStores;
class NativeContext;
class NotificationBus;
class ReachabilityMonitor;
class ResourceFiles;
class RuntimeOptions;
class Shared2dContext;
struct ScriptInstallers;

class RenderSystems {
 public:
  virtual ~RenderSystems() = default;
  virtual void createImageSystem(NativeContext& context) const = 0;
  virtual void startImageSystem(NativeContext& context) const = 0;
  virtual void deleteImageSystem(NativeContext& context) const = 0;
  // The image cache; its creation also starts the draw-call counters afresh.
  virtual void createImageCache(NativeContext& context) const = 0;
  virtual void deleteImageCache(NativeContext& context) const = 0;
  virtual void tearDownDisplayList(NativeContext& context) const = 0;
  virtual void clearFontCaches(NativeContext& context) const = 0;
  // Rebinds the main framebuffer, re-applies viewport and scissor and
  // clears the GL context's received-drawing flag.
  virtual void prepareFrame(NativeContext& context) const = 0;
  virtual void makeGLContextCurrent(NativeContext& context) const = 0;
  virtual void deleteGLContext(NativeContext& context) const = 0;
  // Whether drawing reached the main GL context in this frame, and whether
  // a rendering context is attached to it for presenting.
  virtual bool frameReceivedDrawing(NativeContext& context) const = 0;
  virtual bool renderingContextAttached(NativeContext& context) const = 0;
  // Shows the frame: the main canvas's 2D context (when `mainContext` is
  // one) hands its texture to the drawing buffer, which is blitted to the
  // screen framebuffer.
  virtual void presentFrame(NativeContext& context, CanvasRenderingContext* mainContext) const = 0;
  // A new shared 2D context; *owner receives the same object as the
  // counted base the context holds.
  virtual Shared2dContext* createShared2dContext(NativeContext& context, CoreObject** owner) const = 0;
};

class IoSystems {
 public:
  virtual ~IoSystems() = default;
  virtual void createMediaSystem(NativeContext& context) const = 0;
  virtual void startMediaSystem(NativeContext& context) const = 0;
  virtual void deleteMediaSystem(NativeContext& context) const = 0;
  virtual void updateMedia(NativeContext& context, float dt) const = 0;
  virtual void createDocumentLoader(NativeContext& context) const = 0;
  virtual void startDocumentLoader(NativeContext& context) const = 0;
  // Clears the loader's queue and drops it.
  virtual void clearDocumentLoader(NativeContext& context) const = 0;
  virtual void createNetwork(NativeContext& context) const = 0;
  virtual void startNetwork(NativeContext& context) const = 0;
  // Stops the network's transfers and deletes it.
  virtual void stopNetwork(NativeContext& context) const = 0;
  virtual void deleteNetwork(NativeContext& context) const = 0;
  // The network, then the media system.
  virtual void pauseSystems(NativeContext& context) const = 0;
  virtual void resumeSystems(NativeContext& context) const = 0;
  virtual void initFileSystemRoots(NativeContext& context) const = 0;
  virtual void initWebStorage(NativeContext& context) const = 0;
  // Requests the page at the URL and hands it to the document loader.
  virtual void loadEntryPage(NativeContext& context, const std::string& entryUrl) const = 0;
  virtual void loadPlugin(NativeContext& context) const = 0;
  // Breaks every canvas and rendering-context pair.
  virtual void releaseCanvasContexts(NativeContext& context) const = 0;
  virtual void closeDatabases(NativeContext& context) const = 0;
  virtual void releaseWebStorage(NativeContext& context) const = 0;
  virtual std::string workDirectory(NativeContext& context) const = 0;
  virtual DiskCache* diskCache(NativeContext& context) const = 0;
  // The context's game files for the layers below io
  // (runtime/core/resource_files.h); null without files.
  virtual std::shared_ptr<ResourceFiles> resourceFiles(NativeContext& context) const = 0;
  // The local file of a URL in the context's disk cache and its charset;
  // false when it is not cached there.
  virtual bool resolveCached(NativeContext& context, const std::string& url, std::string* localPath,
                             std::string* charset) const = 0;
  // A new temporary file in the context's game files: native path and the
  // path scripts see.
  virtual void makeTempFilePath(NativeContext& context, std::string* nativePath, std::string* scriptPath,
                                const std::string& extension) const = 0;
  // The main canvas's rendering context for the present step (null without
  // a main canvas); a main canvas not yet in the document is added first.
  // False when there is a main canvas without a context: nothing to show.
  virtual bool mainCanvasContext(NativeContext& context, CanvasRenderingContext** mainContext) const = 0;
  // What plays over the game's picture (a presented video).
  virtual void presentOverlays(NativeContext& context) const = 0;
};

// What each new native context takes: the systems of render and io, the
// kinds of canvas rendering context and the script classes its engine
// installs. The composition root assembles them
// (runtime/assembly/runtime.h) and each program's main hands them to whatever
// makes contexts; parts left empty leave those systems out.
struct RuntimeParts {
  const RenderSystems* render = nullptr;
  const IoSystems* io = nullptr;
  const CanvasContextKinds* canvasKinds = nullptr;
  const ScriptInstallers* scripts = nullptr;
  // The parts of each run, in the order they start (runtime/core/run_parts.h);
  // empty: a context starts and stops no part.
  RunParts runParts;
  // The game's files (work folder, packages, kept replies) the contexts
  // made from these parts read; shared with each of them.
  std::shared_ptr<GameFiles> files;
  // The pages' sessionStorage maps, kept across a stop and start of the
  // runtime and shared with each context (none: each context keeps its own).
  std::shared_ptr<SessionStores> sessions;
  // The options of the runs of those contexts, which the host fills before
  // start; shared with each of them (empty: each has options of its own).
  std::shared_ptr<RuntimeOptions> options;
  // Told each step of start, frame and teardown of the contexts and
  // players made from these parts (tests follow the order); may be empty.
  std::function<void(const char* step)> trace;
  // The application's folders (data root, bundle) the contexts and players
  // made from these parts keep their files in; none: those the environment
  // names.
  std::shared_ptr<const AppFolders> folders;
  // The program's notification bus the contexts and players made from
  // these parts post on and listen to; none: each player (or context
  // alone) has one of its own.
  std::shared_ptr<NotificationBus> bus;
  // The program's device (its screen, orientation, clipboard, audio
  // session, idle timer) the contexts and players made from these parts
  // read and report into; none: each player (or context alone) has one of
  // its own.
  std::shared_ptr<device::Device> device;
  // The program's network reachability monitor the players made from these
  // parts listen to; none: each player watches with one of its own.
  std::shared_ptr<ReachabilityMonitor> reachability;
};

}  // namespace vorel

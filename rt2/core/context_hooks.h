#pragma once
// The native context's calls into the systems of the layers above core.
// The context owns and orders the image system, the GL context, fonts, the
// 2D context and the display list (render) and the media system, document
// loader, network, storage and entry page (io), but core only declares
// their types: each layer fills its slots of this table once, from a static
// initialiser (rt2/render/render_context_hooks.cpp,
// rt2/io/io_context_hooks.cpp), and every program that links the layer's
// library runs it (rt2/CMakeLists.txt keeps the registering file in each
// link). An empty slot is a system this program does not have: the step
// does nothing and a query answers "none", as a context without that system
// always did. Filled before main; read on the main thread.

#include <cstdint>
#include <string>

namespace vorel {

class CanvasRenderingContext;
class CoreObject;
class DiskCache;
class NativeContext;
class Shared2dContext;

using ContextStep = void (*)(NativeContext* context);

struct ContextHooks {
  // ---- render ---------------------------------------------------------------
  ContextStep createImageSystem = nullptr;
  ContextStep startImageSystem = nullptr;
  ContextStep deleteImageSystem = nullptr;
  // The image cache; its creation also starts the draw-call counters afresh.
  ContextStep createImageCache = nullptr;
  ContextStep deleteImageCache = nullptr;
  ContextStep tearDownDisplayList = nullptr;
  ContextStep clearFontCaches = nullptr;
  // Rebinds the main framebuffer, re-applies viewport and scissor and
  // clears the GL context's received-drawing flag.
  ContextStep prepareFrame = nullptr;
  ContextStep makeGLContextCurrent = nullptr;
  ContextStep deleteGLContext = nullptr;
  // Whether drawing reached the main GL context in this frame, and whether
  // a rendering context is attached to it for presenting.
  bool (*frameReceivedDrawing)(NativeContext* context) = nullptr;
  bool (*renderingContextAttached)(NativeContext* context) = nullptr;
  // Shows the frame: the main canvas's 2D context (when `mainContext` is
  // one) hands its texture to the drawing buffer, which is blitted to the
  // screen framebuffer.
  void (*presentFrame)(NativeContext* context, CanvasRenderingContext* mainContext) = nullptr;
  // A new shared 2D context; *owner receives the same object as the
  // counted base the context holds.
  Shared2dContext* (*createShared2dContext)(NativeContext* context, CoreObject** owner) = nullptr;

  // ---- io -------------------------------------------------------------------
  ContextStep createMediaSystem = nullptr;
  ContextStep startMediaSystem = nullptr;
  ContextStep deleteMediaSystem = nullptr;
  void (*updateMedia)(NativeContext* context, float dt) = nullptr;
  ContextStep createDocumentLoader = nullptr;
  ContextStep startDocumentLoader = nullptr;
  // Clears the loader's queue and drops it.
  ContextStep clearDocumentLoader = nullptr;
  ContextStep createNetwork = nullptr;
  ContextStep startNetwork = nullptr;
  // Stops the network's transfers and deletes it.
  ContextStep stopNetwork = nullptr;
  ContextStep deleteNetwork = nullptr;
  // The network, then the media system.
  ContextStep pauseSystems = nullptr;
  ContextStep resumeSystems = nullptr;
  ContextStep initFileSystemRoots = nullptr;
  ContextStep resetRequestIds = nullptr;
  ContextStep initWebStorage = nullptr;
  ContextStep loadEntryPage = nullptr;
  ContextStep loadPlugin = nullptr;
  // Breaks every canvas and rendering-context pair.
  ContextStep releaseCanvasContexts = nullptr;
  ContextStep closeDatabases = nullptr;
  ContextStep releaseWebStorage = nullptr;
  std::string (*workDirectory)() = nullptr;
  DiskCache* (*diskCache)(NativeContext* context) = nullptr;
  // The main canvas's rendering context for the present step (null without
  // a main canvas); a main canvas not yet in the document is added first.
  // False when there is a main canvas without a context: nothing to show.
  bool (*mainCanvasContext)(NativeContext* context, CanvasRenderingContext** mainContext) = nullptr;
  // What plays over the game's picture (a presented video).
  ContextStep presentOverlays = nullptr;
};

// The process-wide table.
ContextHooks& contextHooks();

// Runs a step when its slot is filled.
inline void runContextStep(ContextStep step, NativeContext* context) {
  if (step) step(context);
}

}  // namespace vorel

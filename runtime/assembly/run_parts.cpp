// The parts of every run, in the order they start; a run stops them in the
// reverse order (runtime/core/run_parts.h). Each stop tolerates a part that
// is not there, since a context deleted without a stop runs them all.
//
// What the order keeps:
// - the image system and the render state made on first use (canvas
//   contexts, fonts, display list, image cache) come first and stop last,
//   so nothing that still holds an image or a GL object outlives them;
// - the async tasks start before whatever posts to their main-thread queue
//   (media, document loader, network) and stop after it; their stop drops
//   unrun completions, which give back what they hold (a loading image);
// - the script engine starts after every system its scripts reach and
//   stops before any of them, so no script runs into a stopped part and
//   its teardown (unbinding every bound object) meets them all still there.

#include "runtime/assembly/layer_parts.h"

#include "runtime/core/alerts.h"
#include "runtime/core/async_tasks.h"
#include "runtime/core/context_systems.h"
#include "runtime/core/layer_systems.h"
#include "runtime/core/native_context.h"
#include "runtime/core/timers.h"
#include "runtime/core/touch_system.h"

namespace vorel {

namespace {

const RenderSystems& render() { return renderLayerSystems(); }
const IoSystems& io() { return ioLayerSystems(); }

const RunPart kRunParts[] = {
    {"image system",
     [](NativeContext& c) {
       render().createImageSystem(c);
       render().startImageSystem(c);
     },
     [](NativeContext& c) { render().deleteImageSystem(c); }},
    {"canvas contexts", nullptr,
     [](NativeContext& c) {
       // Every canvas holds its rendering context and the context its
       // canvas; the pairs are broken so neither outlives the run.
       io().releaseCanvasContexts(c);
       c.releaseShared2dContext();
     }},
    {"font caches", nullptr, [](NativeContext& c) { render().clearFontCaches(c); }},
    {"image cache", [](NativeContext& c) { render().createImageCache(c); },
     [](NativeContext& c) { render().deleteImageCache(c); }},
    {"display list", nullptr,
     [](NativeContext& c) {
       if (c.displayListHost) render().tearDownDisplayList(c);
     }},
    {"web storage", nullptr,
     [](NativeContext& c) {
       io().closeDatabases(c);
       io().releaseWebStorage(c);
     }},
    {"log file", nullptr, [](NativeContext& c) { c.closeOwnLogFile(); }},
    {"alerts", nullptr, [](NativeContext& c) { c.alerts->dismiss(); }},
    {"async tasks",
     [](NativeContext& c) {
       c.asyncTasks = std::make_unique<AsyncTaskSystem>(&c);
       c.asyncTasks->start();
     },
     [](NativeContext& c) { c.asyncTasks.reset(); }},
    {"timers",
     [](NativeContext& c) {
       c.timers = std::make_unique<Timers>();
       c.timers->start();
     },
     [](NativeContext& c) {
       if (c.timers) c.timers->clear();
       c.timers.reset();
     }},
    {"media system",
     [](NativeContext& c) {
       io().createMediaSystem(c);
       io().startMediaSystem(c);
     },
     [](NativeContext& c) { io().deleteMediaSystem(c); }},
    {"touch system",
     [](NativeContext& c) {
       c.touch.reset(createTouchSystem(&c));
       startTouchSystem(c.touch.get());
     },
     [](NativeContext& c) { c.touch.reset(); }},
    {"text input", [](NativeContext& c) { startTextInput(c.textInput.get()); },
     [](NativeContext& c) { c.textInput.reset(); }},
    {"document loader", [](NativeContext& c) { io().createDocumentLoader(c); },
     [](NativeContext& c) { io().clearDocumentLoader(c); }},
    {"network",
     [](NativeContext& c) {
       io().createNetwork(c);
       io().startNetwork(c);
     },
     [](NativeContext& c) { io().stopNetwork(c); }},
    {"script engine", [](NativeContext& c) { c.startScriptEngine(); },
     [](NativeContext& c) { c.stopScriptEngine(); }},
    {"performance clock", [](NativeContext& c) { c.performance.start(); }, nullptr},
    {"splash", [](NativeContext& c) { c.showSplash(); }, [](NativeContext& c) { c.removeSplash(); }},
};

}  // namespace

RunParts runParts() { return kRunParts; }

}  // namespace vorel

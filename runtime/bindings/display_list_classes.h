#pragma once
// The script classes whose objects own display-list resources: "NrNode" (a
// node), "NativeBitmapData" (bitmap data), "NativeFilter" (a filter) and
// "NativeRenderBuffer" (a render buffer). Scripts construct them with new on
// vorel_native; each keeps its resource's id readable as `nativeId`.
//
// Each resource is made in the display-list host of the script call's
// context and stays in its tables. When a wrapper dies, its resource is not
// freed on the spot: with a display list it is queued and released at the
// end of the next executed render, so nothing the current frame refers to
// goes away mid-frame. When the resource
// goes first (a release command, a dispose, teardown) the object only forgets
// it.

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>

#include "runtime/core/core_object.h"
#include "runtime/render/displaylist/display_bitmap_data.h"
#include "runtime/render/displaylist/display_object.h"

namespace vorel {

class DisplayFilter;
class DisplayList;
class DisplayListRenderer;
class DisplayRenderBuffer;
struct DisplayListHost;
struct ScriptInstallSite;

class DisplayNode : public CoreObject, public DisplayResourceOwner {
 public:
  // Makes the node of the type in the host (none for an unknown type or
  // without a host: an engine with no native context).
  DisplayNode(DisplayListHost* host, int32_t type);
  ~DisplayNode() override;
  void onResourceReleased() override { node = nullptr; }
  // The node's id, or -1 when there is none.
  int32_t nativeId() const;

  int32_t type;
  DisplayObject* node = nullptr;
};

class NativeBitmapData : public CoreObject, public DisplayResourceOwner {
 public:
  // New bitmap data in the host's display list (none before nrInit or
  // without a host).
  explicit NativeBitmapData(DisplayListHost* host);
  ~NativeBitmapData() override;
  void onResourceReleased() override {}
  // The bitmap data's id, or -1 once disposed.
  int32_t nativeId() const;

  DisplayBitmapDataRef bitmapData;

 private:
  // Reached only while the data lives, which the host's list outlives.
  DisplayListHost* host_;
};

class NativeFilter : public CoreObject, public DisplayResourceOwner {
 public:
  // A filter in the host's table (none without a host).
  explicit NativeFilter(DisplayListHost* host);
  ~NativeFilter() override;
  void onResourceReleased() override { filter = nullptr; }
  int32_t nativeId() const;

  DisplayFilter* filter = nullptr;
};

class NativeRenderBuffer : public CoreObject, public DisplayResourceOwner {
 public:
  // A render buffer on the renderer's GL context (none without a renderer).
  explicit NativeRenderBuffer(DisplayListRenderer* renderer);
  ~NativeRenderBuffer() override;
  void onResourceReleased() override { renderBuffer = nullptr; }
  int32_t nativeId() const;

  DisplayRenderBuffer* renderBuffer = nullptr;
};

// The engine classes (made once per process).
JSClassRef displayNodeClass();
JSClassRef nativeBitmapDataClass();
JSClassRef nativeFilterClass();
JSClassRef nativeRenderBufferClass();

// Puts the four constructors on vorel_native (the engine's set-up runs it
// through the class registry).
void installDisplayListClasses(const ScriptInstallSite& site);

}  // namespace vorel

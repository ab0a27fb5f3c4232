#pragma once
// Makes the node for a node type number given by a script.

#include <cstdint>

#include "runtime/render/displaylist/display_object.h"

namespace vorel {

// Node type numbers.
enum DisplayNodeType : int32_t {
  kDisplayTypeContainer = 0,
  kDisplayTypeBitmap = 1,
  kDisplayTypeTextField = 7,
  kDisplayTypeGraphics = 8,
  kDisplayTypeShape = 9,
  kDisplayTypeParticleSystem = 10,
  kDisplayTypeBitmapNode = 11,
  kDisplayTypeMesh = 12,
  kDisplayTypeStage = 13,
  kDisplayTypeArmatureDisplay = 14,
};

// The new node (already in the host's node table), or null with the log
// line "create unknown type(%d) node" for a type this runtime cannot make. A
// stage becomes the render root of the host's display list; one made before
// nrInit (scripts may build their stage first) is kept by the host
// (keepStageForInit) and becomes it at nrInit.
DisplayObject* makeDisplayObject(DisplayListHost& host, int32_t type);

}  // namespace vorel

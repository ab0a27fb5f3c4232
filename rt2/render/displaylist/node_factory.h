#pragma once
// Makes the node for a node type number given by a script.

#include <cstdint>

#include "rt2/render/displaylist/nr_display_object.h"

namespace vorel {

// Node type numbers.
enum NrNodeType : int32_t {
  kNrTypeContainer = 0,
  kNrTypeBitmap = 1,
  kNrTypeTextField = 7,
  kNrTypeGraphics = 8,
  kNrTypeShape = 9,
  kNrTypeParticleSystem = 10,
  kNrTypeBitmapNode = 11,
  kNrTypeMesh = 12,
  kNrTypeStage = 13,
  kNrTypeArmatureDisplay = 14,
};

// The new node (already in the node table), or null with the log line
// "create unknown type(%d) node" for a type this runtime cannot make. A stage
// becomes the current display list's render root; one made before nrInit
// (scripts may build their stage first) becomes it at nrInit.
NrDisplayObject* nrCreateNode(int32_t type);

class NrStage;
// The newest stage made while no display list existed, if it still lives;
// asking forgets it.
NrStage* nrTakeStageMadeBeforeInit();

}  // namespace vorel

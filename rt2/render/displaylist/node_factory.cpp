/*
 * Turns a script's type number into a newly allocated node. A stage is also connected to the
 * display list: directly when one is current, otherwise by keeping its id until initialisation
 * asks for it.
 */
#include "rt2/render/displaylist/node_factory.h"

#include "platform/foundation/log.h"
#include "rt2/render/displaylist/display_list.h"
#include "rt2/render/displaylist/nr_bitmap.h"
#include "rt2/render/displaylist/nr_container.h"
#include "rt2/render/displaylist/nr_graphics.h"
#include "rt2/render/displaylist/nr_particle_system.h"
#include "rt2/render/displaylist/nr_text_field.h"

namespace vorel {

namespace {
// An id instead of a pointer, so a stage deleted in the meantime is looked up, not dereferenced. A
// later early stage overwrites it.
uint32_t stageMadeBeforeInit = 0;
}  // namespace

NrStage* nrTakeStageMadeBeforeInit() {
  NrDisplayObject* node = nrNodeById(static_cast<int32_t>(stageMadeBeforeInit));
  stageMadeBeforeInit = 0;
  // The cast also gives null for a missing node or one that is not a stage.
  return dynamic_cast<NrStage*>(node);
}

NrDisplayObject* nrCreateNode(int32_t type) {
  switch (type) {
    case kNrTypeContainer:
      return new NrContainer();
    case kNrTypeBitmap:
      return new NrBitmap();
    case kNrTypeGraphics:
      return new NrGraphics();
    case kNrTypeShape:
      return new NrShape();
    case kNrTypeBitmapNode:
      return new NrBitmapNode();
    case kNrTypeMesh:
      return new NrMesh();
    case kNrTypeStage: {
      auto* stage = new NrStage();
      if (DisplayList* list = currentDisplayList()) {
        list->setStage(stage);
      } else {
        stageMadeBeforeInit = stage->id();
      }
      return stage;
    }
    case kNrTypeArmatureDisplay:
      return new NrArmatureDisplay();
    case kNrTypeTextField:
      return new NrTextField();
    case kNrTypeParticleSystem:
      return new NrGravityParticleSystem();
    default:
      logMessage(LOG_ERROR, "create unknown type(%d) node", type);
      // Callers have to handle null, as the number comes from a script.
      return nullptr;
  }
}

}  // namespace vorel

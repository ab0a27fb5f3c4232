#include "rt2/render/displaylist/node_factory.h"

#include "rt2/core/log.h"
#include "rt2/render/displaylist/display_list.h"
#include "rt2/render/displaylist/nr_bitmap.h"
#include "rt2/render/displaylist/nr_container.h"
#include "rt2/render/displaylist/nr_graphics.h"

namespace vorel {

namespace {
uint32_t stageMadeBeforeInit = 0;
}  // namespace

NrStage* nrTakeStageMadeBeforeInit() {
  NrDisplayObject* node = nrNodeById(static_cast<int32_t>(stageMadeBeforeInit));
  stageMadeBeforeInit = 0;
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
    default:
      // Text fields (7) and particle systems (10) are drawn by the renderer's
      // own node classes; until those are linked in they are unknown here.
      logMessage(LOG_ERROR, "create unknown type(%d) node", type);
      return nullptr;
  }
}

}  // namespace vorel

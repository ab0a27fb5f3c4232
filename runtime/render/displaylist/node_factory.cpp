#include "runtime/render/displaylist/node_factory.h"

#include "platform/foundation/log.h"
#include "runtime/render/displaylist/display_list.h"
#include "runtime/render/displaylist/display_bitmap.h"
#include "runtime/render/displaylist/display_container.h"
#include "runtime/render/displaylist/display_graphics.h"
#include "runtime/render/displaylist/display_particle_system.h"
#include "runtime/render/displaylist/display_text_field.h"

namespace vorel {

DisplayObject* makeDisplayObject(int32_t type) {
  switch (type) {
    case kDisplayTypeContainer:
      return new DisplayContainer();
    case kDisplayTypeBitmap:
      return new DisplayBitmap();
    case kDisplayTypeGraphics:
      return new DisplayGraphics();
    case kDisplayTypeShape:
      return new DisplayShape();
    case kDisplayTypeBitmapNode:
      return new DisplayBitmapNode();
    case kDisplayTypeMesh:
      return new DisplayMesh();
    case kDisplayTypeStage: {
      auto* stage = new DisplayStage();
      if (DisplayList* list = currentDisplayList()) list->setStage(stage);
      return stage;
    }
    case kDisplayTypeArmatureDisplay:
      return new DisplayArmatureDisplay();
    case kDisplayTypeTextField:
      return new DisplayTextField();
    case kDisplayTypeParticleSystem:
      return new DisplayGravityParticleSystem();
    default:
      logMessage(LOG_ERROR, "create unknown type(%d) node", type);
      return nullptr;
  }
}

}  // namespace vorel

/*
 * Turns a script's type number into a newly constructed node through one switch, with each node
 * bound to the host it is given. A stage has a second step, since it is also handed to the host's
 * display list.
 */
#include "runtime/render/displaylist/node_factory.h"

#include "platform/foundation/log.h"
#include "runtime/render/displaylist/display_list_host.h"
#include "runtime/render/displaylist/display_bitmap.h"
#include "runtime/render/displaylist/display_container.h"
#include "runtime/render/displaylist/display_graphics.h"
#include "runtime/render/displaylist/display_particle_system.h"
#include "runtime/render/displaylist/display_text_field.h"

namespace vorel {

DisplayObject* makeDisplayObject(DisplayListHost& host, int32_t type) {
  switch (type) {
    case kDisplayTypeContainer:
      return new DisplayContainer(host);
    case kDisplayTypeBitmap:
      return new DisplayBitmap(host);
    case kDisplayTypeGraphics:
      return new DisplayGraphics(host);
    case kDisplayTypeShape:
      return new DisplayShape(host);
    case kDisplayTypeBitmapNode:
      return new DisplayBitmapNode(host);
    case kDisplayTypeMesh:
      return new DisplayMesh(host);
    case kDisplayTypeStage: {
      auto* stage = new DisplayStage(host);
      // The host may have no list yet; the stage is then still built and returned, just not set as
      // a root here.
      if (host.list) host.list->setStage(stage);
      return stage;
    }
    case kDisplayTypeArmatureDisplay:
      return new DisplayArmatureDisplay(host);
    case kDisplayTypeTextField:
      return new DisplayTextField(host);
    case kDisplayTypeParticleSystem:
      return new DisplayGravityParticleSystem(host);
    // Numbers 2 to 6, negative ones and those above 14 end here, so a caller must be ready for
    // null.
    default:
      logMessage(LOG_ERROR, "create unknown type(%d) node", type);
      return nullptr;
  }
}

}  // namespace vorel

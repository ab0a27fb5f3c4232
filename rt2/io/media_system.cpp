#include "rt2/io/media_system.h"

#include "rt2/core/log.h"

namespace vorel {

bool MediaSystem::init() {
  logMessage(LOG_WARNING, "media: no audio engine in this build; sound is off");
  return false;
}

void MediaSystem::update(float /*dt*/) {}
void MediaSystem::pause() {}
void MediaSystem::resume() {}

}  // namespace vorel

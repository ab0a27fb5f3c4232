#include "rt2/core/context_hooks.h"

namespace vorel {

ContextHooks& contextHooks() {
  // Never destroyed: static initialisers of other libraries fill it, and
  // contexts may still be torn down while the process exits.
  static auto* hooks = new ContextHooks();
  return *hooks;
}

}  // namespace vorel

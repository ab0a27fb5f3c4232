#pragma once
// The root's implementations of what the native context asks of render
// and io (runtime/core/layer_systems.h), io's files for the layers below it among them.

#include "runtime/core/run_parts.h"

namespace vorel {

class IoSystems;
class RenderSystems;

const RenderSystems& renderLayerSystems();
const IoSystems& ioLayerSystems();
// The parts of every run in their start order (run_parts.cpp).
RunParts runParts();

}  // namespace vorel

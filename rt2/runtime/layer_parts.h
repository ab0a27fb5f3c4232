#pragma once
// The root's implementations of what the native context asks of render
// and io (rt2/core/layer_systems.h), and io's files for the layers below it.

namespace vorel {

class IoSystems;
class RenderSystems;

const RenderSystems& renderLayerSystems();
const IoSystems& ioLayerSystems();
// Fills rt2/core/resource_files.h with io's file manager and disk cache.
void connectResourceFiles();

}  // namespace vorel

#pragma once
// The runtime's composition root: the one place that assembles the layers
// of the runtime, which the layers themselves never do. Every program that
// runs a game (vorel-player, vorel-app) and every test or benchmark that
// makes a native context calls assembleRuntime() once, at the start, before
// the first context. It returns the parts each new native context takes
// (runtime/core/layer_systems.h): the systems of render (image system and
// cache, GL context, fonts, shared 2D context, display list) and of io
// (media, document loader, network and disk cache, storage, databases,
// entry page, and the run's game files as the layers below io read them,
// runtime/core/resource_files.h), the canvas element's makers of 2D and WebGL
// contexts and its pixel encoder (runtime/core/rendering_context.h), a new
// GameFiles for the run, and, unless left out, the script classes and the
// vorel_native functions of the bindings, from one written-out list.
// The program's main hands them down to what makes its contexts (the game
// player through the runtime facade). The systems and lists are constant
// tables, built once and shared.
// Calling it again gives the same tables with new game files. Main thread,
// before any context.

#include "runtime/core/layer_systems.h"

namespace vorel {

struct ScriptInstallers;

struct RuntimeAssembly {
  // False leaves the bindings out: contexts get the systems but their
  // engines install no script class or vorel_native function (the tests of
  // the layers below the bindings run so).
  bool scriptClasses = true;
};

RuntimeParts assembleRuntime(const RuntimeAssembly& assembly = {});

// The written-out list of the bindings' function groups and class families,
// in installation order (runtime/assembly/script_families.cpp).
const ScriptInstallers& scriptFamilies();

}  // namespace vorel

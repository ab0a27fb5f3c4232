#pragma once
// The installers of the binding families that have no header of their own:
// the vorel_native functions and a few classes. The runtime's
// composition root runs them, in its written-out order
// (runtime/assembly/script_families.cpp).

namespace vorel {

struct ScriptInstallSite;

// The build writes these two from their tables: the vorel_native
// functions in the order of runtime/bindings/native_functions.txt, and the
// object vorel_native.fs (runtime/bindings/fs_functions.txt).
void installNativeFunctionTable(const ScriptInstallSite& site);
void installFsObject(const ScriptInstallSite& site);

// Script classes.
void installCanvas2DClass(const ScriptInstallSite& site);
void installTextInputClass(const ScriptInstallSite& site);
void installWebSocketClass(const ScriptInstallSite& site);
void installIndexedDBClass(const ScriptInstallSite& site);

}  // namespace vorel

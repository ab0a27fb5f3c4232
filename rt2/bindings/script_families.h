#pragma once
// The installers of the binding families that have no header of their own:
// the vorel_native function groups and a few classes. The runtime's
// composition root runs them, in its written-out order
// (rt2/runtime/script_families.cpp).

namespace vorel {

struct ScriptInstallSite;

// vorel_native functions, by the position of their first function in the
// vorel_native table.
void installIdentityFunctions(const ScriptInstallSite& site);  // 0 to 6
void installEnableConsole(const ScriptInstallSite& site);      // 7
void installLoadArchive(const ScriptInstallSite& site);        // 8
void installDeviceFunctions(const ScriptInstallSite& site);    // 9 to 19
void installBtoaAtob(const ScriptInstallSite& site);           // 20
void installScriptFunctions(const ScriptInstallSite& site);    // 21, 22
void installGc(const ScriptInstallSite& site);                 // 23
void installUncaughtPromise(const ScriptInstallSite& site);    // 24
void installGeometryFunctions(const ScriptInstallSite& site);  // 25 to 39
void installOptionFunctions(const ScriptInstallSite& site);    // 40, 41
void installRequestFunctions(const ScriptInstallSite& site);   // 42 to 46
void installTimerFunctions(const ScriptInstallSite& site);     // 47 to 49
void installLog(const ScriptInstallSite& site);                // 50
void installSendInfoToPlugin(const ScriptInstallSite& site);   // 51
void installStorageFunctions(const ScriptInstallSite& site);   // 52 to 60
void installCapability(const ScriptInstallSite& site);         // 61
void installSendFpsLog(const ScriptInstallSite& site);         // 62
void installImageFontFunctions(const ScriptInstallSite& site); // 81 to 84

// Script classes.
void installCanvas2DClass(const ScriptInstallSite& site);
void installTextInputClass(const ScriptInstallSite& site);
void installFsObject(const ScriptInstallSite& site);
void installWebSocketClass(const ScriptInstallSite& site);
void installIndexedDBClass(const ScriptInstallSite& site);

}  // namespace vorel

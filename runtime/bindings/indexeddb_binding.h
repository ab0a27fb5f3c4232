#pragma once
// The script class indexedDB on vorel_native (installIndexedDBClass in
// script_families.h installs it): open, deleteDatabase and cmp on the
// class object, and the database objects' db_*, trans_* and store_*
// functions.

#include <JavaScriptCore/JavaScript.h>

namespace vorel {

// The class of the script's database objects, made once.
JSClassRef indexedDBClass();

}  // namespace vorel

#pragma once
// The display-list functions of vorel_native (nrInit ... nrGetTextHeight),
// a section of runtime/bindings/native_functions.txt: each reads its script
// arguments as every vorel_native function does (missing numbers 0, NaN 0,
// missing texts "undefined") and calls the display-list operation the
// table names. The build writes installDisplayListFunctions, which puts
// the 18 functions on vorel_native in their table order, and
// kDisplayListFunctionsFirstIndex, the position of nrInit in the table.

#include "runtime/bindings/native_functions_table.h"

#pragma once
// The script classes that the document and its node objects make their
// wrappers with. The binding code creates the classes once per process and
// records them here; until it has, objects handed out get no wrapper
// (scripts see undefined).

#include <JavaScriptCore/JavaScript.h>

namespace vorel {

struct DomScriptClasses {
  JSClassRef domParser = nullptr;
  JSClassRef node = nullptr;
  JSClassRef text = nullptr;
  JSClassRef htmlElement = nullptr;
  JSClassRef anchorElement = nullptr;
  JSClassRef canvasElement = nullptr;
  JSClassRef videoElement = nullptr;
  JSClassRef inputElement = nullptr;
  JSClassRef textAreaElement = nullptr;
  JSClassRef scriptElement = nullptr;
};

DomScriptClasses& domScriptClasses();

}  // namespace vorel

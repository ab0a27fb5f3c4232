#pragma once
// The script classes of the document and its nodes on the vorel_native
// object: DomParser (the document: queries, createElement, write), Node,
// Text, HTMLElement and the element classes HTMLAnchorElement,
// HTMLCanvasElement, HTMLVideoElement, HTMLInputElement,
// HTMLTextAreaElement and HTMLScriptElement. Each is an interface object (a
// function named after its class) that serves instanceof tests; a script's
// `new` throws TypeError "Failed to construct '<class>': Illegal
// constructor". Objects come only from native code: the document and the
// node objects it hands out.

#include <JavaScriptCore/JavaScript.h>

namespace vorel {

struct ScriptInstallSite;

// Sets vorel_native.DomParser to the class's interface object (the engine
// replaces it with the context's document afterwards).
void registerDomParserClass(const ScriptInstallSite& site);
// Node, Text, HTMLElement, HTMLAnchorElement, HTMLCanvasElement,
// HTMLVideoElement, HTMLInputElement, HTMLTextAreaElement,
// HTMLScriptElement, in that order, each under its own name.
void registerDomClasses(const ScriptInstallSite& site);

// The classes whose wrappers hold a node, an element, a canvas and the
// document (null until registered); a method finds `this` by them.
JSClassRef nodeScriptClass();
JSClassRef htmlElementScriptClass();
JSClassRef canvasElementScriptClass();
JSClassRef domParserScriptClass();

}  // namespace vorel

/*
 * Connects calls on vorel_native to the display-list operations. Each function converts its
 * arguments by position, runs one operation and turns the outcome into a script value: text for
 * the coordinate conversions, a number for the text measurements, undefined for the rest. Bulk
 * data travels in typed arrays, read by nrUpdate and filled by nrGetPixels. nrInit differs from
 * the others in that it also settles which renderer is used before it sets the display list up. No
 * state is kept here; it lives behind the operations.
 */
#include "rt2/bindings/display_list_functions.h"

#include "rt2/core/native_context.h"
#include "rt2/core/script_installers.h"
#include "rt2/core/script_value.h"
#include "rt2/render/displaylist/display_list_ops.h"
#include "rt2/render/displaylist/renderer/opengl_renderer.h"

namespace vorel {

// The FPS board belongs to the host layer, which links above this library.
// A program without it (tests, tools) has no board to tell, so the
// reference is weak and only called when the board is linked in.
void notifyNativeRenderInitialized() __attribute__((weak));

namespace {

JSValueRef nothing(JSContextRef ctx) { return JSValueMakeUndefined(ctx); }

// Both the function object and `this` are unnamed: these functions work on the display list and
// not on a wrapped object, so it does not matter what they are called on.
#define DISPLAY_LIST_FUNCTION(name) \
  JSValueRef name(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)

DISPLAY_LIST_FUNCTION(nrInit) {
  // An unresolved weak function has a null address, so this test is what keeps a program without
  // the board from calling through null.
  if (notifyNativeRenderInitialized) notifyNativeRenderInitialized();
  // Scripts draw through the GL renderer unless a host chose another.
  if (!displayListRendererFactory()) setDisplayListRendererFactory(&makeOpenGLRenderer);
  // The context comes from currentContext() and not from ctx, which serves here only to make the
  // return value. The factory is already set at this point, so the set-up can rely on finding one.
  initDisplayList(currentContext());
  return nothing(ctx);
}

DISPLAY_LIST_FUNCTION(nrSetRenderMode) {
  ScriptArgs args(ctx, argc, argv);
  setDisplayListRenderMode(args.toInt(0));
  return nothing(ctx);
}

DISPLAY_LIST_FUNCTION(nrResize) {
  ScriptArgs args(ctx, argc, argv);
  resizeDisplayList(args.toFloat(0), args.toFloat(1));
  return nothing(ctx);
}

DISPLAY_LIST_FUNCTION(nrUpdate) {
  // The script's buffer is read in place.
  TypedArrayArg buffer(ctx, argc > 0 ? argv[0] : nullptr);
  // The length is in bytes whatever the array's element type: a Float32Array of 10 elements gives
  // 40. The pointer belongs to the script's buffer, so `buffer` has to outlive this call.
  updateDisplayList(static_cast<const uint8_t*>(buffer.data), buffer.byteLength);
  return nothing(ctx);
}

DISPLAY_LIST_FUNCTION(nrUpdateCallbackList) {
  ScriptArgs args(ctx, argc, argv);
  updateCallbackList(args.toFloat(0));
  return nothing(ctx);
}

DISPLAY_LIST_FUNCTION(nrRender) {
  customRender();
  return nothing(ctx);
}

DISPLAY_LIST_FUNCTION(nrRenderDisplayObject) {
  ScriptArgs args(ctx, argc, argv);
  // The boolean sits between the numbers, at position 2, so the two floats after it are script
  // arguments 3 and 4.
  renderDisplayObject(args.toInt(0), args.toFloat(1), args.toBool(2), args.toFloat(3), args.toFloat(4));
  return nothing(ctx);
}

DISPLAY_LIST_FUNCTION(nrRenderDisplayObject2) {
  ScriptArgs args(ctx, argc, argv);
  renderDisplayObject2(args.toInt(0), args.toFloat(1), args.toFloat(2));
  return nothing(ctx);
}

DISPLAY_LIST_FUNCTION(nrSendTextFieldData) {
  sendTextFieldData();
  return nothing(ctx);
}

DISPLAY_LIST_FUNCTION(nrLocalToGlobal) {
  ScriptArgs args(ctx, argc, argv);
  // The point comes back as one piece of text, whose form localToGlobal decides; nrGlobalToLocal
  // answers the same way.
  return stdStringToJSValue(ctx, localToGlobal(args.toInt(0), args.toFloat(1), args.toFloat(2)));
}

DISPLAY_LIST_FUNCTION(nrGlobalToLocal) {
  ScriptArgs args(ctx, argc, argv);
  return stdStringToJSValue(ctx, globalToLocal(args.toInt(0), args.toFloat(1), args.toFloat(2)));
}

DISPLAY_LIST_FUNCTION(nrGetPixels) {
  ScriptArgs args(ctx, argc, argv);
  // The fifth argument is the array that receives the pixels, so the function returns undefined
  // and the script reads its own array afterwards. The byte length passed below is the room
  // available.
  TypedArrayOutput out(ctx, args[4]);
  getRenderPixels(args.toInt(0), args.toInt(1), args.toInt(2), args.toInt(3), static_cast<uint8_t*>(out.data),
                  out.byteLength);
  return nothing(ctx);
}

DISPLAY_LIST_FUNCTION(nrActiveBuffer) {
  ScriptArgs args(ctx, argc, argv);
  activeRenderBuffer(args.toInt(0), args.toInt(1), args.toInt(2));
  return nothing(ctx);
}

DISPLAY_LIST_FUNCTION(nrSetCustomFont) {
  ScriptArgs args(ctx, argc, argv);
  setCustomFont(args.toString(0), args.toString(1));
  return nothing(ctx);
}

DISPLAY_LIST_FUNCTION(nrGetTextFieldWidth) {
  ScriptArgs args(ctx, argc, argv);
  return JSValueMakeNumber(ctx, getTextFieldWidth(args.toInt(0)));
}

DISPLAY_LIST_FUNCTION(nrGetTextFieldHeight) {
  ScriptArgs args(ctx, argc, argv);
  return JSValueMakeNumber(ctx, getTextFieldHeight(args.toInt(0)));
}

DISPLAY_LIST_FUNCTION(nrGetTextWidth) {
  ScriptArgs args(ctx, argc, argv);
  return JSValueMakeNumber(ctx, getTextWidth(args.toInt(0)));
}

DISPLAY_LIST_FUNCTION(nrGetTextHeight) {
  ScriptArgs args(ctx, argc, argv);
  return JSValueMakeNumber(ctx, getTextHeight(args.toInt(0)));
}

#undef DISPLAY_LIST_FUNCTION

}  // namespace

void installDisplayListFunctions(const ScriptInstallSite& site) {
  // The order of the rows fixes each function's index in the vorel_native table: with nrInit at
  // 63, nrGetTextHeight, 17 rows later, is at 80. Inserting or moving a row shifts the ones after
  // it.
  static const ContextValue::FunctionSpec functions[] = {
      {"nrInit", nrInit},
      {"nrSetRenderMode", nrSetRenderMode},
      {"nrResize", nrResize},
      {"nrUpdate", nrUpdate},
      {"nrUpdateCallbackList", nrUpdateCallbackList},
      {"nrRender", nrRender},
      {"nrRenderDisplayObject", nrRenderDisplayObject},
      {"nrRenderDisplayObject2", nrRenderDisplayObject2},
      {"nrSendTextFieldData", nrSendTextFieldData},
      {"nrLocalToGlobal", nrLocalToGlobal},
      {"nrGlobalToLocal", nrGlobalToLocal},
      {"nrGetPixels", nrGetPixels},
      {"nrActiveBuffer", nrActiveBuffer},
      {"nrSetCustomFont", nrSetCustomFont},
      {"nrGetTextFieldWidth", nrGetTextFieldWidth},
      {"nrGetTextFieldHeight", nrGetTextFieldHeight},
      {"nrGetTextWidth", nrGetTextWidth},
      {"nrGetTextHeight", nrGetTextHeight},
  };
  // The count comes from the array's size, 18 rows here, so this table needs no null row at its
  // end, unlike a JavaScriptCore function table.
  ContextValue(site.ctx, site.vorelNative).defineFunctions(functions, sizeof functions / sizeof functions[0]);
}

}  // namespace vorel

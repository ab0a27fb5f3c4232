// The adapter under other flags: the local-package mode (no host link),
// another script engine (the engine's own Promise stays), and the GL batch
// on (the batch writer, not this script, wraps the texture uploads).
vorel_native.mode = 2;
vorel_native.jsengine = 'other';
vorel_native.nativeGLBatch = true;
// The batch writer would take over the WebGL methods; this file checks the
// adapter's own modules under the flag (the writer is tested on its own).
vorel_native.GLBatch = undefined;
var enginePromise = Promise;
loadAdapter();

test('no host link outside the web-game mode', function () {
  eq(typeof window.getSystemInfo, 'undefined');
  eq(typeof window.ExternalInterface, 'undefined');
  eq(typeof window.nativeLoadArchive, 'undefined');
  eq(typeof vorel_native.invokeCallback, 'undefined');
  eq(vorel_native.getSystemInfo(), '{"brand":"Apple","platform":"ios"}', 'the native text stays');
});

test('fonts can still be registered', function () {
  eq(typeof vorel.registerFontMapping, 'function');
});

test('another engine keeps its own Promise', function () {
  eq(Promise, enginePromise);
  eq(typeof vorel_native.tickPendingReject, 'function', 'the frame can still call it');
  vorel_native.tickPendingReject();
});

test('with the GL batch on, texture uploads are left to the batch writer', function () {
  var gl = document.createElement('canvas').getContext('webgl');
  gl.texImage2D(1, 2, 3, 4, 5, 6, 7);
  ok(!logged('error', 'texImage2D numargs'), 'no wrapper of this script');
  deepEq(rec.last('gl.texImage2D'), [1, 2, 3, 4, 5, 6, 7]);
  ok(gl.getContextAttributes().alpha, 'attributes are still wrapped');
});

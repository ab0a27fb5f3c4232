// The game engine's FPS display is replaced at the first canvas set-up by
// one whose lines go to the runtime's FPS board.
loadAdapter();

function DisplayObject() {
  this.isDisplayObject = true;
}
DisplayObject.prototype.visible = true;
function Original() {}
window.vorel.DisplayObject = DisplayObject;
window.vorel.FPSDisplay = Original;

test('the first canvas set-up replaces the FPS display once', function () {
  document.createElement('canvas');
  var Replaced = window.vorel.FPSDisplay;
  ok(Replaced !== Original, 'replaced');
  var panel = new Replaced();
  ok(panel instanceof DisplayObject && panel.isDisplayObject, 'a display object of the engine');
  panel.updateInfo('info line');
  panel.updateWarn('warn line');
  panel.updateError('error line');
  deepEq(rec.of('sendFpsLog'), [['info line', 0], ['warn line', 1], ['error line', 2]]);
  deepEq([panel.$hitTest(1, 2), panel.$getFilters(), panel.$hasFlags(4), panel.fpsValue], [null, null, false, 0]);
  panel.update({});
  window.vorel.FPSDisplay = Original;
  document.createElement('canvas');
  eq(window.vorel.FPSDisplay, Original, 'only once per run');
});

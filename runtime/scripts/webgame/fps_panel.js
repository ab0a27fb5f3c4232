// The game engine's FPS display is replaced, once, by one that sends its
// lines to the runtime's FPS board log panel and draws nothing itself.
'use strict';
var native = require('native');
var global = require('global');

var replaced = false;

exports.replaceOnce = function () {
  if (replaced) return false;
  replaced = true;
  var ns = global.vorel;
  if (!ns || typeof ns.FPSDisplay !== 'function' || typeof ns.DisplayObject !== 'function') return false;
  var Base = ns.DisplayObject;
  class FPSDisplay extends Base {
    update() {}
    updateInfo(text) {
      native.sendFpsLog(text, 0);
    }
    updateWarn(text) {
      native.sendFpsLog(text, 1);
    }
    updateError(text) {
      native.sendFpsLog(text, 2);
    }
    $hitTest() {
      return null;
    }
    $getFilters() {
      return null;
    }
    $hasFlags() {
      return false;
    }
    get fpsValue() {
      return 0;
    }
    set fpsValue(v) {}
  }
  ns.FPSDisplay = FPSDisplay;
  return true;
};

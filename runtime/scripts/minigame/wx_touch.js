// wx.onTouchStart, onTouchMove, onTouchEnd, onTouchCancel: the runtime's
// touches as {touches, changedTouches, timeStamp}, to every listener. When
// the web adapter already receives the touches (local-package mode), both
// get every call.
'use strict';
var native = require('native');
var calls = require('wx_calls');

var lists = {
  touchstart: new calls.Listeners(),
  touchmove: new calls.Listeners(),
  touchend: new calls.Listeners(),
  touchcancel: new calls.Listeners(),
};
exports.lists = lists;

exports.install = function (wx) {
  var before = typeof native.onTouch === 'function' ? native.onTouch : null;
  var points = require('touch_points');
  points.deliverTo(function (name, t) {
    var list = lists[name];
    if (!list) return 0;
    return list.emit({ type: name, touches: t.touches, changedTouches: t.changedTouches, timeStamp: Date.now() });
  });
  if (before) {
    var mine = native.onTouch;
    native.onTouch = function onTouch(type, ids, xs, ys) {
      return before.call(native, type, ids, xs, ys) + mine.call(native, type, ids, xs, ys);
    };
  }
  calls.pair(wx, 'TouchStart', lists.touchstart);
  calls.pair(wx, 'TouchMove', lists.touchmove);
  calls.pair(wx, 'TouchEnd', lists.touchend);
  calls.pair(wx, 'TouchCancel', lists.touchcancel);
};

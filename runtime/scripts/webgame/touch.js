// Touch events: canvases that listen for touches (or clicks) are kept per
// type, and the runtime's touches (touch_points) become events on them.
'use strict';
var points = require('touch_points');
var events = require('events');
var target = require('event_target');

var TYPES = ['click', 'touchstart', 'touchend', 'touchmove', 'touchcancel'];
var lists = {};
TYPES.forEach(function (type) {
  lists[type] = [];
});

exports.isTouchType = function (type) {
  return Object.prototype.hasOwnProperty.call(lists, type);
};
// A canvas is listed once per type while it has listeners of that type:
// the event reaches each of its listeners once.
exports.add = function (type, canvas) {
  if (exports.isTouchType(type) && lists[type].indexOf(canvas) < 0) lists[type].push(canvas);
};
// The canvas leaves the list with its last listener of the type.
exports.remove = function (type, canvas) {
  if (!exports.isTouchType(type) || target.listenerCount(canvas, type) > 0) return;
  lists[type] = lists[type].filter(function (c) {
    return c !== canvas;
  });
};
exports.count = function (type) {
  return exports.isTouchType(type) ? lists[type].length : 0;
};

// Each touch names the element it is on, as the event does: engines
// tell touches on their canvas from touches elsewhere by it.
function aim(touches, element) {
  if (!touches) return;
  for (var i = 0; i < touches.length; ++i) touches[i].target = element;
}

function dispatchTo(list, event) {
  var copyOfList = list.slice();
  for (var i = 0; i < copyOfList.length; ++i) {
    aim(event.changedTouches, copyOfList[i]);
    aim(event.touches, copyOfList[i]);
    target.fireEvent(copyOfList[i], event, false);
  }
  return copyOfList.length;
}

// Answers the number of list entries reached.
points.deliverTo(target.fromRuntime(function (name, t) {
  if (name === 'click') {
    var click = new events.Event('click', {
      bubbles: true, cancelable: true, x: t.x, clientX: t.x, pageX: t.x, y: t.y, clientY: t.y, pageY: t.y,
    });
    return dispatchTo(lists.click, click);
  }
  var event = new events.TouchEvent(name, {
    bubbles: true, cancelable: name !== 'touchcancel', touches: t.touches, targetTouches: t.touches, changedTouches: t.changedTouches, pageX: t.x, pageY: t.y,
  });
  return dispatchTo(lists[name], event);
}));

// Touch events: canvases that listen for touches (or clicks) are kept per
// type, and vorel_native.onTouch turns the runtime's touches into events on
// them.
'use strict';
var native = require('native');
var events = require('events');
var target = require('event_target');

var TYPES = ['click', 'touchstart', 'touchend', 'touchmove', 'touchcancel'];
var lists = {};
TYPES.forEach(function (type) {
  lists[type] = [];
});
var active = {};
var activeCount = 0;

exports.isTouchType = function (type) {
  return Object.prototype.hasOwnProperty.call(lists, type);
};
// One entry per addEventListener call.
exports.add = function (type, canvas) {
  if (exports.isTouchType(type)) lists[type].push(canvas);
};
// Every entry of the canvas goes.
exports.remove = function (type, canvas) {
  if (!exports.isTouchType(type)) return;
  lists[type] = lists[type].filter(function (c) {
    return c !== canvas;
  });
};
exports.count = function (type) {
  return exports.isTouchType(type) ? lists[type].length : 0;
};

function copy(record) {
  return Object.assign({}, record);
}

var names = ['touchstart', 'touchend', 'touchmove', 'touchcancel'];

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

// type 0 start, 1 end, 2 move, 3 cancel, 4 click; ids, xs, ys: one entry
// per touch. Returns the number of list entries reached.
native.onTouch = function onTouch(type, ids, xs, ys) {
  ids = ids || [];
  xs = xs || [];
  ys = ys || [];
  if (type === 4) {
    var click = new events.Event('click', {
      x: xs[0], clientX: xs[0], pageX: xs[0], y: ys[0], clientY: ys[0], pageY: ys[0],
    });
    return dispatchTo(lists.click, click);
  }
  var name = names[type];
  if (name === undefined) return 0;
  var changed = [];
  for (var i = 0; i < ids.length; ++i) {
    var record = {
      identifier: ids[i], screenX: xs[i], clientX: xs[i], pageX: xs[i], screenY: ys[i], clientY: ys[i],
      pageY: ys[i], radiusX: 2, radiusY: 2, rotationAngle: 0, force: 1,
    };
    changed.push(record);
    if (type === 0) {
      ++activeCount;
      active[ids[i]] = copy(record);
    } else if (type === 2) {
      active[ids[i]] = copy(record);
    } else {
      // An end or cancel without its start never takes the count below 0.
      if (activeCount > 0) --activeCount;
      delete active[ids[i]];
    }
  }
  var touches = [];
  if (activeCount === 0) {
    active = {};
  } else {
    touches = Object.keys(active).sort(function (a, b) {
      return Number(a) - Number(b);
    }).map(function (id) {
      return copy(active[id]);
    });
  }
  var event = new events.TouchEvent(name, {
    touches: touches, targetTouches: touches, changedTouches: changed, pageX: xs[0], pageY: ys[0],
  });
  return dispatchTo(lists[name], event);
};

// The runtime's touches, as both built-in scripts receive them:
// vorel_native.onTouch(type, ids, xs, ys) with type 0 start, 1 end, 2 move,
// 3 cancel, 4 click. This module keeps the fingers that are down and turns
// each call into touch records (identifier, screen, client and page
// coordinates, radius 2, rotationAngle 0, force 1); the script that loads it
// says where they go with deliverTo.
'use strict';
var native = require('native');

var names = ['touchstart', 'touchend', 'touchmove', 'touchcancel'];
var active = {};
var activeCount = 0;
var deliver = null;

function copy(record) {
  return Object.assign({}, record);
}

// deliver(name, {touches, changedTouches, x, y}) for the four touch types,
// deliver('click', {x, y}) for a click; its result is onTouch's.
exports.deliverTo = function (fn) {
  deliver = typeof fn === 'function' ? fn : null;
};

native.onTouch = function onTouch(type, ids, xs, ys) {
  ids = ids || [];
  xs = xs || [];
  ys = ys || [];
  if (!deliver) return 0;
  if (type === 4) return deliver('click', { x: xs[0], y: ys[0] });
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
  return deliver(name, { touches: touches, changedTouches: changed, x: xs[0], y: ys[0] });
};

// Style objects of elements: the few properties that reach native code
// (size and position of the main canvas and of text input boxes, the
// transform, the colour) kept as numbers, forwarded to the element's hooks,
// and the placement of an element through its parents.
'use strict';
var support = require('class_support');
var color = require('color');
var global = require('global');

function toInt(value) {
  var n = parseInt(value, 10);
  return isNaN(n) ? 0 : n;
}

// A length of width, height, left or top in points: a number or "Npx"; a
// percentage, "vw" or "vh" is a share of the view, which the page's
// elements fill ("100%" is the whole view, not 100 points).
function lengthOf(value, name) {
  var text = typeof value === 'string' ? value.trim() : '';
  var m = /^(-?[\d.]+)(%|vw|vh)$/.exec(text);
  if (!m) return toInt(value);
  var across = m[2] === 'vw' || (m[2] === '%' && (name === 'width' || name === 'left'));
  var view = across ? global.innerWidth : global.innerHeight;
  var n = Math.round((parseFloat(m[1]) * (view || 0)) / 100);
  return isNaN(n) ? 0 : n;
}

function numbers(text) {
  return text.split(',').map(function (part) {
    var n = parseFloat(part);
    return isNaN(n) ? 0 : n;
  });
}

function Style(element) {
  Object.defineProperty(this, '_s', {
    value: {
      element: element,
      width: 0, height: 0,
      left: undefined, right: undefined, top: undefined, bottom: undefined,
      paddingLeft: 0, paddingBottom: 0,
      transform: '', scaleX: 1, scaleY: 1, offsetX: 0, offsetY: 0,
      color: undefined, colorValue: 0x000000ff,
      verticalAlign: 'top', verticalAlignCode: 0,
      texts: {},
    },
  });
  this['transform-origin'] = '';
}

// width, height, left, top: a length in points; a change calls the
// element's hook. Reading gives the text the page set (a number set reads
// as its integer), or "" when none was set.
function hooked(name, hook) {
  return {
    get: function () {
      var s = this._s;
      if (s.texts[name] !== undefined) return s.texts[name];
      // The main canvas's size may come from the runtime (a mini-game's
      // screen canvas): its size, when it has one.
      var read = name === 'width' ? 'getStyleWidth' : name === 'height' ? 'getStyleHeight' : '';
      if (read && s.element && typeof s.element[read] === 'function') {
        var n = s.element[read]();
        return n ? String(n) : '';
      }
      return s[name] === undefined ? '' : String(s[name]);
    },
    set: function (value) {
      var s = this._s;
      var n = lengthOf(value, name);
      s.texts[name] = typeof value === 'string' ? value.trim() : String(toInt(value));
      if (n === s[name]) return;
      s[name] = n;
      var element = s.element;
      if (element && typeof element[hook] === 'function') element[hook](n);
    },
  };
}

function stored(name) {
  return {
    get: function () {
      var v = this._s[name];
      return v === undefined ? '' : String(v);
    },
    set: function (value) {
      this._s[name] = toInt(value);
    },
  };
}

var members = {};
[['width', 'onWidthChanged'], ['height', 'onHeightChanged'], ['left', 'onLeftChanged'],
 ['top', 'onTopChanged']].forEach(function (pair) {
  Object.defineProperty(members, pair[0], Object.assign({ enumerable: true, configurable: true },
                                                        hooked(pair[0], pair[1])));
});
['right', 'bottom', 'paddingLeft', 'paddingBottom'].forEach(function (name) {
  Object.defineProperty(members, name, Object.assign({ enumerable: true, configurable: true }, stored(name)));
});
Object.defineProperty(members, 'transform', {
  enumerable: true,
  configurable: true,
  get: function () {
    return this._s.transform;
  },
  set: function (value) {
    var s = this._s;
    var text = String(value);
    if (text === s.transform) return;
    s.transform = text;
    var m = /^\s*matrix\(([^)]*)\)/.exec(text);
    if (m) {
      var v = numbers(m[1]);
      s.scaleX = v[0] === undefined ? 1 : v[0];
      s.scaleY = v[3] === undefined ? 1 : v[3];
      s.offsetX = v[4] || 0;
      s.offsetY = v[5] || 0;
    } else {
      var sc = /^\s*scale\(([^)]*)\)/.exec(text);
      if (sc) {
        var w = numbers(sc[1]);
        s.scaleX = w[0];
        s.scaleY = w.length > 1 ? w[1] : w[0];
        s.offsetX = 0;
        s.offsetY = 0;
      }
    }
    if (s.element && typeof s.element.onTransformChanged === 'function') s.element.onTransformChanged(text);
  },
});
Object.defineProperty(members, 'color', {
  enumerable: true,
  configurable: true,
  get: function () {
    return this._s.color === undefined ? '' : this._s.color;
  },
  set: function (value) {
    var s = this._s;
    if (value === s.color) return;
    s.color = value;
    s.colorValue = color.parseColorString(value);
  },
});
Object.defineProperty(members, 'verticalAlign', {
  enumerable: true,
  configurable: true,
  get: function () {
    return this._s.verticalAlign;
  },
  set: function (value) {
    var s = this._s;
    s.verticalAlign = value;
    s.verticalAlignCode = value === 'middle' ? 2 : value === 'bottom' ? 1 : 0;
  },
});
support.define(Style.prototype, members);

exports.Style = Style;

// The properties a style attribute in the markup may give, by their CSS
// names.
var markupNames = {
  width: 'width', height: 'height', left: 'left', top: 'top', right: 'right', bottom: 'bottom',
  transform: 'transform', color: 'color', 'padding-left': 'paddingLeft', 'padding-bottom': 'paddingBottom',
  'vertical-align': 'verticalAlign',
};

// The element's style attribute ("width: 640px; height: 480px"), as the
// page wrote it in the markup.
function applyMarkup(style, element) {
  var text = typeof element.getAttribute === 'function' ? element.getAttribute('style') : null;
  if (typeof text !== 'string') return;
  text.split(';').forEach(function (declaration) {
    var colon = declaration.indexOf(':');
    if (colon < 0) return;
    var name = markupNames[declaration.slice(0, colon).trim().toLowerCase()];
    var value = declaration.slice(colon + 1).replace(/!important\s*$/i, '').trim();
    if (name && value !== '') style[name] = value;
  });
}

// The element's style, made when it has none; a style attribute in the
// markup fills it.
exports.ensureStyle = function (element) {
  if (!element || (typeof element !== 'object' && typeof element !== 'function')) return element;
  var current = element.style;
  if (!(current instanceof Style)) {
    var style = new Style(element);
    applyMarkup(style, element);
    if (current && typeof current === 'object') {
      // Keep what was set before the style object existed.
      Object.keys(current).forEach(function (key) {
        style[key] = current[key];
      });
    }
    try {
      element.style = style;
    } catch (e) {
      return element;
    }
  }
  return element;
};

// Internal numbers of a style: scale, offsets, colour and alignment code.
exports.numbersOf = function (style) {
  return style instanceof Style ? style._s : null;
};

// The element's position and scale on the page: from (0, 0) and scale 1,
// each element multiplies position and scale by its own scale, then adds
// its left (or, with only right set, the parent's width minus its scaled
// width minus right) and transform offset, and likewise top/bottom; the
// walk goes on while the parent has a style object.
exports.placement = function (element) {
  var x = 0, y = 0, sx = 1, sy = 1;
  var e = element;
  while (e && e.style instanceof Style) {
    var s = e.style._s;
    x *= s.scaleX;
    y *= s.scaleY;
    sx *= s.scaleX;
    sy *= s.scaleY;
    var parent = e.parentNode;
    var ps = parent && parent.style instanceof Style ? parent.style._s : null;
    if (s.left !== undefined) {
      x += s.left;
    } else if (s.right !== undefined) {
      x += (ps ? ps.width : 0) - s.width * s.scaleX - s.right;
    }
    x += s.offsetX;
    if (s.top !== undefined) {
      y += s.top;
    } else if (s.bottom !== undefined) {
      y += (ps ? ps.height : 0) - s.height * s.scaleY - s.bottom;
    }
    y += s.offsetY;
    e = parent;
  }
  return { x: x, y: y, scaleX: sx, scaleY: sy };
};

// CSS colour texts to the 32-bit 0xRRGGBBAA values that native code takes,
// and back; line-cap names to their codes. One parser for every user of
// colour texts (canvas styles, gradient stops, element styles).
'use strict';

var WHITE = 0xffffffff;

// The named colours of CSS, as 0xRRGGBB.
var named = {
  aliceblue: 0xf0f8ff, antiquewhite: 0xfaebd7, aqua: 0x00ffff, aquamarine: 0x7fffd4, azure: 0xf0ffff,
  beige: 0xf5f5dc, bisque: 0xffe4c4, black: 0x000000, blanchedalmond: 0xffebcd, blue: 0x0000ff,
  blueviolet: 0x8a2be2, brown: 0xa52a2a, burlywood: 0xdeb887, cadetblue: 0x5f9ea0, chartreuse: 0x7fff00,
  chocolate: 0xd2691e, coral: 0xff7f50, cornflowerblue: 0x6495ed, cornsilk: 0xfff8dc, crimson: 0xdc143c,
  cyan: 0x00ffff, darkblue: 0x00008b, darkcyan: 0x008b8b, darkgoldenrod: 0xb8860b, darkgray: 0xa9a9a9,
  darkgreen: 0x006400, darkgrey: 0xa9a9a9, darkkhaki: 0xbdb76b, darkmagenta: 0x8b008b,
  darkolivegreen: 0x556b2f, darkorange: 0xff8c00, darkorchid: 0x9932cc, darkred: 0x8b0000,
  darksalmon: 0xe9967a, darkseagreen: 0x8fbc8f, darkslateblue: 0x483d8b, darkslategray: 0x2f4f4f,
  darkslategrey: 0x2f4f4f, darkturquoise: 0x00ced1, darkviolet: 0x9400d3, deeppink: 0xff1493,
  deepskyblue: 0x00bfff, dimgray: 0x696969, dimgrey: 0x696969, dodgerblue: 0x1e90ff, firebrick: 0xb22222,
  floralwhite: 0xfffaf0, forestgreen: 0x228b22, fuchsia: 0xff00ff, gainsboro: 0xdcdcdc, ghostwhite: 0xf8f8ff,
  gold: 0xffd700, goldenrod: 0xdaa520, gray: 0x808080, green: 0x008000, greenyellow: 0xadff2f, grey: 0x808080,
  honeydew: 0xf0fff0, hotpink: 0xff69b4, indianred: 0xcd5c5c, indigo: 0x4b0082, ivory: 0xfffff0,
  khaki: 0xf0e68c, lavender: 0xe6e6fa, lavenderblush: 0xfff0f5, lawngreen: 0x7cfc00, lemonchiffon: 0xfffacd,
  lightblue: 0xadd8e6, lightcoral: 0xf08080, lightcyan: 0xe0ffff, lightgoldenrodyellow: 0xfafad2,
  lightgray: 0xd3d3d3, lightgreen: 0x90ee90, lightgrey: 0xd3d3d3, lightpink: 0xffb6c1, lightsalmon: 0xffa07a,
  lightseagreen: 0x20b2aa, lightskyblue: 0x87cefa, lightslategray: 0x778899, lightslategrey: 0x778899,
  lightsteelblue: 0xb0c4de, lightyellow: 0xffffe0, lime: 0x00ff00, limegreen: 0x32cd32, linen: 0xfaf0e6,
  magenta: 0xff00ff, maroon: 0x800000, mediumaquamarine: 0x66cdaa, mediumblue: 0x0000cd,
  mediumorchid: 0xba55d3, mediumpurple: 0x9370db, mediumseagreen: 0x3cb371, mediumslateblue: 0x7b68ee,
  mediumspringgreen: 0x00fa9a, mediumturquoise: 0x48d1cc, mediumvioletred: 0xc71585, midnightblue: 0x191970,
  mintcream: 0xf5fffa, mistyrose: 0xffe4e1, moccasin: 0xffe4b5, navajowhite: 0xffdead, navy: 0x000080,
  oldlace: 0xfdf5e6, olive: 0x808000, olivedrab: 0x6b8e23, orange: 0xffa500, orangered: 0xff4500,
  orchid: 0xda70d6, palegoldenrod: 0xeee8aa, palegreen: 0x98fb98, paleturquoise: 0xafeeee,
  palevioletred: 0xdb7093, papayawhip: 0xffefd5, peachpuff: 0xffdab9, peru: 0xcd853f, pink: 0xffc0cb,
  plum: 0xdda0dd, powderblue: 0xb0e0e6, purple: 0x800080, rebeccapurple: 0x663399, red: 0xff0000,
  rosybrown: 0xbc8f8f, royalblue: 0x4169e1, saddlebrown: 0x8b4513, salmon: 0xfa8072, sandybrown: 0xf4a460,
  seagreen: 0x2e8b57, seashell: 0xfff5ee, sienna: 0xa0522d, silver: 0xc0c0c0, skyblue: 0x87ceeb,
  slateblue: 0x6a5acd, slategray: 0x708090, slategrey: 0x708090, snow: 0xfffafa, springgreen: 0x00ff7f,
  steelblue: 0x4682b4, tan: 0xd2b48c, teal: 0x008080, thistle: 0xd8bfd8, tomato: 0xff6347, turquoise: 0x40e0d0,
  violet: 0xee82ee, wheat: 0xf5deb3, white: 0xffffff, whitesmoke: 0xf5f5f5, yellow: 0xffff00,
  yellowgreen: 0x9acd32,
};

function pack(r, g, b, a) {
  return ((r & 255) * 16777216) + ((g & 255) << 16) + ((b & 255) << 8) + (a & 255);
}

function clamp(v, lo, hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

var NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/;

// A CSS number, or NaN.
function number(text) {
  return NUMBER.test(text) ? Number(text) : NaN;
}

// A number or a percentage: { value, percent }, or null.
function numberOrPercent(text) {
  var percent = text.charAt(text.length - 1) === '%';
  var v = number(percent ? text.slice(0, -1) : text);
  return isNaN(v) ? null : { value: v, percent: percent };
}

// An alpha of 0 to 1 as a byte; -1 when it does not parse.
function alphaByte(text) {
  var a = numberOrPercent(text);
  if (!a) return -1;
  return Math.round(255 * clamp(a.percent ? a.value / 100 : a.value, 0, 1));
}

function hex(digits) {
  if (!/^[0-9a-f]+$/.test(digits)) return null;
  if (digits.length === 3 || digits.length === 4) {
    var doubled = '';
    for (var i = 0; i < digits.length; ++i) doubled += digits[i] + digits[i];
    digits = doubled;
  }
  if (digits.length === 6) return parseInt(digits, 16) * 256 + 255;
  if (digits.length === 8) return parseInt(digits, 16);
  return null;
}

// The arguments of a colour function: "a, b, c[, d]" (all commas) or
// "a b c[ / d]". Null when they are neither.
function argumentsOf(inner) {
  var list;
  if (inner.indexOf(',') >= 0) {
    list = inner.split(',').map(function (p) { return p.trim(); });
    if (list.length < 3 || list.length > 4) return null;
    list.commas = true;
  } else {
    var slash = inner.split('/');
    if (slash.length > 2) return null;
    list = slash[0].trim().split(/\s+/);
    if (list.length !== 3) return null;
    if (slash.length === 2) list.push(slash[1].trim());
    list.commas = false;
  }
  for (var i = 0; i < list.length; ++i) {
    if (list[i] === '') return null;
  }
  return list;
}

function rgb(list) {
  var channels = [];
  var percents = 0;
  for (var i = 0; i < 3; ++i) {
    var c = numberOrPercent(list[i]);
    if (!c) return null;
    if (c.percent) ++percents;
    channels.push(Math.round(clamp(c.percent ? c.value * 255 / 100 : c.value, 0, 255)));
  }
  // The comma form takes three numbers or three percentages, not a mix.
  if (list.commas && percents !== 0 && percents !== 3) return null;
  var a = list.length === 4 ? alphaByte(list[3]) : 255;
  if (a < 0) return null;
  return pack(channels[0], channels[1], channels[2], a);
}

var ANGLE_UNITS = { deg: 1, grad: 0.9, rad: 180 / Math.PI, turn: 360 };

function hue(text) {
  var unit = /[a-z]+$/.exec(text);
  var scale = 1;
  if (unit) {
    if (!Object.prototype.hasOwnProperty.call(ANGLE_UNITS, unit[0])) return NaN;
    scale = ANGLE_UNITS[unit[0]];
    text = text.slice(0, -unit[0].length);
  }
  var h = number(text) * scale;
  return ((h % 360) + 360) % 360;
}

function channel(p, q, t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1 / 6) return p + (q - p) * 6 * t;
  if (t < 1 / 2) return q;
  if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6;
  return p;
}

function hsl(list) {
  var h = hue(list[0]);
  var s = numberOrPercent(list[1]);
  var l = numberOrPercent(list[2]);
  if (isNaN(h) || !s || !l) return null;
  // The comma form takes saturation and lightness as percentages.
  if (list.commas && (!s.percent || !l.percent)) return null;
  var sat = clamp(s.value, 0, 100) / 100;
  var light = clamp(l.value, 0, 100) / 100;
  var q = light < 0.5 ? light * (1 + sat) : light + sat - light * sat;
  var base = 2 * light - q;
  var t = h / 360;
  var a = list.length === 4 ? alphaByte(list[3]) : 255;
  if (a < 0) return null;
  return pack(Math.round(255 * channel(base, q, t + 1 / 3)), Math.round(255 * channel(base, q, t)),
              Math.round(255 * channel(base, q, t - 1 / 3)), a);
}

var FUNCTIONS = { rgb: rgb, rgba: rgb, hsl: hsl, hsla: hsl };

// The 0xRRGGBBAA value of a CSS colour text, or null when it is none.
function parseColor(input) {
  if (typeof input !== 'string') return null;
  var text = input.replace(/^[ \t\n\f\r]+|[ \t\n\f\r]+$/g, '').toLowerCase();
  if (text.charAt(0) === '#') return hex(text.slice(1));
  if (text === 'transparent') return 0;
  if (Object.prototype.hasOwnProperty.call(named, text)) return named[text] * 256 + 255;
  var call = /^([a-z]+)\(([^()]*)\)$/.exec(text);
  if (!call || !Object.prototype.hasOwnProperty.call(FUNCTIONS, call[1])) return null;
  var list = argumentsOf(call[2]);
  return list ? FUNCTIONS[call[1]](list) : null;
}
exports.parseColor = parseColor;

function twoDigits(byte) {
  return (byte < 16 ? '0' : '') + byte.toString(16);
}

// The text a canvas style getter answers for a colour: "#rrggbb" when
// opaque, "rgba(r, g, b, a)" otherwise, with the shortest alpha that
// gives back the same byte.
exports.serializeColor = function (value) {
  var r = (value >>> 24) & 255, g = (value >>> 16) & 255, b = (value >>> 8) & 255, a = value & 255;
  if (a === 255) return '#' + twoDigits(r) + twoDigits(g) + twoDigits(b);
  var alpha = Math.round(a / 255 * 100) / 100;
  if (Math.round(alpha * 255) !== a) alpha = Math.round(a / 255 * 1000) / 1000;
  return 'rgba(' + r + ', ' + g + ', ' + b + ', ' + alpha + ')';
};

// For element styles: anything not recognised is opaque white, with a
// warning that names the input.
exports.parseColorString = function parseColorString(input) {
  var value = parseColor(input);
  if (value === null) {
    console.warn('parseColorString failed: (' + input + ')');
    return WHITE;
  }
  return value;
};

exports.lineCapCode = function (name) {
  return name === 'round' ? 1 : name === 'square' ? 2 : 0;
};

exports.lineJoinCode = function (name) {
  return name === 'round' ? 1 : name === 'bevel' ? 3 : 4;
};

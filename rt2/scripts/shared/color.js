// Colour strings to the 32-bit 0xRRGGBBAA values that native code takes,
// and line-cap names to their codes.
'use strict';

var WHITE = 0xffffffff;

var named = {
  aqua: [0, 255, 255], black: [0, 0, 0], blue: [0, 0, 255], fuchsia: [255, 0, 255],
  gray: [128, 128, 128], green: [0, 128, 0], lime: [0, 255, 0], maroon: [128, 0, 0],
  navy: [0, 0, 128], olive: [128, 128, 0], orange: [255, 165, 0], purple: [128, 0, 128],
  red: [255, 0, 0], silver: [192, 192, 192], teal: [0, 128, 128], white: [255, 255, 255],
  yellow: [255, 255, 0], magenta: [255, 0, 255],
};

function pack(r, g, b, a) {
  return ((r & 255) * 16777216) + ((g & 255) << 16) + ((b & 255) << 8) + (a & 255);
}

function clamp(v, lo, hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

function number(text) {
  var v = Number(text);
  if (text === '' || isNaN(v)) throw new Error('wrong format');
  return v;
}

function alphaByte(text) {
  return Math.floor(255 * clamp(number(text), 0, 1));
}

function hex(text) {
  var digits = text.slice(1);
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

function parts(text, prefix) {
  return text.slice(prefix.length).replace(/[\s)]/g, '').split(',');
}

function rgb(text, withAlpha) {
  var p = parts(text, withAlpha ? 'rgba(' : 'rgb(');
  if (p.length < (withAlpha ? 4 : 3)) throw new Error('wrong format');
  var r = Math.floor(clamp(number(p[0]), 0, 255));
  var g = Math.floor(clamp(number(p[1]), 0, 255));
  var b = Math.floor(clamp(number(p[2]), 0, 255));
  return pack(r, g, b, withAlpha ? alphaByte(p[3]) : 255);
}

function percent(text) {
  if (text[text.length - 1] !== '%') throw new Error('wrong format');
  return clamp(number(text.slice(0, -1)), 0, 100) / 100;
}

function channel(p, q, t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1 / 6) return p + (q - p) * 6 * t;
  if (t < 1 / 2) return q;
  if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6;
  return p;
}

function hsl(text, withAlpha) {
  var p = parts(text, withAlpha ? 'hsla(' : 'hsl(');
  if (p.length < (withAlpha ? 4 : 3)) throw new Error('wrong format');
  var h = clamp(number(p[0]), 0, 360) / 360;
  var s = percent(p[1]);
  var l = percent(p[2]);
  var q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  var base = 2 * l - q;
  var r = Math.floor(255 * channel(base, q, h + 1 / 3));
  var g = Math.floor(255 * channel(base, q, h));
  var b = Math.floor(255 * channel(base, q, h - 1 / 3));
  return pack(r, g, b, withAlpha ? alphaByte(p[3]) : 255);
}

function parse(text) {
  if (text[0] === '#') return hex(text);
  if (text.indexOf('rgba(') === 0) return rgb(text, true);
  if (text.indexOf('rgb(') === 0) return rgb(text, false);
  if (text.indexOf('hsla(') === 0) return hsl(text, true);
  if (text.indexOf('hsl(') === 0) return hsl(text, false);
  var c = named[text];
  return c ? pack(c[0], c[1], c[2], 255) : null;
}

// Anything not recognised (and every failure) is opaque white, with a
// warning that names the input.
exports.parseColorString = function parseColorString(input) {
  var value = null;
  if (typeof input === 'string') {
    try {
      value = parse(input.trim().toLowerCase());
    } catch (e) {
      console.error('parseColorString error: ' + input + ' ' + (e && e.message));
      value = null;
    }
  }
  if (value === null) {
    console.warn('parseColorString failed: (' + input + ')');
    return WHITE;
  }
  return value;
};

exports.lineCapCode = function (name) {
  return name === 'round' ? 1 : name === 'square' ? 2 : 0;
};

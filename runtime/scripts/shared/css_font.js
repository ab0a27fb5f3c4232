// The CSS `font` shorthand as a canvas takes it: parsed, its size computed
// to pixels, and written back the way the browser reads `ctx.font` out
// ("italic bold 22px \"DejaVu Sans\", sans-serif"). A text that is no
// valid font gives null (the canvas then keeps its font).
'use strict';

var WHITESPACE = /^[ \t\n\r\f]+|[ \t\n\r\f]+$/g;

// The browser's fixed answer for the system fonts.
var SYSTEM_FONTS = ['caption', 'icon', 'menu', 'message-box', 'small-caption', 'status-bar'];
var SYSTEM_FONT = { style: '', weight: 400, variant: '', size: 16, families: [{ name: 'Arial', generic: false }] };

var STRETCHES = ['ultra-condensed', 'extra-condensed', 'condensed', 'semi-condensed', 'semi-expanded', 'expanded',
                 'extra-expanded', 'ultra-expanded'];
var SIZE_KEYWORDS = { 'xx-small': 9, 'x-small': 10, small: 13, medium: 16, large: 18, 'x-large': 24, 'xx-large': 32,
                      'xxx-large': 48 };
// Pixels per unit of the absolute lengths.
var ABSOLUTE_UNITS = { px: 1, pt: 4 / 3, pc: 16, in: 96, cm: 96 / 2.54, mm: 96 / 25.4, q: 96 / 101.6 };
var GENERIC_FAMILIES = ['serif', 'sans-serif', 'cursive', 'fantasy', 'monospace', 'system-ui', 'math', 'emoji',
                        'fangsong', 'ui-serif', 'ui-sans-serif', 'ui-monospace', 'ui-rounded'];
// Names an unquoted family may not be on their own.
var RESERVED_FAMILIES = ['inherit', 'initial', 'unset', 'default', 'revert', 'revert-layer'];

var NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?/i;

// A number with its unit ("12px", "50%", "1.5"), or null.
function dimension(word) {
  var number = NUMBER.exec(word);
  if (!number) return null;
  return { value: parseFloat(number[0]), unit: word.slice(number[0].length).toLowerCase() };
}

// The size a font-size text gives in pixels, relative sizes against
// `base`; null when the text is no font size.
function fontSize(word, base, view) {
  var lower = word.toLowerCase();
  if (Object.prototype.hasOwnProperty.call(SIZE_KEYWORDS, lower)) return SIZE_KEYWORDS[lower];
  if (lower === 'larger') return base * 1.2;
  if (lower === 'smaller') return base / 1.2;
  var d = dimension(word);
  if (!d || d.value < 0 || !isFinite(d.value)) return null;
  if (Object.prototype.hasOwnProperty.call(ABSOLUTE_UNITS, d.unit)) return d.value * ABSOLUTE_UNITS[d.unit];
  switch (d.unit) {
    case '%': return base * d.value / 100;
    case 'em': case 'rem': return base * d.value;
    case 'ex': case 'ch': return base * d.value / 2;
    case 'vw': return view.width * d.value / 100;
    case 'vh': return view.height * d.value / 100;
    case 'vmin': return Math.min(view.width, view.height) * d.value / 100;
    case 'vmax': return Math.max(view.width, view.height) * d.value / 100;
    default: return null;
  }
}

function isLineHeight(word) {
  if (word.toLowerCase() === 'normal') return true;
  var d = dimension(word);
  return !!d && d.value >= 0 && (d.unit === '' || d.unit === '%' || d.unit === 'em' || d.unit === 'rem' ||
                                 Object.prototype.hasOwnProperty.call(ABSOLUTE_UNITS, d.unit));
}

// One font-style, font-variant, font-weight or font-stretch word into
// `font`; false when the word is none of them or names a property twice.
function takePrefixWord(font, word, next) {
  var lower = word.toLowerCase();
  if (lower === 'normal') return 1;
  if (lower === 'italic' || lower === 'oblique') {
    if (font.style !== undefined) return 0;
    font.style = 'italic';
    // "oblique <angle>": a slant the canvas's font does not read back.
    if (lower === 'oblique' && next && /^[+-]?(\d+\.?\d*|\.\d+)(deg|grad|rad|turn)$/i.test(next)) {
      font.style = '';
      return 2;
    }
    return 1;
  }
  if (lower === 'small-caps') {
    if (font.variant !== undefined) return 0;
    font.variant = 'small-caps';
    return 1;
  }
  if (lower === 'bold' || lower === 'bolder' || lower === 'lighter') {
    if (font.weight !== undefined) return 0;
    font.weight = lower === 'lighter' ? 100 : 700;
    return 1;
  }
  if (STRETCHES.indexOf(lower) >= 0) {
    if (font.stretch !== undefined) return 0;
    font.stretch = lower;
    return 1;
  }
  var d = dimension(word);
  if (d && d.unit === '' && d.value >= 1 && d.value <= 1000) {
    if (font.weight !== undefined) return 0;
    font.weight = d.value;
    return 1;
  }
  return 0;
}

// The escape at `at` (a backslash and a character, or up to six hex
// digits and one optional space); null when it ends the text or a line.
var HEX_ESCAPE = /[0-9a-fA-F]{1,6}[ \t\n\r\f]?/y;

function readEscape(text, at) {
  HEX_ESCAPE.lastIndex = at + 1;
  var hex = HEX_ESCAPE.exec(text);
  if (hex) {
    var code = parseInt(hex[0], 16);
    var value = code === 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) ? 0xfffd : code;
    return { value: String.fromCodePoint(value), end: at + 1 + hex[0].length };
  }
  if (at + 1 >= text.length || text[at + 1] === '\n') return null;
  return { value: text[at + 1], end: at + 2 };
}

// Reads one CSS identifier at `at` (escapes resolved); null when none
// starts there.
function readIdentifier(text, at) {
  var out = '';
  var i = at;
  var start = true;
  while (i < text.length) {
    var c = text[i];
    var code = text.charCodeAt(i);
    if (c === '\\') {
      var escaped = readEscape(text, i);
      if (!escaped) return null;
      out += escaped.value;
      i = escaped.end;
    } else if (/[a-zA-Z_]/.test(c) || code >= 0x80 || (c === '-') || (!start && /[0-9]/.test(c))) {
      out += c;
      i += 1;
    } else {
      break;
    }
    start = false;
  }
  if (!out) return null;
  // A lone "-", or "-" and a digit, starts no identifier.
  if (text.slice(at, i) === '-' || /^-[0-9]/.test(text.slice(at, i))) return null;
  return { value: out, end: i };
}

// Reads one quoted string at `at`; null when it is not closed.
function readString(text, at) {
  var quote = text[at];
  var out = '';
  for (var i = at + 1; i < text.length; ++i) {
    var c = text[i];
    if (c === quote) return { value: out, end: i + 1 };
    if (c === '\n') return null;
    if (c === '\\') {
      // An escaped line break continues the string.
      if (text[i + 1] === '\n') {
        i += 1;
        continue;
      }
      var escaped = readEscape(text, i);
      if (!escaped) continue;
      out += escaped.value;
      i = escaped.end - 1;
      continue;
    }
    out += c;
  }
  return null;
}

function skipSpace(text, at) {
  while (at < text.length && ' \t\n\r\f'.indexOf(text[at]) >= 0) ++at;
  return at;
}

// The family list: quoted names and runs of identifiers, separated by
// commas; null when it is not one.
function parseFamilies(text) {
  var families = [];
  var at = skipSpace(text, 0);
  for (;;) {
    if (at >= text.length) return null;
    if (text[at] === '"' || text[at] === "'") {
      var quoted = readString(text, at);
      if (!quoted) return null;
      families.push({ name: quoted.value, generic: false });
      at = skipSpace(text, quoted.end);
    } else {
      var words = [];
      for (;;) {
        var ident = readIdentifier(text, at);
        if (!ident) break;
        words.push(ident.value);
        at = skipSpace(text, ident.end);
      }
      if (!words.length) return null;
      if (words.length === 1) {
        var lower = words[0].toLowerCase();
        if (RESERVED_FAMILIES.indexOf(lower) >= 0) return null;
        if (GENERIC_FAMILIES.indexOf(lower) >= 0) {
          families.push({ name: lower, generic: true });
        } else {
          families.push({ name: words[0], generic: false });
        }
      } else {
        families.push({ name: words.join(' '), generic: false });
      }
    }
    if (at >= text.length) return families;
    if (text[at] !== ',') return null;
    at = skipSpace(text, at + 1);
  }
}

// Parses a font text against the canvas's font size `base` and the
// view's size (for vw and vh); null when it is no valid font.
function parseCssFont(text, base, view) {
  text = String(text).replace(WHITESPACE, '');
  if (SYSTEM_FONTS.indexOf(text.toLowerCase()) >= 0) return SYSTEM_FONT;
  var font = {};
  var at = 0;
  var prefixWords = 0;
  var size = null;
  while (at < text.length) {
    var end = at;
    while (end < text.length && ' \t\n\r\f/'.indexOf(text[end]) < 0) ++end;
    var word = text.slice(at, end);
    if (!word) return null;
    var nextAt = skipSpace(text, end);
    var nextEnd = nextAt;
    while (nextEnd < text.length && ' \t\n\r\f/,'.indexOf(text[nextEnd]) < 0) ++nextEnd;
    var taken = prefixWords < 4 ? takePrefixWord(font, word, text.slice(nextAt, nextEnd)) : 0;
    if (taken) {
      prefixWords += 1;
      at = taken === 2 ? skipSpace(text, nextEnd) : nextAt;
      continue;
    }
    size = fontSize(word, base, view);
    if (size === null) return null;
    at = nextAt;
    break;
  }
  if (size === null) return null;
  if (text[at] === '/') {
    at = skipSpace(text, at + 1);
    var heightEnd = at;
    while (heightEnd < text.length && ' \t\n\r\f'.indexOf(text[heightEnd]) < 0) ++heightEnd;
    if (!isLineHeight(text.slice(at, heightEnd))) return null;
    at = skipSpace(text, heightEnd);
  }
  var families = parseFamilies(text.slice(at));
  if (!families) return null;
  return {
    style: font.style || '',
    weight: font.weight === undefined ? 400 : Math.trunc(font.weight),
    variant: font.variant || '',
    size: size,
    families: families,
  };
}

function isPlainIdentifier(name) {
  var ident = readIdentifier(name, 0);
  return !!ident && ident.end === name.length && ident.value === name && name.indexOf('\\') < 0;
}

// One family as the browser writes it: generic names bare, a name that is
// one identifier (and no keyword) bare, any other name quoted.
function serializeFamily(family) {
  if (family.generic) return family.name;
  var lower = family.name.toLowerCase();
  if (isPlainIdentifier(family.name) && GENERIC_FAMILIES.indexOf(lower) < 0 &&
      RESERVED_FAMILIES.indexOf(lower) < 0) {
    return family.name;
  }
  return '"' + family.name.replace(/\\/g, '\\\\').replace(/"/g, '\\"') + '"';
}

function serializeFamilies(families) {
  return families.map(serializeFamily).join(', ');
}

// Six significant digits, as the browser writes a computed length.
function serializeSize(size) {
  return String(Number(size.toPrecision(6))) + 'px';
}

function serializeCssFont(font) {
  var parts = [];
  if (font.style) parts.push(font.style);
  if (font.weight === 700) parts.push('bold');
  else if (font.weight !== 400) parts.push(String(font.weight));
  if (font.variant) parts.push(font.variant);
  parts.push(serializeSize(font.size));
  parts.push(serializeFamilies(font.families));
  return parts.join(' ');
}

// Weights from 600 up draw with the bold face.
function isBoldWeight(weight) {
  return weight >= 600;
}

exports.parseCssFont = parseCssFont;
exports.serializeCssFont = serializeCssFont;
exports.serializeFamilies = serializeFamilies;
exports.isBoldWeight = isBoldWeight;

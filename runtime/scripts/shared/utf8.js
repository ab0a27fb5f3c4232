// UTF-8 helpers: a byte count and an encoder into a byte array. The command
// writers store NUL-terminated strings, so by default both stop at the first
// code unit 0; `whole` encodes the entire text (Blob parts). A surrogate
// pair gives four bytes; any other unit below 0x80 one, below 0x800 two, else
// three. A lone surrogate (half an emoji cut by substr) is written as U+FFFD,
// as the web's encoder does, so native code gets well-formed text.
'use strict';

function isPair(text, i) {
  var c = text.charCodeAt(i);
  if (c < 0xd800 || c > 0xdbff || i + 1 >= text.length) return false;
  var d = text.charCodeAt(i + 1);
  return d >= 0xdc00 && d <= 0xdfff;
}

function isSurrogate(c) {
  return c >= 0xd800 && c <= 0xdfff;
}

exports.byteLength = function (text, whole) {
  text = String(text);
  var n = 0;
  for (var i = 0; i < text.length; ++i) {
    var c = text.charCodeAt(i);
    if (c === 0 && !whole) break;
    if (isPair(text, i)) {
      n += 4;
      ++i;
    } else if (c < 0x80) {
      n += 1;
    } else if (c < 0x800) {
      n += 2;
    } else {
      n += 3;
    }
  }
  return n;
};

// Writes the bytes of text into bytes (a Uint8Array or plain array) from
// offset on and returns the offset after the last byte written.
exports.encodeInto = function (text, bytes, offset, whole) {
  text = String(text);
  var o = offset | 0;
  for (var i = 0; i < text.length; ++i) {
    var c = text.charCodeAt(i);
    if (c === 0 && !whole) break;
    if (isPair(text, i)) {
      var cp = ((c - 0xd800) << 10) + (text.charCodeAt(i + 1) - 0xdc00) + 0x10000;
      bytes[o++] = 0xf0 | (cp >> 18);
      bytes[o++] = 0x80 | ((cp >> 12) & 0x3f);
      bytes[o++] = 0x80 | ((cp >> 6) & 0x3f);
      bytes[o++] = 0x80 | (cp & 0x3f);
      ++i;
    } else if (c < 0x80) {
      bytes[o++] = c;
    } else if (c < 0x800) {
      bytes[o++] = 0xc0 | (c >> 6);
      bytes[o++] = 0x80 | (c & 0x3f);
    } else if (isSurrogate(c)) {
      bytes[o++] = 0xef;
      bytes[o++] = 0xbf;
      bytes[o++] = 0xbd;
    } else {
      bytes[o++] = 0xe0 | (c >> 12);
      bytes[o++] = 0x80 | ((c >> 6) & 0x3f);
      bytes[o++] = 0x80 | (c & 0x3f);
    }
  }
  return o;
};

// The whole text as a new Uint8Array.
exports.encode = function (text) {
  var bytes = new Uint8Array(exports.byteLength(text, true));
  exports.encodeInto(text, bytes, 0, true);
  return bytes;
};

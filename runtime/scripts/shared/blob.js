// Blob: the bytes of its parts in one ArrayBuffer (`data`), its `size` and
// `type`.
'use strict';
var utf8 = require('utf8');

// The bytes a view of any kind (a typed array, a DataView) sees, as bytes
// over the same memory: not the rest of the buffer behind it.
function viewedBytes(view) {
  return new Uint8Array(view.buffer, view.byteOffset, view.byteLength);
}

// The bytes a part adds.
function bytesOf(part) {
  if (part instanceof ArrayBuffer) return new Uint8Array(part);
  if (ArrayBuffer.isView(part)) return viewedBytes(part);
  if (part instanceof Blob) return new Uint8Array(part.data);
  return utf8.encode(String(part));
}

function Blob(parts, options) {
  if (!(this instanceof Blob)) throw new TypeError("Failed to construct 'Blob': Please use the 'new' operator.");
  var chunks = [];
  var size = 0;
  if (parts !== undefined && parts !== null) {
    var list = Array.isArray(parts) ? parts : Array.from(parts);
    for (var i = 0; i < list.length; ++i) {
      var bytes = bytesOf(list[i]);
      chunks.push(bytes);
      size += bytes.length;
    }
  }
  var data = new Uint8Array(size);
  var offset = 0;
  for (var j = 0; j < chunks.length; ++j) {
    data.set(chunks[j], offset);
    offset += chunks[j].length;
  }
  this.type = options && options.type ? String(options.type) : '';
  this.data = data.buffer;
  this.size = size;
}

var ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';

function base64(bytes) {
  var out = '';
  var i = 0;
  for (; i + 2 < bytes.length; i += 3) {
    var n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += ALPHABET[n >> 18] + ALPHABET[(n >> 12) & 63] + ALPHABET[(n >> 6) & 63] + ALPHABET[n & 63];
  }
  if (i < bytes.length) {
    var rest = bytes.length - i;
    var m = (bytes[i] << 16) | (rest > 1 ? bytes[i + 1] << 8 : 0);
    out += ALPHABET[m >> 18] + ALPHABET[(m >> 12) & 63] + (rest > 1 ? ALPHABET[(m >> 6) & 63] : '=') + '=';
  }
  return out;
}

// The blob's bytes as a data: URL of its type.
function dataUrlOf(blob) {
  return 'data:' + (blob.type || 'application/octet-stream') + ';base64,' + base64(new Uint8Array(blob.data));
}

// The blob: URLs URL.createObjectURL made and not yet revoked, each naming
// its Blob: what loads them (a request, an image, a sound) reads the
// blob's bytes.
var objectUrls = new Map();

function hex(digits) {
  var out = '';
  for (var i = 0; i < digits; ++i) out += Math.floor(Math.random() * 16).toString(16);
  return out;
}

// "blob:<origin>/<a new random id>", as browsers make them.
function createObjectUrl(blob, origin) {
  if (!(blob instanceof Blob)) {
    throw new TypeError("Failed to execute 'createObjectURL' on 'URL': Overload resolution failed.");
  }
  var url;
  do {
    url = 'blob:' + (origin || 'null') + '/' + hex(8) + '-' + hex(4) + '-4' + hex(3) + '-' +
          '89ab'[Math.floor(Math.random() * 4)] + hex(3) + '-' + hex(12);
  } while (objectUrls.has(url));
  objectUrls.set(url, blob);
  return url;
}

exports.Blob = Blob;
exports.viewedBytes = viewedBytes;
exports.base64 = base64;
exports.dataUrlOf = dataUrlOf;
exports.createObjectUrl = createObjectUrl;
exports.revokeObjectUrl = function (url) {
  objectUrls.delete(String(url));
};
exports.isBlobUrl = function (url) {
  return typeof url === 'string' && /^blob:/i.test(url);
};
// The Blob a blob: URL names, or null (never made, or revoked).
exports.blobOfUrl = function (url) {
  var blob = objectUrls.get(String(url));
  return blob === undefined ? null : blob;
};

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

exports.Blob = Blob;
exports.viewedBytes = viewedBytes;

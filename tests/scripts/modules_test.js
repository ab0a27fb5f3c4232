// Single modules of the adapter on their own: the module loader and the
// UTF-8 helpers that the command writers use.
function load(name, deps) {
  var module = { exports: {} };
  __moduleFactory(name)(module, module.exports, function (id) {
    if (!(id in deps)) throw new Error('unexpected require ' + id);
    return deps[id];
  });
  return module.exports;
}

test('the loader numbers modules, evaluates each once and hides itself at start', function () {
  // The loader is a plain script over `this`: run its text with a scope
  // object as this.
  var scope = {};
  __moduleFactory('loader').call(scope, {}, {}, null);
  ok(typeof scope.__vorelDefine === 'function' && typeof scope.__vorelStart === 'function', 'helpers defined');
  var runs = [];
  scope.__vorelDefine('zero', function (module) { runs.push('zero'); module.exports = 'z'; });
  scope.__vorelDefine('one', function (module, exports, require) {
    runs.push('one');
    exports.zero = require(0);
    exports.again = require('zero');
    exports.has = [require.has('zero'), require.has('nothing'), require.has(5)];
  });
  scope.__vorelDefine('failing', function () { runs.push('failing'); throw new Error('module failure'); });
  scope.__vorelDefine('main', function (module, exports, require) {
    exports.one = require('one');
    exports.oneAgain = require(1);
    try {
      require('failing');
    } catch (e) {
      exports.failure = e.message;
    }
    try {
      require('failing');
    } catch (e) {
      exports.failedAgain = true;
    }
    try {
      require('missing');
    } catch (e) {
      exports.missing = e.message;
    }
  });
  throws(function () { scope.__vorelDefine('zero', function () {}); }, 'defined twice');
  throws(function () { scope.__vorelDefine(3, function () {}); }, 'needs a name');
  var main = scope.__vorelStart('main');
  deepEq(runs, ['one', 'zero', 'failing', 'failing'], 'each module once; a failed one runs again');
  deepEq(main.one, { zero: 'z', again: 'z', has: [true, false, false] });
  eq(main.oneAgain, main.one, 'cached by number and name');
  eq(main.failure, 'module failure');
  ok(main.failedAgain, 'the failure shows again');
  eq(main.missing, 'web adapter: no module missing');
  ok(!('__vorelDefine' in scope) && !('__vorelStart' in scope), 'hidden once started');
});

test('UTF-8 byte counts and encoding stop at NUL unless the whole text is asked for', function () {
  var utf8 = load('utf8', {});
  var table = [
    ['abc', [0x61, 0x62, 0x63]],
    ['\u00e9\u20ac', [0xc3, 0xa9, 0xe2, 0x82, 0xac]],
    ['\ud83d\ude00x', [0xf0, 0x9f, 0x98, 0x80, 0x78]],
    ['\udc00', [0xef, 0xbf, 0xbd]],
    ['A\udc00\ud800B', [0x41, 0xef, 0xbf, 0xbd, 0xef, 0xbf, 0xbd, 0x42]],
    ['a\u0000b', [0x61]],
    ['', []],
  ];
  table.forEach(function (row) {
    eq(utf8.byteLength(row[0]), row[1].length, JSON.stringify(row[0]) + ' length');
    var bytes = new Uint8Array(row[1].length + 2);
    var end = utf8.encodeInto(row[0], bytes, 2);
    eq(end, 2 + row[1].length, JSON.stringify(row[0]) + ' end offset');
    deepEq(Array.from(bytes.slice(2)), row[1], JSON.stringify(row[0]));
  });
  eq(utf8.byteLength('a\u0000b', true), 3);
  deepEq(Array.from(utf8.encode('a\u0000b')), [0x61, 0, 0x62]);
});

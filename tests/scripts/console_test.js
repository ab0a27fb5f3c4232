// encodeArgs, and the console hook that runs when neither the native
// console nor the inspector is on.
vorel_native.nativeConsole = false;
vorel_native.jsinspector = false;
loadAdapter();

test('console levels reach vorel_native.log with the arguments joined', function () {
  var table = [['debug', 0], ['info', 1], ['log', 1], ['warn', 2], ['error', 3]];
  table.forEach(function (row) {
    console[row[0]](1, 'a');
    deepEq(rec.last('log'), [row[1], '1 a'], row[0]);
  });
  ok(logged('log', '1 a'), 'the console\'s own function ran too');
});

test('console.assert logs only a failed assertion', function () {
  console.assert(true, 'never');
  eq(rec.count('log'), 0);
  console.assert(false, 'x', 2);
  deepEq(rec.last('log'), [3, 'Assertion failed: x 2']);
  console.assert(0);
  deepEq(rec.last('log'), [3, 'Assertion failed:']);
});

test('plain values are encoded as they are', function () {
  function named() {}
  var sym = Symbol.for('key');
  var r = vorel_native.encodeArgs(undefined, true, 3.5, 'text', null, named, 10n, sym);
  deepEq(r.a, [{ t: 0 }, true, 3.5, 'text', null, { t: 4, v: 'named' }, { t: 7, v: '10' }, { t: 8, v: 'key' }]);
  eq('o' in r, false, 'no object records without objects');
});

test('objects are shared references with one record each', function () {
  var shared = { n: 1 };
  var r = vorel_native.encodeArgs(shared, [shared, 2], shared);
  deepEq(r.a, [{ t: 6, v: 0 }, { t: 6, v: 1 }, { t: 6, v: 0 }]);
  deepEq(r.o[0], { p: { n: 1 } });
  deepEq(r.o[1], { t: 10, l: 2, p: { 0: { t: 6, v: 0 }, 1: 2 } });
});

test('records by kind', function () {
  class Thing {}
  var err = new TypeError('bad');
  var objects = [
    [new Number(4), { t: 2, v: 4, p: {} }],
    [new Boolean(false), { t: 1, v: false, p: {} }],
    [new Date(1000), { t: 4, v: 1000, p: {} }],
    [/a+b/gi, { t: 5, s: 'a+b', f: 'gi', p: {} }],
    [new ArrayBuffer(6), { t: 30, l: 6, p: {} }],
    [new DataView(new ArrayBuffer(2)), { t: 40, p: {} }],
    [new Set([1, 2]), { t: 11, s: 2, p: {} }],
    [new Map([[1, 2]]), { t: 12, s: 1, p: {} }],
    [new WeakSet(), { t: 13, p: {} }],
    [new WeakMap(), { t: 14, p: {} }],
    [new Thing(), { n: 'Thing', p: {} }],
  ];
  objects.forEach(function (row) {
    deepEq(vorel_native.encodeArgs(row[0]).o[0], row[1], JSON.stringify(row[1]));
  });
  var e = vorel_native.encodeArgs(err).o[0];
  deepEq([e.t, e.n, e.m, typeof e.s], [20, 'TypeError', 'bad', 'string']);
  var typed = [[Int8Array, 31], [Uint8Array, 32], [Uint8ClampedArray, 33], [Int16Array, 34], [Uint16Array, 35],
               [Int32Array, 36], [Uint32Array, 37], [Float32Array, 38], [Float64Array, 39]];
  typed.forEach(function (row) {
    var rec0 = vorel_native.encodeArgs(new row[0](2)).o[0];
    deepEq([rec0.t, rec0.l], [row[1], 2], row[0].name);
  });
  var s = new String('ab');
  s.extra = 1;
  deepEq(vorel_native.encodeArgs(s).o[0], { t: 3, v: 'ab', p: { extra: 1 } });
});

test('inherited enumerable properties are walked; a throwing getter is recorded', function () {
  var base = { inherited: 'yes' };
  var o = Object.create(base);
  Object.defineProperty(o, 'bad', { enumerable: true, get: function () { throw new Error('nope'); } });
  var r = vorel_native.encodeArgs(o).o[0];
  deepEq(r.p, { bad: '[Exception: nope]', inherited: 'yes' });
});

test('at most 100 objects are recorded', function () {
  var many = [];
  for (var i = 0; i < 120; ++i) many.push({});
  var r = vorel_native.encodeArgs.apply(null, many);
  eq(r.o.length, 100);
  deepEq(r.a[99], { t: 6, v: 99 });
  deepEq(r.a[100], { t: 6, v: -1 });
});

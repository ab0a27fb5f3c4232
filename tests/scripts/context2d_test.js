// The 2D context's script side: colour strings, styles and gradients,
// fonts, line width and cap, composite names, image data and drawImage.
loadAdapter();

var ctx = document.createElement('canvas').getContext('2d');

function rgba(value) {
  return [(value >>> 24) & 255, (value >>> 16) & 255, (value >>> 8) & 255, value & 255];
}

function fillColour(text) {
  ctx.fillStyle = text;
  return rgba(rec.last('2d.nativeSetFillStyle')[0]);
}

test('colour strings', function () {
  var table = [
    ['#abc', [170, 187, 204, 255]], ['#ABCD', [170, 187, 204, 221]], ['#102030', [16, 32, 48, 255]],
    ['#10203040', [16, 32, 48, 64]], ['rgb(1, 2, 3)', [1, 2, 3, 255]], ['rgb(300,-5,20)', [255, 0, 20, 255]],
    ['rgba(255,0,0,0.5)', [255, 0, 0, 128]], ['rgba(0,0,0,2)', [0, 0, 0, 255]], ['hsl(0,100%,50%)', [255, 0, 0, 255]],
    ['hsl(120, 100%, 25%)', [0, 128, 0, 255]], ['hsla(240,100%,50%,0.5)', [0, 0, 255, 128]],
    ['hsl(0,0%,100%)', [255, 255, 255, 255]], ['RED', [255, 0, 0, 255]], ['orange', [255, 165, 0, 255]],
    ['magenta', [255, 0, 255, 255]], ['silver', [192, 192, 192, 255]], ['teal', [0, 128, 128, 255]],
    ['navy', [0, 0, 128, 255]], ['pink', [255, 192, 203, 255]], ['rebeccapurple', [102, 51, 153, 255]],
    ['transparent', [0, 0, 0, 0]], [' rgb( 0 , 255 , 0 ) ', [0, 255, 0, 255]], ['rgb(100%, 0%, 50%)', [255, 0, 128, 255]],
    ['rgb(0 255 0 / 50%)', [0, 255, 0, 128]], ['rgba(0, 0, 255, 25%)', [0, 0, 255, 64]],
    ['hsl(120deg 100% 50%)', [0, 255, 0, 255]], ['hsl(0.5turn, 100%, 50%)', [0, 255, 255, 255]],
  ];
  table.forEach(function (row) {
    deepEq(fillColour(row[0]), row[1], row[0]);
  });
});

test('texts that do not parse leave the style as it was', function () {
  var table = ['bluish', '#12', '#ggg', '#12345', 'hsl(0,100,50%)', 'rgb(a,b,c)', 'rgba(1,2)', 'rgb(1, 2%, 3)',
               'rgb(1 2 3 4)', 'rgb(1,2,3) x', '', 'currentColour'];
  var fresh = document.createElement('canvas').getContext('2d');
  fresh.fillStyle = '#0f0';
  table.forEach(function (text) {
    rec.reset();
    fresh.fillStyle = text;
    eq(rec.count('2d.nativeSetFillStyle'), 0, text);
    eq(fresh.fillStyle, '#00ff00', text);
  });
});

test('a colour text set again gives what it gave the first time, past any count of other texts', function () {
  var table = [
    ['#ffd040', [255, 208, 64, 255], '#ffd040'], ['RED', [255, 0, 0, 255], '#ff0000'],
    ['rgba(0, 0, 255, 0.5)', [0, 0, 255, 128], 'rgba(0, 0, 255, 0.5)'], ['#0F08', [0, 255, 0, 136], 'rgba(0, 255, 0, 0.533)'],
    [' teal ', [0, 128, 128, 255], '#008080'],
  ];
  var long = 'rgb(' + new Array(80).join(' ') + '1, 2, 3)';
  var fresh = document.createElement('canvas').getContext('2d');
  function check(round) {
    table.forEach(function (row) {
      deepEq(fillColour(row[0]), row[1], row[0] + ' ' + round);
      eq(ctx.fillStyle, row[2], row[0] + ' ' + round);
      // An unparsable text, again and again, changes nothing.
      rec.reset();
      ctx.fillStyle = 'nonsense';
      eq(rec.count('2d.nativeSetFillStyle'), 0, round);
      eq(ctx.fillStyle, row[2], row[0] + ' ' + round);
      // The stroke style and another context parse the same text alike.
      fresh.strokeStyle = row[0];
      eq(fresh.strokeStyle, row[2], row[0] + ' ' + round);
    });
    deepEq(fillColour(long), [1, 2, 3, 255], 'long ' + round);
  }
  check('first');
  check('again');
  for (var i = 0; i < 600; ++i) fillColour('rgb(' + (i % 256) + ', ' + (i >> 8) + ', 7)');
  deepEq(fillColour('rgb(44, 2, 7)'), [44, 2, 7, 255]);
  check('after many others');
});

test('styles are kept for the getters; other values change nothing', function () {
  var fresh = document.createElement('canvas').getContext('2d');
  deepEq([fresh.fillStyle, fresh.strokeStyle, fresh.font, fresh.globalAlpha, fresh.globalCompositeOperation,
          fresh.lineCap, fresh.lineWidth, fresh.textAlign, fresh.textBaseline, fresh.imageSmoothingEnabled],
         ['#000000', '#000000', '10px sans-serif', 1, 'source-over', 'butt', 1, 'start', 'alphabetic', true]);
  fresh.strokeStyle = 'blue';
  deepEq(rgba(rec.last('2d.nativeSetStrokeStyle')[0]), [0, 0, 255, 255]);
  eq(fresh.strokeStyle, '#0000ff');
  fresh.strokeStyle = 'rgba(255, 0, 0, 0.5)';
  eq(fresh.strokeStyle, 'rgba(255, 0, 0, 0.5)');
  rec.reset();
  fresh.fillStyle = 42;
  eq(rec.count('2d.nativeSetFillStyle'), 0);
  eq(fresh.fillStyle, '#000000');
});

test('gradients go as their kind and a buffer of geometry and stops', function () {
  var g = ctx.createLinearGradient(0, 1, 2, 3);
  g.addColorStop(0, 'red');
  g.addColorStop(0.5, '#00ff0080');
  ctx.fillStyle = g;
  var call = rec.last('2d.nativeSetFillStyle');
  eq(call[0], 0);
  var floats = new Float32Array(call[1]);
  var uints = new Uint32Array(call[1]);
  deepEq(Array.from(floats.slice(0, 4)), [0, 1, 2, 3]);
  deepEq([floats[4], uints[5], floats[6], uints[7]], [0, 0xff0000ff, 0.5, 0x00ff0080]);
  eq(ctx.fillStyle, g);
  var r = ctx.createRadialGradient(1, 2, 3, 4, 5, 6);
  ctx.strokeStyle = r;
  var radial = rec.last('2d.nativeSetStrokeStyle');
  deepEq([radial[0], Array.from(new Float32Array(radial[1]))], [1, [1, 2, 3, 4, 5, 6]]);
});

test('a gradient of an unknown kind is refused', function () {
  var g = ctx.createLinearGradient(0, 0, 1, 1);
  g._kind = 7;
  rec.reset();
  ctx.fillStyle = g;
  eq(rec.count('2d.nativeSetFillStyle'), 0);
  ok(logged('error', 'unsupport gradient type'));
});

test('fonts: the path once per family, the size and style each time', function () {
  rec.reset();
  ctx.font = 'bold 20px Arial';
  ctx.font = 'bold 20px Arial';
  deepEq(rec.of('2d.nativeSetFontPath'), [['Arial']]);
  deepEq(rec.of('2d.nativeSetFontInfo'), [[20, true, false], [20, true, false]]);
  eq(ctx.font, 'bold 20px Arial');
  ctx.font = 'italic 12.5px "Noto Sans"';
  deepEq(rec.last('2d.nativeSetFontPath'), ['"Noto Sans"']);
  deepEq(rec.last('2d.nativeSetFontInfo'), [12.5, false, true]);
  var calls = rec.count('2d.nativeSetFontInfo');
  ctx.font = 'small-caps';
  eq(rec.count('2d.nativeSetFontInfo'), calls, 'a text that is no font sets nothing');
  eq(ctx.font, 'italic 12.5px "Noto Sans"', 'and the font stays');
  eq(rec.count('2d.nativeSetFontPath'), 2);
});

test('fonts: numeric weights from 600 draw bold; the font reads back as the browser writes it', function () {
  var table = [['700 22px DejaVu Sans', 'bold 22px "DejaVu Sans"', true], ['600 22px a', '600 22px a', true],
               ['900 22px a', '900 22px a', true], ['500 22px a', '500 22px a', false],
               ['normal 22px a', '22px a', false], ['bolder 22px a', 'bold 22px a', true],
               ['lighter 22px a', '100 22px a', false], ['oblique 600 2em a', 'italic 600 20px a', true],
               ['12pt serif', '16px serif', false], ['xx-large sans-serif', '32px sans-serif', false]];
  table.forEach(function (row) {
    ctx.font = row[0];
    eq(ctx.font, row[1], row[0]);
    eq(rec.last('2d.nativeSetFontInfo')[1], row[2], row[0] + ': bold');
  });
  deepEq(rec.last('2d.nativeSetFontInfo'), [32, false, false]);
});

test('fonts: a name registered after a font was set selects its file the next time', function () {
  ctx.font = '20px Later Font';
  deepEq(rec.last('2d.nativeSetFontPath'), ['"Later Font"']);
  vorel.registerFontMapping('Later Font', 'fonts/later.ttf');
  ctx.font = '21px serif';
  ctx.font = '20px Later Font';
  deepEq(rec.last('2d.nativeSetFontPath'), ['fonts/later.ttf']);
});

test('fonts: a font file or a registered name CSS does not take still selects its font', function () {
  ctx.font = '20px res/brush.ttf';
  deepEq(rec.last('2d.nativeSetFontPath'), ['res/brush.ttf']);
  deepEq(rec.last('2d.nativeSetFontInfo'), [20, false, false]);
  eq(ctx.font, '20px res/brush.ttf');
  rec.reset();
  ctx.font = '20px no/such.thing';
  eq(rec.count('2d.nativeSetFontInfo'), 0, 'any other text CSS refuses is no font');
});

test('registered fonts map a family to their file', function () {
  vorel.registerFontMapping('Brush', 'fonts/brush.ttf');
  eq(vorel_native.fontMapping.Brush, 'fonts/brush.ttf');
  eq(rec.count('nrSetCustomFont'), 0, 'the display list hears of it only while active');
  ctx.font = '30px Brush';
  deepEq(rec.last('2d.nativeSetFontPath'), ['fonts/brush.ttf']);
  vorel_native.nativeRenderActive = true;
  vorel.registerFontMapping('Other', 'o.ttf');
  deepEq(rec.last('nrSetCustomFont'), ['Other', 'o.ttf']);
  vorel_native.nativeRenderActive = false;
});

test('line width: only finite numbers above 0 count', function () {
  var fresh = document.createElement('canvas').getContext('2d');
  var table = [[3, 3], ['4', 4], [[5, 9], null], [0, null], [-2, null], [NaN, null], ['x', null], [null, null],
               [{}, null], [false, null], [Infinity, null], [true, 1], [{ valueOf: function () { return 7; } }, 7],
               [[5], 5]];
  table.forEach(function (row) {
    rec.reset();
    fresh.lineWidth = row[0];
    if (row[1] === null) {
      eq(rec.count('2d.nativeSetLineWidth'), 0, JSON.stringify(row[0]));
    } else {
      deepEq(rec.last('2d.nativeSetLineWidth'), [row[1]], JSON.stringify(row[0]));
      eq(fresh.lineWidth, row[1]);
    }
  });
  eq(fresh.lineWidth, 5);
});

test('line caps and composite names', function () {
  [['round', 1], ['square', 2], ['butt', 0], ['other', 0]].forEach(function (row) {
    ctx.lineCap = row[0];
    deepEq(rec.last('2d.nativeSetLineCap'), [row[1]], row[0]);
  });
  var names = ['source-in', 'source-out', 'source-atop', 'destination-over', 'destination-in', 'destination-out',
               'destination-atop', 'lighter', 'copy', 'xor', 'source-over'];
  names.forEach(function (name, i) {
    ctx.globalCompositeOperation = name;
    deepEq(rec.last('2d.nativeSetComposite'), [i === 10 ? 1 : i + 2], name);
  });
  rec.reset();
  ctx.globalCompositeOperation = 'multiply';
  ctx.globalCompositeOperation = 'source-over';
  eq(rec.count('2d.nativeSetComposite'), 0, 'unknown or unchanged names');
  eq(ctx.globalCompositeOperation, 'source-over');
});

test('text state and alpha pass on changes only', function () {
  rec.reset();
  ctx.textAlign = 'center';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'top';
  ctx.globalAlpha = 0.5;
  ctx.globalAlpha = 0.5;
  deepEq([rec.of('2d.nativeSetTextAlign'), rec.of('2d.nativeSetTextBaseline'), rec.of('2d.nativeSetGlobalAlpha')],
         [[['center']], [['top']], [[0.5]]]);
});

test('image smoothing passes on changes as a flag and is saved and restored', function () {
  var fresh = document.createElement('canvas').getContext('2d');
  rec.reset();
  fresh.imageSmoothingEnabled = 0;
  fresh.imageSmoothingEnabled = false;
  eq(fresh.imageSmoothingEnabled, false);
  fresh.save();
  fresh.imageSmoothingEnabled = 'yes';
  eq(fresh.imageSmoothingEnabled, true);
  fresh.restore();
  eq(fresh.imageSmoothingEnabled, false);
  deepEq(rec.of('2d.nativeSetImageSmoothing'), [[false], [true]]);
});

test('arc, measureText, setLineDash and attributes', function () {
  ctx.arc(1, 2, 3, 0, 1);
  deepEq(rec.last('2d.nativeArc'), [1, 2, 3, 0, 1, false]);
  ctx.arc(1, 2, 3, 0, 1, true);
  deepEq(rec.last('2d.nativeArc'), [1, 2, 3, 0, 1, true]);
  rec.reset();
  var thrown = null;
  try {
    ctx.arc(1, 2, -3, 0, 1);
  } catch (e) {
    thrown = e;
  }
  deepEq([thrown instanceof DOMException, thrown && thrown.name, thrown && thrown.code], [true, 'IndexSizeError', 1]);
  ctx.arc(1, 2, -3, NaN, 1);
  eq(rec.count('2d.nativeArc'), 0, 'a refused arc and one with a number that is not finite');
  eq(ctx.lineJoin + ' ' + ctx.miterLimit, 'miter 10');
  ctx.lineJoin = 'round';
  ctx.lineJoin = 'other';
  ctx.miterLimit = 4;
  ctx.miterLimit = -1;
  ctx.miterLimit = Infinity;
  eq(ctx.lineJoin + ' ' + ctx.miterLimit, 'round 4');
  deepEq([rec.of('2d.nativeSetLineJoin'), rec.of('2d.nativeSetMiterLimit')], [[[1]], [[4]]],
         'joins and limits taken are passed on, refused ones are not');
  ctx.lineJoin = 'bevel';
  ctx.lineJoin = 'miter';
  deepEq(rec.of('2d.nativeSetLineJoin').slice(1), [[3], [4]]);
  deepEq(ctx.measureText('abcd'), {
    width: 40, actualBoundingBoxLeft: 1, actualBoundingBoxRight: 2, actualBoundingBoxAscent: 3,
    actualBoundingBoxDescent: 4, fontBoundingBoxAscent: 5, fontBoundingBoxDescent: 6, alphabeticBaseline: 7,
    hangingBaseline: 8, ideographicBaseline: 9
  });
  eq(rec.of('2d.nativeMeasureText')[0][0], 'abcd', 'one native call per measure, given the text');
  ctx.setLineDash([1, 2]);
  deepEq(ctx.getContextAttributes(), { alpha: true });
});

test('image data', function () {
  var made = ctx.createImageData(2, 3);
  deepEq([made.width, made.height, made.data.length], [2, 3, 24]);
  var copy = ctx.createImageData(made);
  deepEq([copy.width, copy.height], [2, 3]);
  var negative = ctx.createImageData(-2.5, 3);
  deepEq([negative.width, negative.height], [2, 3], 'a negative size without its sign');
  [[1, 0], [0.5, 4], [-0.5, 4]].forEach(function (args) {
    throws(function () { ctx.createImageData.apply(ctx, args); }, 'The image data width or height is 0.');
  });
  [[], [null], [{ width: 2, height: 3 }], ['x', 1], [Infinity, 1], [1, NaN], [2147483648, 1]].forEach(function (args) {
    try {
      ctx.createImageData.apply(ctx, args);
      ok(false, 'createImageData(' + args.join() + ') did not throw');
    } catch (e) {
      ok(e instanceof TypeError, 'createImageData(' + args.join() + ') threw ' + e);
    }
  });
  var got = ctx.getImageData(1, 2, 2, 2);
  deepEq(rec.last('2d.nativeGetImageData').slice(0, 4), [1, 2, 2, 2]);
  deepEq([got.width, got.height, got.data[3], got.data[15]], [2, 2, 3, 15]);
  eq(ctx.getImageData(10, 20, -3, 5).data.length, 60, 'a negative size reads the other way');
  deepEq(rec.last('2d.nativeGetImageData').slice(0, 4), [7, 20, 3, 5]);
  throws(function () { ctx.getImageData(0, 0, 0, 5); }, 'The image data width or height is 0.');
  ctx.putImageData(made, 5, 6);
  deepEq(rec.last('2d.nativePutImageData').slice(1), [2, 3, 5, 6, 0, 0, 2, 3]);
  ctx.putImageData(made, 5, 6, 1.7, 1, 1, 2);
  deepEq(rec.last('2d.nativePutImageData').slice(1), [2, 3, 5, 6, 1, 1, 1, 2]);
  rec.reset();
  var refused = [[null, 0, 0], [{ width: 1, height: 1, data: new Uint8ClampedArray(4) }, 0, 0], [made, 0],
                 [made, 0, 0, 0], [made, NaN, 0], [made, 0, 0, 0, 0, Infinity, 1], [made, 0, 2147483648]];
  refused.forEach(function (args, i) {
    try {
      ctx.putImageData.apply(ctx, args);
      ok(false, 'refused call ' + i + ' did not throw');
    } catch (e) {
      ok(e instanceof TypeError, 'refused call ' + i + ' threw ' + e);
    }
  });
  eq(rec.count('2d.nativePutImageData'), 0);
  // Width, height and data do not change by assignment.
  made.width = 9;
  made.data = null;
  deepEq([made.width, made.data.length, Object.keys(made).length], [2, 24, 0]);
});

test('drawImage by source and argument count', function () {
  var img = new Image();
  var canvas = document.createElement('canvas');
  ctx.drawImage(img, 1, 2);
  deepEq(rec.last('2d.nativeDrawImage'), [img.nativeImage, 1, 2]);
  ctx.drawImage(img, 1, 2, 3, 4);
  ctx.drawImage(img, 1, 2, 3, 4, 5, 6, 7, 8);
  eq(rec.count('2d.nativeDrawImage'), 3);
  throws(function () { ctx.drawImage(img, 1); }, 'ARGUMENTS_NUMBER_ERR');
  throws(function () { ctx.drawImage(null, 1, 2); }, 'INVALID_STATE_ERR');
  throws(function () { ctx.drawImage(); }, 'INVALID_STATE_ERR');
  ctx.drawImage(canvas, 1, 2, 3, 4);
  deepEq(rec.last('2d.nativeDrawCanvas'), [canvas, 1, 2, 3, 4]);
  ctx.drawImage(canvas, 1, 2, 3);
  eq(rec.count('2d.nativeDrawCanvas'), 1, 'other counts do nothing for a canvas');
  ctx.drawImage({}, 1, 2);
  eq(rec.count('2d.nativeDrawImage'), 3, 'other sources do nothing');
});

test('gradients: the class refuses new, currentColor stops are black, getContext needs a type', function () {
  throws(function () { new CanvasGradient(); }, 'Illegal constructor');
  var g = ctx.createLinearGradient(0, 0, 1, 0);
  ok(g instanceof CanvasGradient, 'a gradient is a CanvasGradient');
  eq(Object.prototype.toString.call(g), '[object CanvasGradient]');
  g.addColorStop(0, ' CurrentColor ');
  ctx.fillStyle = g;
  var uints = new Uint32Array(rec.last('2d.nativeSetFillStyle')[1]);
  eq(uints[5], 0x000000ff, 'the stop is opaque black');
  throws(function () { document.createElement('canvas').getContext(); }, '1 argument required');
  eq(document.createElement('canvas').getContext(undefined), null);
});

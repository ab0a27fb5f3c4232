// Helpers of the 2D canvas pages of this folder. Each page runs one case
// on a 100 x 50 canvas of its own and prints one line per check, "ok ..."
// or "FAIL ..." (with what it found), then DONE. A page that draws copies
// its case canvas to the top-left corner of the screen canvas before DONE.
// The cases are the public 2D canvas conformance cases of the same names,
// with the parts that use what the runtime does not offer (Path2D, arcTo,
// strokeRect) left out.
var wpt = (function () {
  function show(value) {
    if (typeof value === 'string') return JSON.stringify(value);
    if (value === 0 && 1 / value < 0) return '-0';
    return String(value);
  }

  function report(passed, text, found) {
    console.log((passed ? 'ok ' : 'FAIL ') + text + (passed || found === undefined ? '' : ' (got ' + found + ')'));
  }

  // What a thrown value is, in the words the checks compare.
  function thrownName(e) {
    if (e instanceof TypeError) return 'TypeError';
    if (typeof DOMException === 'function' && e instanceof DOMException) return e.name + '/' + e.code;
    return 'other ' + (e && e.name) + ': ' + e;
  }

  var DOM_CODES = { IndexSizeError: 1, SyntaxError: 12, InvalidStateError: 11, NotSupportedError: 9 };

  return {
    start: function () {
      var canvas = document.createElement('canvas');
      canvas.width = 100;
      canvas.height = 50;
      return { canvas: canvas, ctx: canvas.getContext('2d') };
    },
    // A check that is true; text says what it checks.
    check: function (passed, text) {
      report(!!passed, text);
    },
    equals: function (actual, expected, text) {
      report(actual === expected, text + ' === ' + show(expected), show(actual));
    },
    // fn throws a TypeError, or a DOMException of that name (with its code).
    throws: function (name, text, fn) {
      var want = name === 'TypeError' ? name : name + '/' + DOM_CODES[name];
      try {
        fn();
      } catch (e) {
        var got = thrownName(e);
        report(got === want, text + ' throws ' + name, got);
        return;
      }
      report(false, text + ' throws ' + name, 'no exception');
    },
    // The pixel at (x, y) is rgba, each channel within tolerance (0 when absent).
    pixel: function (ctx, x, y, rgba, tolerance) {
      var d = ctx.getImageData(x, y, 1, 1).data;
      var got = [d[0], d[1], d[2], d[3]];
      var near = got.every(function (v, i) {
        return Math.abs(v - rgba[i]) <= (tolerance || 0);
      });
      report(near, 'pixel ' + x + ',' + y + (tolerance ? ' ==~ ' : ' == ') + rgba.join(','), got.join(','));
    },
    // Ends the page; a case canvas given is shown on the screen canvas,
    // over white that covers all of it.
    done: function (caseCanvas) {
      if (caseCanvas) {
        var screen = document.querySelector('canvas').getContext('2d');
        screen.fillStyle = '#fff';
        screen.fillRect(0, 0, 480, 320);
        screen.drawImage(caseCanvas, 0, 0);
      }
      console.log('DONE');
    },
  };
})();

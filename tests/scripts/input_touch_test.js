// Text input elements over vorel_native.textInput, and touch events from
// vorel_native.onTouch.
loadAdapter();

function showConfig() {
  var call = rec.last('textInput.show');
  return { kind: call[0], id: call[1], config: JSON.parse(call[2]) };
}

function inputIn(parentStyle, childStyle, kind) {
  var parent = document.createElement('div');
  document.body.appendChild(parent);
  Object.keys(parentStyle).forEach(function (k) { parent.style[k] = parentStyle[k]; });
  var input = document.createElement(kind || 'input');
  parent.appendChild(input);
  Object.keys(childStyle).forEach(function (k) { input.style[k] = childStyle[k]; });
  return input;
}

test('a new input element', function () {
  var input = document.createElement('input');
  deepEq([input.value, input.type, input.maxLength, input.style.textAlign, input.style.verticalAlign],
         ['', 'text', -1, 'left', 'middle']);
  var area = document.createElement('textarea');
  eq(area.style.verticalAlign, 'top');
  input.maxLength = 8;
  eq(input.maxLength, 8);
  eq(input.getAttribute('maxlength'), '8');
  input.maxLength = -3;
  eq(input.maxLength, 8, 'a negative length is ignored');
  input.type = 'password';
  eq(input.type, 'password');
});

test('focus shows a box placed through the parents, scaled, aligned', function () {
  var input = inputIn({ left: '10', top: '20', width: '400', height: '300', transform: 'scale(2, 3)' },
                      { left: '5', top: '6', width: '100', height: '30', padding: '2px 4px 7px 1px', fontSize: '12px',
                        color: '#336699' });
  input.value = 'abc';
  var focused = 0;
  input.onfocus = function () { ++focused; };
  input.focus();
  var shown = showConfig();
  eq(shown.kind, 1);
  // x = 5*2 + 10, box y = 6*3 + 20 = 38; h = (30 + 7) * 3 = 111;
  // middle: 38 + (300*3 - 111) / 2.
  deepEq(shown.config, {
    inputType: 'text', text: 'abc', maxLength: -1, x: 20, y: 38 + (900 - 111) / 2, w: 200, h: 111, font_size: 24,
    font_color: 0x336699, textAlign: 'left', verticalAlign: 'middle',
  });
  eq(focused, 1);
});

test('alignment against the parent: top and bottom', function () {
  var top = inputIn({ height: '100' }, { top: '10', height: '20' });
  top.style.verticalAlign = 'top';
  top.focus();
  eq(showConfig().config.y, 10);
  var bottom = inputIn({ height: '100' }, { top: '10', height: '20' });
  bottom.style.verticalAlign = 'bottom';
  bottom.focus();
  eq(showConfig().config.y, 10 + 100 - 20);
  ok(rec.count('textInput.hide') >= 1, 'focusing another element hides the first');
});

test('an element anchored by right and bottom', function () {
  var input = inputIn({ width: '400', height: '300' }, { right: '30', bottom: '10', width: '50', height: '40' });
  input.style.verticalAlign = 'top';
  input.focus();
  deepEq([showConfig().config.x, showConfig().config.y], [400 - 50 - 30, 300 - 40 - 10]);
});

test('edit ids grow; value changes reach the box while edited; notify feeds back', function () {
  var input = inputIn({}, { width: '10', height: '10' });
  input.focus();
  var id = showConfig().id;
  input.value = 'typed';
  deepEq(rec.last('textInput.setText'), ['typed', 0]);
  var inputs = [];
  input.oninput = function () { inputs.push(input.value); };
  vorel_native.textInput.notify(1, 'from keyboard');
  deepEq(inputs, ['from keyboard']);
  eq(rec.count('textInput.setText'), 1, 'a value from the box is not sent back');
  var blurred = 0;
  input.onblur = function () { ++blurred; };
  vorel_native.textInput.notify(2, id - 1);
  eq(blurred, 0, 'an old edit id is ignored');
  vorel_native.textInput.notify(2, id);
  eq(blurred, 1);
  input.blur();
  eq(blurred, 1, 'blur of an element not edited does nothing');
  var other = inputIn({}, {});
  other.focus();
  ok(showConfig().id > id, 'the next edit has a new id');
  other.value = 'x';
  input.value = 'not edited';
  eq(rec.last('textInput.setText')[0], 'x');
  other.blur();
});

test('a focused font size without a text uses a default', function () {
  var input = inputIn({}, { width: '10', height: '10' });
  input.focus();
  ok(showConfig().config.font_size > 0, 'a size');
  input.blur();
});

test('a text area follows its height while edited', function () {
  var area = inputIn({ height: '200' }, { top: '10', height: '50' }, 'textarea');
  area.focus();
  eq(showConfig().kind, 2);
  area.style.height = '80';
  deepEq(JSON.parse(rec.last('textInput.setBound')[0]), { y: 10, height: 80 });
  area.style.verticalAlign = 'bottom';
  area.style.height = '60';
  deepEq(JSON.parse(rec.last('textInput.setBound')[0]), { y: 10 + 200 - 60, height: 60 });
  area.blur();
  rec.reset();
  area.style.height = '70';
  eq(rec.count('textInput.setBound'), 0, 'not while not edited');
});

function touchCanvas() {
  return document.createElement('canvas');
}

test('touch start, move and end carry the touches', function () {
  var c = touchCanvas();
  var seen = [];
  ['touchstart', 'touchmove', 'touchend'].forEach(function (type) {
    c.addEventListener(type, function (e) {
      seen.push([e.type, e.touches.map(function (t) { return t.identifier; }),
                 e.changedTouches.map(function (t) { return [t.identifier, t.pageX, t.clientY]; }),
                 e.targetTouches === e.touches, e.pageX, e.pageY]);
    });
  });
  eq(vorel_native.onTouch(0, [7], [10], [20]), 1);
  vorel_native.onTouch(0, [3], [30], [40]);
  vorel_native.onTouch(2, [7], [11], [21]);
  vorel_native.onTouch(1, [7], [12], [22]);
  vorel_native.onTouch(3, [3], [31], [41]);
  deepEq(seen, [
    ['touchstart', [7], [[7, 10, 20]], true, 10, 20],
    ['touchstart', [3, 7], [[3, 30, 40]], true, 30, 40],
    ['touchmove', [3, 7], [[7, 11, 21]], true, 11, 21],
    ['touchend', [3], [[7, 12, 22]], true, 12, 22],
  ]);
  var record = null;
  c.addEventListener('touchcancel', function (e) {
    ok(e instanceof TouchEvent && e instanceof Event, 'a TouchEvent');
    record = e.changedTouches[0];
  });
  vorel_native.onTouch(3, [9], [1], [2]);
  deepEq(record, { identifier: 9, screenX: 1, clientX: 1, pageX: 1, screenY: 2, clientY: 2, pageY: 2, radiusX: 2,
                   radiusY: 2, rotationAngle: 0, force: 1, target: c });
});

test('each listener hears a touch once; removing one leaves the others', function () {
  var c = touchCanvas();
  var a = 0;
  var b = 0;
  function countA() { ++a; }
  function countB() { ++b; }
  c.addEventListener('touchstart', countA);
  c.addEventListener('touchstart', countB);
  var before = vorel_native.onTouch(0, [1], [0], [0]);
  deepEq([a, b], [1, 1]);
  c.removeEventListener('touchstart', countA);
  c.removeEventListener('touchstart', function () {});  // never added: changes nothing
  eq(vorel_native.onTouch(0, [2], [0], [0]), before, 'the canvas is still listed once');
  deepEq([a, b], [1, 2]);
  c.removeEventListener('touchstart', countB);
  eq(vorel_native.onTouch(0, [3], [0], [0]), before - 1, 'gone with its last listener');
  deepEq([a, b], [1, 2]);
  c.addEventListener('touchstart', countA);
  vorel_native.onTouch(0, [4], [0], [0]);
  deepEq([a, b], [2, 2], 'listed again with a new listener');
  vorel_native.onTouch(1, [1, 2, 3, 4], [0, 0, 0, 0], [0, 0, 0, 0]);
});

test('click events go to canvases listening for clicks', function () {
  var c = touchCanvas();
  var clicks = [];
  c.addEventListener('click', function (e) { clicks.push([e.x, e.clientX, e.pageX, e.y, e.clientY, e.pageY]); });
  var other = touchCanvas();
  other.ontouchstart = function () { clicks.push('not listed'); };
  vorel_native.onTouch(4, [1], [5], [6]);
  deepEq(clicks, [[5, 5, 5, 6, 6, 6]]);
  eq(vorel_native.onTouch(9, [1], [0], [0]), 0, 'unknown types reach nobody');
});

test('an end without a start leaves no stale touches behind', function () {
  var c = touchCanvas();
  var last = null;
  c.addEventListener('touchstart', function (e) { last = e.touches.length; });
  vorel_native.onTouch(1, [50], [0], [0]);
  vorel_native.onTouch(1, [51], [0], [0]);
  vorel_native.onTouch(0, [52], [0], [0]);
  eq(last, 1);
  vorel_native.onTouch(1, [52], [0], [0]);
});

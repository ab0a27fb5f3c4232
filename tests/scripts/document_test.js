// The document: queries through the runtime's parser, element creation,
// write, the end of the parse, script elements, anchors and style objects.
loadAdapter();

function page() {
  dom.reset();
  var canvas = dom.make('canvas');
  canvas.setAttribute('id', 'game');
  canvas.setAttribute('class', 'stage');
  dom.body.__n.children.push(canvas);
  canvas.__n.parent = dom.body;
  var div = dom.make('div');
  div.setAttribute('name', 'panel');
  div.setAttribute('class', 'stage');
  dom.body.__n.children.push(div);
  div.__n.parent = dom.body;
  return { canvas: canvas, div: div };
}

test('queries forward to the parser and give elements a style', function () {
  var p = page();
  var byId = document.getElementById('game');
  eq(byId, p.canvas);
  ok(byId.style && typeof byId.style.width === 'string', 'a style object');
  eq(document.getElementById('nothing'), null, 'no match is null');
  eq(document.querySelector('#nothing'), null);
  var list = document.getElementsByClassName('stage');
  eq(list.length, 2);
  eq(list[0], p.canvas);
  eq(list.item(1), p.div);
  eq(list.item(5), null);
  ok(list.item(1).style, 'every element of a list gets a style');
  deepEq(Array.prototype.map.call(list, function (e) { return e.getAttribute('id'); }), ['game', null]);
  eq(document.getElementsByName('panel')[0], p.div);
  eq(document.querySelectorAll('.stage').length, 2);
  eq(document.querySelectorAll('#game').length, 0);
  eq(document.getElementsByTagName('canvas').length, 1);
  eq(document.getElementsByTagName('nothing').length, 0);
});

test('head, body and scripts', function () {
  page();
  eq(document.body, dom.body);
  eq(document.head, dom.head);
  eq(document.scripts.length, 0);
});

test('querySelector initialises a canvas it finds once', function () {
  var p = page();
  native.innerWidth = 500;
  window.innerWidth = 500;
  window.innerHeight = 700;
  var c = document.querySelector('game');
  eq(c, p.canvas);
  deepEq([c.width, c.height], [500, 700], 'the window size');
  c.width = 10;
  document.querySelector('game');
  eq(c.width, 10, 'not initialised again');
});

test('createElement lower-cases the name, adds a style and runs the element set-up', function () {
  var c = document.createElement('CANVAS');
  deepEq(rec.last('createElement'), ['canvas']);
  ok(c instanceof HTMLCanvasElement, 'a canvas element');
  ok(c.style, 'a style');
  deepEq([c.width, c.height], [300, 150], "the web's size, not the view's");
  var v = document.createElementNS('http://www.w3.org/1999/xhtml', 'video');
  ok(v instanceof HTMLVideoElement, 'createElementNS ignores the namespace');
  eq(v.style.zIndex, '-88888');
});

test('an img element is the adapter\'s image, which loads its src', function () {
  var img = document.createElement('IMG');
  ok(img instanceof Image, 'an Image');
  eq(rec.count('createElement'), 0, 'not a parser element');
  img.src = 'http://h/pic.png';
  ok(net.find('http://h/pic.png'), 'downloading');
  // Settled, so the window's load (below) waits for nothing.
  net.respondFile('http://h/pic.png', 404, '/cache/404', '');
  ok(img.complete, 'a failed picture is complete');
});

test('write passes only non-empty text', function () {
  document.write('');
  document.write();
  eq(rec.count('write'), 0);
  document.write('<p>hi</p>');
  deepEq(rec.of('write'), [['<p>hi</p>']]);
});

test('document.cookie reads and keeps cookies through the runtime, for the page\'s address', function () {
  vorel_native.launch('http://page/dir/index.html');
  eq(document.cookie, '');
  document.cookie = 'lang=en; path=/';
  document.cookie = 'volume=3';
  eq(document.cookie, 'lang=en; volume=3');
  deepEq(rec.of('setCookie'), [['http://page/dir/index.html', 'lang=en; path=/'],
                               ['http://page/dir/index.html', 'volume=3']]);
  eq(rec.of('getCookie')[0][0], 'http://page/dir/index.html');
});

test('onHtmlLoaded moves through the ready states and raises the events in order', function () {
  var seen = [];
  document.addEventListener('readystatechange', function () {
    seen.push('doc:' + document.readyState);
  });
  document.addEventListener('DOMContentLoaded', function () {
    seen.push('doc:DOMContentLoaded');
  });
  document.onDOMContentLoaded = function () {
    seen.push('handler skipped');
  };
  window.addEventListener('DOMContentLoaded', function () {
    seen.push('win:DOMContentLoaded');
  });
  window.onload = function () {
    seen.push('win:onload');
  };
  window.addEventListener('load', function () {
    seen.push('win:load');
  });
  eq(document.readyState, 'loading');
  vorel_native.onHtmlLoaded();
  deepEq(seen, ['doc:interactive', 'doc:DOMContentLoaded', 'win:DOMContentLoaded', 'doc:complete', 'win:onload',
                'win:load']);
  ok(!logged('log', 'onHtmlLoaded'), 'the page\'s console has no line of the runtime');
});

test('a script element with a source downloads and runs it', function () {
  var s = document.createElement('script');
  var events = [];
  s.onload = function () { events.push('load'); };
  s.onerror = function () { events.push('error'); };
  s.src = 'js/game.js';
  document.body.appendChild(s);
  net.respondFile('js/game.js', 200, '/cache/game.js', 'code');
  deepEq(rec.of('require'), [['/cache/game.js']]);
  var bad = document.createElement('script');
  bad.setAttribute('src', 'js/missing.js');
  bad.onerror = function () { events.push('error'); };
  document.body.appendChild(bad);
  net.respondFile('js/missing.js', 404, '/cache/404', '');
  ok(logged('error', 'Downloading js/missing.js FAILED. errorCode: 404'));
  deepEq(events, ['load', 'error']);
  eq(rec.count('require'), 1);
});

test('an inline script runs its text and loads later; an empty one runs when given a source', function () {
  var s = document.createElement('script');
  var loaded = 0;
  s.onload = function () { ++loaded; };
  s.text = 'var inline = 1;';
  document.body.appendChild(s);
  deepEq(rec.of('requireSource'), [['var inline = 1;', 'index']]);
  eq(loaded, 0);
  timers.runAll();
  eq(loaded, 1);

  var empty = document.createElement('script');
  document.body.appendChild(empty);
  eq(rec.count('loadResource'), 0);
  empty.innerHTML = 'var late = 2;';
  eq(empty.innerHTML, 'var late = 2;');
  deepEq(rec.last('requireSource'), ['var late = 2;', 'index']);
  var empty2 = document.createElement('script');
  document.body.appendChild(empty2);
  empty2.src = 'late.js';
  eq(net.find('late.js').twoArg, true);
});

test('script text set before insertion runs as the element is inserted, once', function () {
  ['innerHTML', 'text', 'textContent'].forEach(function (name) {
    var s = document.createElement('script');
    s[name] = 'var by_' + name + ' = 1;';
    document.body.appendChild(s);
    deepEq(rec.last('requireSource'), ['var by_' + name + ' = 1;', 'index'], name);
    document.head.appendChild(s);
    s.text = 'var again = 1;';
  });
  eq(rec.count('requireSource'), 3, 'moved or given text again, a script that ran does not run again');
  var empty = document.createElement('script');
  document.body.appendChild(empty);
  empty.textContent = 'var later = 1;';
  empty.src = 'ignored.js';
  deepEq(rec.last('requireSource'), ['var later = 1;', 'index']);
  eq(rec.count('loadResource'), 0, 'given text, it no longer takes a source');
});

test('scripts with async false run in insertion order; async ones as they arrive', function () {
  var ran = [];
  function add(name, async) {
    var s = document.createElement('script');
    if (async !== undefined) s.async = async;
    s.onload = function () { ran.push(name + ' load'); };
    s.onerror = function () { ran.push(name + ' error'); };
    s.src = name + '.js';
    document.head.appendChild(s);
    return s;
  }
  var o1 = add('o1', false);
  add('o2', false);
  add('o3', false);
  var a1 = add('a1');
  add('a2');
  eq(o1.async, false);
  eq(a1.async, true, 'a made script is async by default');
  net.respondFile('o3.js', 200, '/cache/o3.js', '');
  net.respondFile('a2.js', 200, '/cache/a2.js', '');
  net.respondFile('o2.js', 404, '/cache/404', '');
  deepEq(ran, ['a2 load'], 'ordered ones wait for o1');
  net.respondFile('o1.js', 200, '/cache/o1.js', '');
  net.respondFile('a1.js', 200, '/cache/a1.js', '');
  deepEq(ran, ['a2 load', 'o1 load', 'o2 error', 'o3 load', 'a1 load']);
  deepEq(rec.of('require'), [['/cache/a2.js'], ['/cache/o1.js'], ['/cache/o3.js'], ['/cache/a1.js']]);
  var markup = document.createElement('script');
  markup.setAttribute('async', '');
  markup.async = false;
  eq(markup.getAttribute('async'), null, 'async is the attribute');
});

test('an anchor saves its image on a MouseEvents event', function () {
  var a = document.createElement('a');
  a.download = 'shot.png';
  a.href = 'data:image/png;base64,AAA';
  var clicks = 0;
  a.addEventListener('click', function () { ++clicks; });
  a.dispatchEvent(new Event('MouseEvents'));
  deepEq(rec.of('saveToFile'), [['shot.png', 'data:image/png;base64,AAA']]);
  a.dispatchEvent(new Event('click'));
  eq(clicks, 1, 'other events dispatch as usual');
  eq(rec.count('saveToFile'), 1);
});

test('style numbers, hooks and texts', function () {
  var e = document.createElement('div');
  var hooks = [];
  e.onWidthChanged = function (v) { hooks.push(['w', v]); };
  e.onTopChanged = function (v) { hooks.push(['t', v]); };
  e.onTransformChanged = function (v) { hooks.push(['x', v]); };
  e.style.width = '100px';
  e.style.width = '100';
  e.style.top = 'abc';
  e.style.top = 'abc';
  e.style.height = 20.7;
  deepEq(hooks, [['w', 100], ['t', 0]]);
  eq(e.style.width, '100');
  eq(e.style.height, '20');
  eq(e.style.left, '', 'unset reads empty');
  e.style.right = '5px';
  eq(e.style.right, '5');
  e.style.transform = 'matrix(2, 0, 0, 3, 10, 20)';
  e.style.transform = 'matrix(2, 0, 0, 3, 10, 20)';
  deepEq(hooks[2], ['x', 'matrix(2, 0, 0, 3, 10, 20)']);
  eq(hooks.length, 3, 'the same transform again calls nothing');
  e.style.position = 'absolute';
  eq(e.style.position, 'absolute', 'other properties are plain');
  e.style.verticalAlign = 'bottom';
  eq(e.style.verticalAlign, 'bottom');
});

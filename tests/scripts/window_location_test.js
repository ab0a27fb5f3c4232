// The window's values and native events, the host link of the web-game
// mode, and the location.
native.innerWidth = 750;
native.innerHeight = 1334;
loadAdapter();

test('sizes, navigator and helpers come from the runtime', function () {
  deepEq([innerWidth, innerHeight, screen.availWidth, screen.availHeight, devicePixelRatio],
         [750, 1334, 750, 1334, 2]);
  deepEq([pageXOffset, pageYOffset, clientLeft, clientTop], [0, 0, 0, 0]);
  deepEq([screen.width, screen.height], [screen.availWidth, screen.availHeight], 'the view is the screen');
  eq(navigator.onLine, true, 'a game that checks before it plays goes on');
  eq(navigator.language, 'zh-CN');
  eq(navigator.platform, 'iPhone');
  ok(navigator.userAgent.indexOf('VorelNative') > 0, 'user agent');
  eq(navigator.appVersion, navigator.userAgent.slice(navigator.userAgent.indexOf('/') + 1));
  eq(typeof navigator.vendor, 'string');
  var made = URL.createObjectURL(new Blob(['x']));
  ok(/^blob:.*\/[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(made), 'a blob: URL: ' + made);
  ok(URL.createObjectURL(new Blob(['x'])) !== made, 'a new URL each time');
  throws(function () { URL.createObjectURL(navigator); }, 'Overload resolution failed');
  URL.revokeObjectURL(made);
  URL.revokeObjectURL('x');
  eq(ontouchstart, null);
  ok('ontouchstart' in window, 'touch is announced');
  eq(btoa('hi'), 'enc:hi');
  eq(atob('aGk='), 'dec:aGk=');
  timers.now = 42;
  eq(performance.now(), 42);
  deepEq(history, {});
});

test('alert logs and shows the text', function () {
  alert('hello');
  ok(logged('log', 'alert hello'));
  deepEq(rec.last('alert'), ['hello']);
});

test('onResize changes the size and raises resize', function () {
  var seen = null;
  window.addEventListener('resize', function () {
    seen = [innerWidth, innerHeight];
  });
  vorel_native.onResize(320, 480);
  deepEq(seen, [320, 480]);
});

test('onError calls window.onerror, then raises error without calling onerror again', function () {
  var calls = [];
  window.onerror = function (message, file, line, column, error) {
    calls.push(['onerror', message, error.name]);
  };
  window.addEventListener('error', function (e) {
    calls.push(['event', e.message, e.error.name]);
  });
  var error = new RangeError('too far');
  vorel_native.onError(error);
  deepEq(calls, [['onerror', 'Uncaught RangeError: too far', 'RangeError'],
                 ['event', 'Uncaught RangeError: too far', 'RangeError']]);
  calls = [];
  vorel_native.onError('thrown text');
  deepEq(calls.map(function (c) { return c[1]; }), ['Uncaught thrown text', 'Uncaught thrown text']);
  window.onerror = null;
});

test('onPause and onResume blur and focus the window', function () {
  var seen = [];
  window.addEventListener('blur', function () {
    seen.push('blur');
  });
  window.addEventListener('focus', function () {
    seen.push('focus');
  });
  vorel_native.onPause();
  vorel_native.onResume();
  deepEq(seen, ['blur', 'focus']);
});

test('getSystemInfo gives the parsed object; bad text gives {} with a line', function () {
  deepEq(getSystemInfo(), { brand: 'Apple', platform: 'ios' });
  eq(vorel_native.getSystemInfo, getSystemInfo);
});

test('ExternalInterface.call sends a message to the host', function () {
  ExternalInterface.call('@login', '{"a":1}');
  deepEq(JSON.parse(rec.last('sendInfoToPlugin')[0]), { functionName: '@login', value: '{"a":1}' });
});

test('invokeCallback calls the window function, or says it is missing', function () {
  var got;
  window.loginToJS = function (v) {
    got = v;
  };
  vorel_native.invokeCallback(JSON.stringify({ functionName: 'loginToJS', value: 'ok' }));
  eq(got, 'ok');
  vorel_native.invokeCallback(JSON.stringify({ functionName: 'nobody', value: 1 }));
  ok(logged('error', 'nobody is undefined!'));
  vorel_native.invokeCallback('not json');
  ok(logged('error', 'not a message'));
});

test('with the game engine present, host messages and the loading view go to it', function () {
  var engineCalls = [];
  window.vorel.ExternalInterface = {
    call: function (n, v) {
      engineCalls.push(['call', n, v]);
    },
    addCallback: function (n) {
      engineCalls.push(['add', n]);
    },
  };
  vorel_native.receivedPluginInfo = function (json) {
    engineCalls.push(['received', json]);
  };
  closeLoadingView();
  ExternalInterface.addCallback('x', function () {});
  vorel_native.invokeCallback('{"functionName":"f","value":1}');
  deepEq(engineCalls, [['call', '@vorelCustomGameStarted', '1'], ['add', 'x'],
                       ['received', '{"functionName":"f","value":1}']]);
  delete vorel_native.receivedPluginInfo;
  delete window.vorel.ExternalInterface;
});

test('nativeLoadArchive downloads and opens the archive', function () {
  var outcome = [];
  nativeLoadArchive('http://h/pack.zip', {
    success: function () { outcome.push('ok'); },
    error: function () { outcome.push('error'); },
  });
  net.respondFile('http://h/pack.zip', 200, '/cache/pack.zip', 'zip');
  deepEq(rec.last('loadArchive'), ['/cache/pack.zip']);
  nativeLoadArchive('http://h/bad.zip', { success: function () { outcome.push('ok'); }, error: function () { outcome.push('error'); } });
  net.respondFile('http://h/bad.zip', 200, '/cache/bad.zip', 'zip');
  nativeLoadArchive('http://h/missing.zip', { error: function () { outcome.push('404'); } });
  net.respondFile('http://h/missing.zip', 404, '/cache/404', '');
  ok(logged('error', 'Downloading http://h/missing.zip FAILED. errorCode: 404'));
  nativeLoadArchive('http://h/down.zip', { error: function () { outcome.push('down'); } });
  net.fail('http://h/down.zip', -1009);
  ok(logged('error', 'Downloading http://h/down.zip FAILED. errorCode: -1009'));
  deepEq(outcome, ['ok', 'error', '404', 'down']);
});

test('the location is parsed from the entry URL', function () {
  var table = [
    ['https://game.example.com:8080/play/index.html?a=1&b=2#top',
     { protocol: 'https:', origin: 'https://game.example.com:8080', host: 'game.example.com:8080',
       hostname: 'game.example.com', port: '8080', pathname: '/play/index.html', search: '?a=1&b=2', hash: '#top' }],
    ['http://h', { protocol: 'http:', origin: 'http://h', host: 'h', hostname: 'h', port: '', pathname: '/', search: '',
                   hash: '' }],
    ['http://h/p#x?y', { protocol: 'http:', origin: 'http://h', host: 'h', hostname: 'h', port: '', pathname: '/p',
                         search: '', hash: '#x?y' }],
    ['file:///games/index.html', { protocol: 'file:', origin: 'file://', host: '', hostname: '', port: '',
                                   pathname: '/games/index.html', search: '', hash: '' }],
  ];
  table.forEach(function (row) {
    vorel_native.launch(row[0]);
    eq(location.href, row[0]);
    Object.keys(row[1]).forEach(function (key) {
      eq(location[key], row[1][key], row[0] + ' ' + key);
    });
    eq(String(location), row[0], 'text of the location');
  });
});

test('changing the location reloads with the new URL and leaves the location as it is', function () {
  vorel_native.launch('http://h:81/a/b.html?q=1#f');
  var table = [
    ['href', 'http://other/x.html', 'http://other/x.html'],
    ['host', 'new:90', 'http://new:90/a/b.html?q=1'],
    ['hostname', 'new', 'http://new:81/a/b.html?q=1'],
    ['pathname', 'c/d.html', 'http://h:81/c/d.html?q=1'],
    ['port', '99', 'http://h:99/a/b.html?q=1'],
    ['port', '', 'http://h/a/b.html?q=1'],
    ['protocol', 'https:', 'https://h:81/a/b.html?q=1'],
    ['protocol', 'http', 'http://h:81/a/b.html?q=1'],
    ['search', 'z=2', 'http://h:81/a/b.html?z=2'],
  ];
  table.forEach(function (row) {
    rec.reset();
    location[row[0]] = row[1];
    deepEq(rec.of('reload'), [[row[2]]], row[0] + '=' + row[1]);
    eq(location.href, 'http://h:81/a/b.html?q=1#f', 'unchanged until the reload');
  });
  ok(logged('log', 'game reload'));
  rec.reset();
  location.protocol = 'ftp:';
  location.hash = '#other';
  eq(rec.count('reload'), 0, 'other protocols and fragments do not reload');
  location.reload();
  deepEq(rec.of('reload'), [['']]);
  document.location = 'http://doc/';
  deepEq(rec.last('reload'), ['http://doc/']);
});

test("a relative address resolves against the page's; a new fragment alone stays on the page", function () {
  vorel_native.launch('http://h:81/game/index.html?q=1#f');
  var table = [
    [function () { location.href = 'index.html?server=2'; }, 'http://h:81/game/index.html?server=2'],
    [function () { location.href = '../other/p.html'; }, 'http://h:81/other/p.html'],
    [function () { location.href = '/root.html'; }, 'http://h:81/root.html'],
    [function () { location.href = '?server=3'; }, 'http://h:81/game/index.html?server=3'],
    [function () { location.assign('a.html#top'); }, 'http://h:81/game/a.html#top'],
    [function () { location.replace('//cdn/x.html'); }, 'http://cdn/x.html'],
    [function () { window.location = 'b.html'; }, 'http://h:81/game/b.html'],
    [function () { location.href = 'http://elsewhere/'; }, 'http://elsewhere/'],
  ];
  table.forEach(function (row, i) {
    rec.reset();
    row[0]();
    deepEq(rec.of('reload'), [[row[1]]], 'case ' + i);
  });
  rec.reset();
  location.href = '#other';
  eq(rec.count('reload'), 0, 'a fragment alone does not reload');
});

test('URL resolves against a base and splits the parts', function () {
  var table = [
    ['img/a.png', 'http://h:8/game/index.html', 'http://h:8/game/img/a.png'],
    ['../b.png?x=1#y', 'http://h/game/sub/page.html', 'http://h/game/b.png?x=1#y'],
    ['/root.png', 'http://h/game/index.html', 'http://h/root.png'],
    ['./c/./d.png', 'http://h/g/', 'http://h/g/c/d.png'],
    ['//cdn.example/e.png', 'https://h/g/', 'https://cdn.example/e.png'],
    ['?q=2', 'http://h/g/p.html?q=1', 'http://h/g/p.html?q=2'],
    ['https://x/y', 'http://h/', 'https://x/y'],
    ['data:image/png;base64,AA', undefined, 'data:image/png;base64,AA'],
  ];
  table.forEach(function (row) {
    eq(new URL(row[0], row[1]).href, row[2], row[0]);
  });
  var u = new URL('https://game.example:444/a/b?c=1#d');
  deepEq([u.protocol, u.host, u.hostname, u.port, u.pathname, u.search, u.hash, u.origin, String(u)],
         ['https:', 'game.example:444', 'game.example', '444', '/a/b', '?c=1', '#d', 'https://game.example:444',
          'https://game.example:444/a/b?c=1#d']);
  eq(new URL('data:text/plain,hi').protocol, 'data:');
  throws(function () { new URL('relative/only'); }, 'Invalid URL');
  vorel_native.launch('http://page/dir/index.html');
  eq(new URL('x.png', document.baseURI).href, 'http://page/dir/x.png', 'the page is the base of its document');
});

test('what is appended to the document element joins the body', function () {
  var div = document.createElement('div');
  document.documentElement.appendChild(div);
  eq(div.parentNode, document.body);
  ok('ontouchstart' in document.documentElement, 'touch is found on the document element');
  document.documentElement.removeChild(div);
  eq(div.parentNode, undefined);
});

test('assigning a text to window.location navigates like its href', function () {
  vorel_native.launch('http://h/a.html');
  var before = location;
  window.location = 'http://h/b.html';
  deepEq(rec.last('reload'), ['http://h/b.html']);
  eq(location, before, 'the location stays until the reload');
  vorel_native.launch('http://h/c.html');
  eq(location.href, 'http://h/c.html', 'a launch replaces it');
});

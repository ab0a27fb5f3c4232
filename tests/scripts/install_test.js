// What the adapter puts on the global object, and the order it builds on.
loadAdapter();

test('the global object is the window and has the web classes', function () {
  eq(window, this === undefined ? window : window, 'window');
  eq(window.window, window);
  eq(window.self, window);
  ['Audio', 'Blob', 'XMLHttpRequest', 'WebSocket', 'Event', 'CustomEvent', 'Image', 'HTMLImageElement',
   'ImageData', 'requestAnimationFrame', 'cancelAnimationFrame', 'setTimeout', 'setInterval', 'clearTimeout',
   'clearInterval', 'Promise', 'URL', 'TouchEvent'].forEach(function (name) {
    eq(typeof window[name], 'function', name);
  });
  // The runtime's classes are constructor objects with their prototypes.
  ['Node', 'Text', 'HTMLElement', 'HTMLAnchorElement', 'HTMLCanvasElement', 'HTMLVideoElement', 'HTMLInputElement',
   'HTMLTextAreaElement', 'HTMLScriptElement', 'WebGLRenderingContext', 'CanvasRenderingContext2D'].forEach(function (name) {
    eq(window[name], vorel_native[name], name);
    eq(typeof window[name].prototype, 'object', name + ' prototype');
  });
  eq(Image, HTMLImageElement);
  eq(clearTimeout, clearInterval);
  ['localStorage', 'sessionStorage', 'indexedDB', 'document', 'navigator', 'location', 'screen', 'performance']
    .forEach(function (name) {
      eq(typeof window[name], 'object', name);
    });
});

test('the DOM classes are the runtime\'s own', function () {
  eq(Node, vorel_native.Node);
  eq(HTMLCanvasElement, vorel_native.HTMLCanvasElement);
  eq(typeof Node.prototype.addEventListener, 'function');
  ok(document instanceof Node, 'document is a Node');
});

test('the loader names leave the global object', function () {
  eq(typeof __vorelDefine, 'undefined');
  eq(typeof __vorelStart, 'undefined');
});

test('launch makes the location', function () {
  vorel_native.launch('https://game.example.com:8080/play/index.html?a=1#top');
  eq(location.href, 'https://game.example.com:8080/play/index.html?a=1#top');
  eq(document.location, location, 'the document sees the window\'s location');
  eq(document.URL, location.href);
});

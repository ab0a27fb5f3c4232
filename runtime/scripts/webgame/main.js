// The entry module: installs the adapter on the global object in a fixed
// order, since later steps build on what earlier ones put in place (the
// DOM classes must be on the global object before the modules that extend
// them run, and the window before the document).
'use strict';
var native = require('native');
var global = require('global');

// 1. Class-extension support.
require('class_support');

// 2. The classes of requests, media, sockets, storage and images, the
// display-list writer (it installs itself when native rendering is on),
// events, location, timers, console, the two context scripts, frames.
var Audio = require('audio').Audio;
var Blob = require('blob').Blob;
var XMLHttpRequest = require('xhr').XMLHttpRequest;
var WebSocket = require('websocket').WebSocket;
var storage = require('storage');
var image = require('image');
if (require.has('display_list_writer')) require('display_list_writer');
var events = require('events');
var locationModule = require('location');
var Location = locationModule.Location;
var timers = require('timers');
require('console').hookConsole();
require('webgl_context').install();
require('context_2d').install();
// With nativeGLBatch on, the two contexts record into the GL batch.
if (require.has('gl_batch_writer')) require('gl_batch_writer').install();
var frames = require('animation_frame');
var promise = require('promise');

// 3. The runtime's DOM classes on the global object.
var dom = require('dom_classes');
dom.copyToGlobal();

// 4. What extends them: Node, the window, the document, script elements and
// anchors, text input, video and canvas elements.
dom.extendNode();
require('window').install();
global.document = require('document').create();
require('script_element').install();
require('text_input').install();
require('video').install();
require('canvas').install();

// 5. The web classes and the storage and database objects.
global.Audio = Audio;
global.Blob = Blob;
global.localStorage = storage.localStorage();
global.sessionStorage = storage.sessionStorage();
global.Storage = storage.Storage;
global.XMLHttpRequest = XMLHttpRequest;
global.WebSocket = WebSocket;
global.DOMException = require('class_support').DOMException;
global.Event = events.Event;
global.CustomEvent = events.CustomEvent;
global.TouchEvent = events.TouchEvent;
global.Image = image.HTMLImageElement;
global.HTMLImageElement = image.HTMLImageElement;
global.ImageData = image.ImageData;
image.setAddressResolver(function (text) {
  var page = global.location ? global.location.href : '';
  return page ? locationModule.resolveUrl(text, page) : text;
});
global.CanvasGradient = require('context_2d').CanvasGradient;
global.indexedDB = require('indexeddb').createFactory();
// The WebGL interfaces a page tests its objects against (`instanceof WebGLBuffer`).
['WebGLRenderingContext', 'WebGLObject', 'WebGLBuffer', 'WebGLFramebuffer', 'WebGLProgram', 'WebGLRenderbuffer',
 'WebGLShader', 'WebGLTexture', 'WebGLUniformLocation'].forEach(function (name) {
  if (native[name] !== undefined) global[name] = native[name];
});
if (native.CanvasRenderingContext2D !== undefined) global.CanvasRenderingContext2D = native.CanvasRenderingContext2D;

// 6. Frames, timers, and the statics the engine's Promise lacks.
global.requestAnimationFrame = frames.requestAnimationFrame;
global.cancelAnimationFrame = frames.cancelAnimationFrame;
global.setTimeout = timers.setTimeout;
global.setInterval = timers.setInterval;
global.clearTimeout = timers.clearTimeout;
global.clearInterval = timers.clearInterval;
promise.completeStatics(global.Promise);
global.queueMicrotask = timers.queueMicrotask;

// 7. (The display-list writer put its classes on vorel_native in step 2.)

// 8. The window is the global object.
global.window = global;
global.self = global;
// The page is never framed: it is its own top and parent.
global.top = global;
global.parent = global;
// The location is replaced at each launch; a page that assigns a text to
// it navigates, as its href does.
var currentLocation = new Location('');
Object.defineProperty(global, 'location', {
  configurable: true,
  enumerable: true,
  get: function () {
    return currentLocation;
  },
  set: function (value) {
    if (value instanceof Location) currentLocation = value;
    else currentLocation.href = value;
  },
});

// 9. The entry-page loader calls this once the page has arrived.
native.launch = function launch(url) {
  currentLocation = new Location(url);
};

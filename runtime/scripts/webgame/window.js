// The window: the global object with its sizes, navigator, small browser
// helpers, the native events answered on vorel_native, and (in the web-game
// mode) the link to the host application.
'use strict';
var native = require('native');
var global = require('global');
var target = require('event_target');
var download = require('download');
var support = require('class_support');

function call(name, fallback) {
  return typeof native[name] === 'function' ? native[name]() : fallback;
}

function engineExternalInterface() {
  var ns = global.vorel;
  return ns && ns.ExternalInterface ? ns.ExternalInterface : null;
}

function installHostLink() {
  var nativeSystemInfo = native.getSystemInfo;
  var systemInfo = function getSystemInfo() {
    var text = typeof nativeSystemInfo === 'function' ? nativeSystemInfo.call(native) : '';
    try {
      return JSON.parse(text);
    } catch (e) {
      console.error('getSystemInfo: cannot read ' + text);
      return {};
    }
  };
  global.getSystemInfo = systemInfo;
  native.getSystemInfo = systemInfo;

  global.nativeLoadArchive = function (url, callbacks) {
    callbacks = callbacks || {};
    function failed() {
      if (typeof callbacks.error === 'function') callbacks.error();
    }
    download.download(url, function (path) {
      if (native.loadArchive(path)) {
        if (typeof callbacks.success === 'function') callbacks.success();
      } else {
        failed();
      }
    }, failed);
  };

  global.closeLoadingView = function () {
    var ei = engineExternalInterface();
    if (ei && typeof ei.call === 'function') ei.call('@vorelCustomGameStarted', '1');
  };

  global.ExternalInterface = {
    call: function (name, value) {
      return native.sendInfoToPlugin(JSON.stringify({ functionName: name, value: value }));
    },
    addCallback: function (name, fn) {
      var ei = engineExternalInterface();
      if (ei && typeof ei.addCallback === 'function') ei.addCallback(name, fn);
    },
  };

  // A message from the host: the game engine takes it when it is there;
  // otherwise the window's function of that name gets the value.
  native.invokeCallback = function invokeCallback(json) {
    if (typeof native.receivedPluginInfo === 'function') {
      native.receivedPluginInfo(json);
      return;
    }
    var message;
    try {
      message = JSON.parse(json);
    } catch (e) {
      console.error('invokeCallback: not a message: ' + json);
      return;
    }
    var name = message && message.functionName;
    var fn = name !== undefined ? global[name] : undefined;
    if (typeof fn === 'function') fn.call(global, message.value);
    else console.error('window.' + name + ' is undefined!');
  };
}

function describeError(error) {
  try {
    return String(error);
  } catch (e) {
    return error && typeof error === 'object' && 'message' in error ? String(error.message) : 'exception';
  }
}

exports.install = function () {
  var width = call('getWindowInnerWidth', 0);
  var height = call('getWindowInnerHeight', 0);
  global.innerWidth = width;
  global.innerHeight = height;
  global.pageXOffset = 0;
  global.pageYOffset = 0;
  global.clientLeft = 0;
  global.clientTop = 0;
  // The view is the game's screen: its size is the screen's too.
  global.screen = { width: width, height: height, availWidth: width, availHeight: height };
  global.devicePixelRatio = call('getDevicePixelRatio', 1);
  global.URL = require('location').URL;
  var userAgent = String(call('getUserAgent', ''));
  var slash = userAgent.indexOf('/');
  global.navigator = {
    vendor: 'Vorel',
    language: 'zh-CN',
    userAgent: userAgent,
    platform: call('getPlatform', ''),
    appVersion: slash >= 0 ? userAgent.slice(slash + 1) : '',
    // Scripts are told no network status (the host watches it): a game
    // that checks before it plays goes on, and a request that fails says so.
    onLine: true,
    // The screen takes several fingers at once (engines read this to
    // tell a touch device).
    maxTouchPoints: 5,
  };
  global.alert = function (text) {
    console.log('alert ' + text);
    native.alert(text);
  };
  global.scrollTo = function () {};
  global.focus = function () {};
  global.ontouchstart = null;
  global.performance = {
    now: function () {
      return native.performanceNow();
    },
  };
  // The wall-clock time of the page's time origin.
  global.performance.timeOrigin = Date.now() - global.performance.now();
  global.history = {};
  // A text the native side cannot encode or decode answers null.
  function base64(text, encode) {
    var result = native.btoa_atob(String(text), encode);
    if (typeof result !== 'string') {
      throw new support.DOMException(encode ? 'The string to be encoded contains characters outside of the Latin1 range.'
                                            : 'The string to be decoded is not correctly encoded.', 'InvalidCharacterError');
    }
    return result;
  }
  global.btoa = function btoa(text) {
    return base64(text, true);
  };
  global.atob = function atob(text) {
    return base64(text, false);
  };
  // The window's listener methods act on the window whatever `this` is:
  // strict code calls them bare (`addEventListener('blur', f)`).
  ['addEventListener', 'removeEventListener', 'dispatchEvent'].forEach(function (name) {
    var method = target[name];
    Object.defineProperty(global, name, {
      value: function () {
        return method.apply(global, arguments);
      },
      writable: true,
      configurable: true,
    });
  });
  // The window stands as the document element too (touch detection reads
  // ontouchstart there); what engines append to it joins the body.
  global.appendChild = function (node) {
    var body = global.document && global.document.body;
    if (body && typeof body.appendChild === 'function') body.appendChild(node);
    return node;
  };
  global.removeChild = function (node) {
    var body = global.document && global.document.body;
    if (body && typeof body.removeChild === 'function') body.removeChild(node);
    return node;
  };

  native.onResize = target.fromRuntime(function onResize(w, h) {
    global.innerWidth = w;
    global.innerHeight = h;
    target.fire(global, 'resize');
  });
  // The message reads as the browser's: "Uncaught " and the error as text
  // ("Uncaught TypeError: x is not a function"; a thrown text as it is).
  native.onError = function onError(error) {
    var message = 'Uncaught ' + describeError(error);
    var file = error && typeof error === 'object' ? error.sourceURL : undefined;
    var line = error && typeof error === 'object' ? error.line : undefined;
    var column = error && typeof error === 'object' ? error.column : undefined;
    if (typeof global.onerror === 'function') global.onerror(message, file, line, column, error);
    target.fire(global, 'error', { message: message, filename: file, lineno: line, colno: column, error: error },
                true);
  };
  native.onUncaughtReject = target.fromRuntime(function onUncaughtReject(promise, reason) {
    target.fire(global, 'unhandledrejection', { promise: promise, reason: reason });
  });
  native.onPause = target.fromRuntime(function onPause() {
    target.fire(global, 'blur');
  });
  native.onResume = target.fromRuntime(function onResume() {
    target.fire(global, 'focus');
  });

  if (native.mode === 0) installHostLink();
};

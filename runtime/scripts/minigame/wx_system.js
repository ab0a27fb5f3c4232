// System information and the life cycle: show and hide (the runtime's
// pause and resume), script errors and unhandled rejections, window
// resizes, audio interruptions, frame rate, collector, performance clock,
// log manager, update manager and the menu button.
'use strict';
var native = require('native');
var calls = require('wx_calls');
var host = require('wx_host');

var show = new calls.Listeners();
var hide = new calls.Listeners();
var errors = new calls.Listeners();
var rejections = new calls.Listeners();
var memoryWarnings = new calls.Listeners();
var resizes = new calls.Listeners();
var interruptionBegin = new calls.Listeners();
var interruptionEnd = new calls.Listeners();
exports.showListeners = show;

function parsedSystemInfo() {
  try {
    var info = JSON.parse(native.getSystemInfo());
    return info && typeof info === 'object' ? info : {};
  } catch (e) {
    return {};
  }
}

function systemInfo() {
  var info = parsedSystemInfo();
  var width = native.getWindowInnerWidth();
  var height = native.getWindowInnerHeight();
  var orientation = info.orientation === 'landscapeLeft' || info.orientation === 'landscapeRight' ? 'landscape' : 'portrait';
  return {
    brand: info.brand || '',
    model: info.model || '',
    pixelRatio: native.getDevicePixelRatio(),
    screenWidth: width,
    screenHeight: height,
    windowWidth: width,
    windowHeight: height,
    statusBarHeight: 0,
    language: info.language || 'zh',
    version: '8.0.0',
    system: info.system || '',
    platform: info.platform || '',
    fontSizeSetting: 16,
    SDKVersion: '2.16.0',
    benchmarkLevel: 1,
    deviceOrientation: orientation,
    safeArea: { left: 0, right: width, top: 0, bottom: height, width: width, height: height },
  };
}

function launchOptions() {
  return { scene: 1001, query: {}, referrerInfo: {} };
}

function UpdateManager() {}
UpdateManager.prototype.onCheckForUpdate = function (fn) {
  // Games come whole from their package: there is never an update to wait for.
  calls.later(function () {
    calls.callSafely(fn, { hasUpdate: false });
  });
};
UpdateManager.prototype.onUpdateReady = function () {};
UpdateManager.prototype.onUpdateFailed = function () {};
UpdateManager.prototype.applyUpdate = function () {};
var updateManager = null;

function LogManager(level) {
  this.level = level === 1 ? 1 : 0;
}
LogManager.prototype.debug = function () {
  if (this.level === 0) native.log(0, Array.prototype.map.call(arguments, String).join(' '));
};
LogManager.prototype.info = function () {
  native.log(1, Array.prototype.map.call(arguments, String).join(' '));
};
LogManager.prototype.log = LogManager.prototype.info;
LogManager.prototype.warn = function () {
  native.log(2, Array.prototype.map.call(arguments, String).join(' '));
};

function errorRecord(error) {
  if (error && typeof error === 'object') {
    return { message: String(error.message !== undefined ? error.message : error), stack: String(error.stack || '') };
  }
  return { message: String(error), stack: '' };
}

// Wraps a vorel_native event function: the one another script put there
// first still runs.
function chain(name, fn) {
  var before = typeof native[name] === 'function' ? native[name] : null;
  native[name] = function () {
    var result;
    if (before) result = before.apply(native, arguments);
    fn.apply(null, arguments);
    return result;
  };
}

exports.install = function (wx) {
  wx.getSystemInfoSync = systemInfo;
  wx.getSystemInfo = function (options) {
    calls.ok('getSystemInfo', options, systemInfo());
  };
  wx.getUpdateManager = function () {
    if (!updateManager) updateManager = new UpdateManager();
    return updateManager;
  };
  calls.pair(wx, 'Show', show);
  calls.pair(wx, 'Hide', hide);
  wx.getLaunchOptionsSync = launchOptions;
  wx.exitMiniProgram = function (options) {
    // The host closes the game when it has a block for this name.
    host.send('exitMiniProgram', '');
    calls.ok('exitMiniProgram', options);
  };
  calls.pair(wx, 'Error', errors);
  calls.pair(wx, 'UnhandledRejection', rejections);
  wx.triggerGC = function () {
    native.gc();
  };
  var performance = {
    now: function () {
      return native.performanceNow();
    },
  };
  wx.getPerformance = function () {
    return performance;
  };
  wx.getLogManager = function (options) {
    return new LogManager(calls.optionsOf(options).level);
  };
  wx.setEnableDebug = function (options) {
    if (!calls.checkType('setEnableDebug', options, 'enableDebug', 'Boolean')) return;
    native.enableConsole(options.enableDebug);
    calls.ok('setEnableDebug', options);
  };
  wx.setPreferredFramesPerSecond = function (fps) {
    var rate = Math.floor(Number(fps));
    if (rate >= 1 && rate <= 60) native.setFrameRate(rate);
  };
  calls.pair(wx, 'MemoryWarning', memoryWarnings);
  calls.pair(wx, 'WindowResize', resizes);
  wx.setMenuStyle = function (options) {
    calls.ok('setMenuStyle', options);
  };
  wx.getMenuButtonBoundingClientRect = function () {
    var width = native.getWindowInnerWidth();
    return { width: 87, height: 32, top: 26, bottom: 58, left: width - 94, right: width - 7 };
  };
  calls.pair(wx, 'AudioInterruptionBegin', interruptionBegin);
  calls.pair(wx, 'AudioInterruptionEnd', interruptionEnd);

  chain('onPause', function () {
    hide.emit({});
  });
  chain('onResume', function () {
    show.emit(launchOptions());
  });
  chain('onError', function (error) {
    errors.emit(errorRecord(error));
  });
  chain('onUncaughtReject', function (promise, reason) {
    rejections.emit({ reason: reason, promise: promise });
  });
  chain('onResize', function (w, h) {
    resizes.emit({ windowWidth: w, windowHeight: h });
  });
  host.onGlobalEvent('MemoryWarning', function (data) {
    memoryWarnings.emit({ level: data && typeof data.level === 'number' ? data.level : 10 });
  });
  host.onGlobalEvent('AudioInterruptionBegin', function () {
    interruptionBegin.emit({});
  });
  host.onGlobalEvent('AudioInterruptionEnd', function () {
    interruptionEnd.emit({});
  });
};

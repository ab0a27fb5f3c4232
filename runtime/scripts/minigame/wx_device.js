// Device entries: battery, clipboard, network state, screen and vibration.
// This runtime has no position service: getLocation fails.
'use strict';
var native = require('native');
var calls = require('wx_calls');

var networkChanges = new calls.Listeners();
var networkWatched = false;

// The runtime hands the battery JSON to the callback before it returns.
function battery() {
  var info = null;
  native.getBatteryInfo({
    onSuccess: function (json) {
      try {
        info = JSON.parse(json);
      } catch (e) {
        info = null;
      }
    },
  });
  if (!info || typeof info !== 'object') return null;
  return { level: Number(info.level) || 0, isCharging: !!info.isCharging };
}

function networkType() {
  var type = native.getNetworkType();
  return typeof type === 'string' && type !== '' ? type : 'unknown';
}

exports.install = function (wx) {
  wx.getLocation = calls.unsupported('getLocation', 'location is not available on this platform');
  wx.getBatteryInfoSync = function () {
    return battery() || { level: 0, isCharging: false };
  };
  wx.getBatteryInfo = function (options) {
    var info = battery();
    if (!info) calls.fail('getBatteryInfo', options, 'no battery information');
    else calls.ok('getBatteryInfo', options, info);
  };
  wx.setClipboardData = function (options) {
    if (!calls.checkStrings('setClipboardData', options, ['data'])) return;
    if (native.setClipboardData(calls.optionsOf(options).data)) calls.ok('setClipboardData', options);
    else calls.fail('setClipboardData', options, 'no clipboard');
  };
  wx.getClipboardData = function (options) {
    calls.ok('getClipboardData', options, { data: String(native.getClipboardData()) });
  };
  wx.onNetworkStatusChange = function (fn) {
    networkChanges.on(fn);
    if (!networkWatched) {
      networkWatched = true;
      native.onNetworkStatusChange({
        onSuccess: function (type) {
          var t = String(type || 'unknown');
          networkChanges.emit({ isConnected: t !== 'none', networkType: t });
        },
      });
    }
  };
  wx.offNetworkStatusChange = function (fn) {
    networkChanges.off(fn);
  };
  wx.getNetworkType = function (options) {
    calls.ok('getNetworkType', options, { networkType: networkType() });
  };
  wx.setKeepScreenOn = function (options) {
    if (!calls.checkType('setKeepScreenOn', options, 'keepScreenOn', 'Boolean')) return;
    native.setKeepScreenOn(options.keepScreenOn);
    calls.ok('setKeepScreenOn', options);
  };
  wx.setScreenBrightness = function (options) {
    if (!calls.checkType('setScreenBrightness', options, 'value', 'Number')) return;
    native.setScreenBrightness(options.value);
    calls.ok('setScreenBrightness', options);
  };
  wx.getScreenBrightness = function (options) {
    calls.ok('getScreenBrightness', options, { value: Number(native.getScreenBrightness()) });
  };
  wx.vibrateShort = function (options) {
    native.vibrate(15);
    calls.ok('vibrateShort', options);
  };
  wx.vibrateLong = function (options) {
    native.vibrate(400);
    calls.ok('vibrateLong', options);
  };
};

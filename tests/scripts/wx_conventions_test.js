// The mini-game API's conventions, shared by every asynchronous entry:
// callbacks in a later timer tick, success or fail before complete,
// "<name>:ok" / "<name>:fail ..." texts, wrong parameter types, callbacks
// that throw, on/off listener pairs, and the surface it installs.
loadMiniGame();

// Every entry of the published interface that this runtime carries.
var ENTRIES = (
  'getSystemInfoSync getSystemInfo getUpdateManager onShow offShow onHide offHide getLaunchOptionsSync ' +
  'exitMiniProgram onError offError onUnhandledRejection offUnhandledRejection triggerGC getPerformance ' +
  'getLogManager setEnableDebug setPreferredFramesPerSecond onMemoryWarning offMemoryWarning ' +
  'onWindowResize offWindowResize setMenuStyle getMenuButtonBoundingClientRect onAudioInterruptionBegin ' +
  'offAudioInterruptionBegin onAudioInterruptionEnd offAudioInterruptionEnd onTouchStart offTouchStart ' +
  'onTouchMove offTouchMove onTouchEnd offTouchEnd onTouchCancel offTouchCancel createCanvas ' +
  'createImage loadFont getTextLineHeight showToast hideToast showModal showLoading hideLoading ' +
  'showActionSheet showKeyboard hideKeyboard updateKeyboard onKeyboardConfirm offKeyboardConfirm ' +
  'onKeyboardInput offKeyboardInput onKeyboardComplete offKeyboardComplete connectSocket closeSocket ' +
  'sendSocketMessage onSocketOpen onSocketError onSocketMessage onSocketClose request downloadFile ' +
  'uploadFile loadSubpackage setStorageSync setStorage removeStorageSync removeStorage getStorageSync ' +
  'getStorage clearStorageSync clearStorage getStorageInfo getStorageInfoSync getFileSystemManager ' +
  'access getFileInfo getSavedFileInfo getSavedFileList mkdir readdir readFile removeSavedFile rmdir ' +
  'saveFile stat unlink writeFile createInnerAudioContext getLocation getBatteryInfo getBatteryInfoSync ' +
  'setClipboardData getClipboardData onNetworkStatusChange offNetworkStatusChange getNetworkType ' +
  'setKeepScreenOn setScreenBrightness getScreenBrightness vibrateShort vibrateLong ' +
  'onAccelerometerChange offAccelerometerChange startAccelerometer stopAccelerometer onCompassChange ' +
  'offCompassChange startCompass stopCompass onDeviceMotionChange offDeviceMotionChange ' +
  'startDeviceMotionListening stopDeviceMotionListening onGyroscopeChange offGyroscopeChange ' +
  'startGyroscope stopGyroscope createBannerAd createRewardedVideoAd createInterstitialAd getShareInfo ' +
  'showShareMenu hideShareMenu updateShareMenu shareAppMessage onShareAppMessage offShareAppMessage ' +
  'requestMidasPayment navigateToMiniProgram getUserInfo createUserInfoButton login checkSession ' +
  'authorize setUserCloudStorage removeUserCloudStorage onMessage postMessage getOpenDataContext ' +
  'checkIsUserAdvisedToRest createFeedbackButton openSetting getSetting createOpenSettingButton ' +
  'createGameClubButton openCustomerServiceConversation getWeRunData openCard addCard customPromise ' +
  'onCustomEvent offCustomEvent'
).split(' ').concat(['cloud']);

function callbacks(order) {
  return {
    success: function (r) { order.push(['success', r.errMsg]); },
    fail: function (r) { order.push(['fail', r.errMsg]); },
    complete: function (r) { order.push(['complete', r.errMsg]); },
  };
}

test('GameGlobal is the global object and wx carries every entry of the API, and only those', function () {
  eq(GameGlobal, (0, eval)('this'));
  eq(GameGlobal.wx, wx);
  eq(wx.env.USER_DATA_PATH, 'user://user');
  eq(ENTRIES.length, 156);
  var missing = ENTRIES.filter(function (name) { return !(name in wx); });
  deepEq(missing, [], 'missing entries');
  var extra = Object.keys(wx).filter(function (k) { return k !== 'env' && ENTRIES.indexOf(k) < 0; });
  deepEq(extra, [], 'entries beyond the interface');
  eq(Object.keys(wx.cloud).length, 17, 'cloud functions');
});

test('an asynchronous call answers in a later tick: success, then complete, with "<name>:ok"', function () {
  var order = [];
  wx.setStorage(Object.assign({ key: 'k', data: 1 }, callbacks(order)));
  deepEq(order, [], 'nothing inside the call');
  settle();
  deepEq(order, [['success', 'setStorage:ok'], ['complete', 'setStorage:ok']]);
});

test('a failing call answers fail then complete with "<name>:fail <reason>"', function () {
  var order = [];
  wx.getStorage(Object.assign({ key: 'never stored' }, callbacks(order)));
  settle();
  deepEq(order, [['fail', 'getStorage:fail data not found'], ['complete', 'getStorage:fail data not found']]);
});

test('a parameter of the wrong type fails with the parameter text and names the type', function () {
  var table = [
    [function (cb) { wx.setStorage(Object.assign({ data: 1 }, cb)); }, 'setStorage', 'key', 'Undefined'],
    [function (cb) { wx.getStorage(Object.assign({ key: 7 }, cb)); }, 'getStorage', 'key', 'Number'],
    [function (cb) { wx.request(Object.assign({ url: {} }, cb)); }, 'request', 'url', 'Object'],
    [function (cb) { wx.setClipboardData(Object.assign({ data: null }, cb)); }, 'setClipboardData', 'data', 'Null'],
    [function (cb) { wx.downloadFile(Object.assign({ url: ['x'] }, cb)); }, 'downloadFile', 'url', 'Array'],
    [function (cb) { wx.getFileSystemManager().readFile(Object.assign({ filePath: true }, cb)); }, 'readFile', 'filePath',
     'Boolean'],
  ];
  table.forEach(function (row) {
    var order = [];
    row[0](callbacks(order));
    settle();
    var text = row[1] + ':fail parameter error: parameter.' + row[2] + ' should be String instead of ' + row[3] + ';';
    deepEq(order, [['fail', text], ['complete', text]], row[1]);
  });
  ok(rec.count('httpRequest') === 0 && rec.count('fs.downloadFile') === 0, 'nothing was sent');
});

test('synchronous entries throw the parameter text', function () {
  throws(function () { wx.setStorageSync(1, 'x'); }, 'setStorageSync:fail parameter error: parameter.key should be String instead of Number;');
  throws(function () { wx.getFileSystemManager().readFileSync(undefined); }, 'parameter.filePath should be String instead of Undefined');
});

test('a callback that throws does not stop complete; the error surfaces from its own timer', function () {
  var order = [];
  wx.clearStorage({
    success: function () { order.push('success'); throw new Error('game bug'); },
    complete: function () { order.push('complete'); },
  });
  var thrown = null;
  try {
    settle();
  } catch (e) {
    thrown = e;
  }
  deepEq(order, ['success', 'complete']);
  ok(thrown && thrown.message === 'game bug', 'the error is thrown from a timer of its own');
});

test('calls without an options object still work and answer nobody', function () {
  wx.clearStorage();
  wx.getSystemInfo();
  wx.vibrateShort(undefined);
  settle();
  eq(rec.count('vibrate'), 1);
});

test('on/off pairs: a listener once per function, off with it removes it, off without removes all', function () {
  var seen = [];
  function a(r) { seen.push('a' + r.windowWidth); }
  function b(r) { seen.push('b' + r.windowWidth); }
  wx.onWindowResize(a);
  wx.onWindowResize(a);
  wx.onWindowResize(b);
  vorel_native.onResize(10, 20);
  wx.offWindowResize(a);
  vorel_native.onResize(11, 20);
  wx.offWindowResize();
  vorel_native.onResize(12, 20);
  deepEq(seen, ['a10', 'b10', 'b11']);
});

test('the plumbing of the web adapter is installed: timers, frames, the report of rejections, console', function () {
  ok(typeof setTimeout === 'function' && typeof requestAnimationFrame === 'function', 'timers and frames');
  var ran = [];
  requestAnimationFrame(function (ms) { ran.push(ms); });
  eq(vorel_native.onTick(16), true);
  deepEq(ran, [16]);
  eq(vorel_native.onTick(32), false, 'nothing queued');
  ok(typeof vorel_native.tickPendingReject === 'function', 'rejections are tracked');
  ok(typeof vorel_native.encodeArgs === 'function', 'console arguments are encoded');
  ok(typeof vorel_native.onTouch === 'function', 'touches arrive');
});

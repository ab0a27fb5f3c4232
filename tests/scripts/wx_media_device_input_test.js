// The mini-game API's audio, device entries, keyboard bar, sensors and the
// services of the mini-game host, which cannot work here and say so.
loadMiniGame();

test('an audio context copies its source to disk, loads it natively and turns the native events into its listeners', function () {
  gameFiles['audio/hit.mp3'] = 'MP3';
  var audio = wx.createInnerAudioContext();
  var sound = lastNativeAudio;
  var seen = [];
  audio.onCanplay(function () { seen.push('canplay'); });
  audio.onEnded(function () { seen.push('ended'); });
  audio.onError(function (e) { seen.push('error ' + e.errMsg); });
  audio.loop = true;
  audio.volume = 3;
  audio.src = 'audio/hit.mp3';
  deepEq(rec.last('fs.loadFileWithSrc'), ['audio/hit.mp3', rec.last('fs.loadFileWithSrc')[1], true], 'extracted');
  deepEq(rec.last('audio.load'), ['/disk/audio/hit.mp3']);
  eq(sound.loop, true);
  eq(sound.volume, 1, 'volume is at most 1');
  audio.play();
  sound.__cb.onCanplay();
  sound.__cb.onEnd();
  eq(seen.length, 0, 'events arrive from a timer');
  settle();
  deepEq(seen, ['canplay', 'ended']);
  eq(rec.count('audio.play'), 1);
  audio.onTimeUpdate(function () {});
  audio.onTimeUpdate(function () {});
  audio.offTimeUpdate();
  deepEq(rec.of('audio.onSetTimeCallback'), [[true], [false]]);
  audio.destroy();
  audio.play();
  eq(rec.count('audio.play'), 1, 'nothing after destroy');
  eq(rec.count('audio.destroy'), 1);
});

test('an audio source that cannot be had ends in the error event', function () {
  var audio = wx.createInnerAudioContext();
  var errors = [];
  audio.onError(function (e) { errors.push(e.errCode); });
  audio.src = 'http://127.0.0.1:1/none.mp3';
  net.requests[net.requests.length - 1].listener.onError('{"code":404}');
  eq(rec.count('audio.onLoadError'), 1);
  lastNativeAudio.__cb.onError();
  settle();
  deepEq(errors, [-1]);
});

test('device entries: battery, clipboard, network type, screen, vibration; getLocation fails', function () {
  deepEq(wx.getBatteryInfoSync(), { level: 57, isCharging: true });
  var results = [];
  function keep(r) { results.push(r); }
  wx.getBatteryInfo({ success: keep });
  wx.setClipboardData({ data: 'copied', success: keep });
  wx.getClipboardData({ success: keep });
  wx.getNetworkType({ success: keep });
  wx.setKeepScreenOn({ keepScreenOn: true, success: keep });
  wx.setScreenBrightness({ value: 0.8, success: keep });
  wx.setScreenBrightness({ value: '1', fail: keep });
  wx.getScreenBrightness({ success: keep });
  wx.vibrateLong({ success: keep });
  wx.getLocation({ fail: keep });
  settle();
  deepEq(results.map(function (r) { return r.errMsg; }), ['getBatteryInfo:ok', 'setClipboardData:ok', 'getClipboardData:ok',
    'getNetworkType:ok', 'setKeepScreenOn:ok', 'setScreenBrightness:ok',
    'setScreenBrightness:fail parameter error: parameter.value should be Number instead of String;',
    'getScreenBrightness:ok', 'vibrateLong:ok', 'getLocation:fail location is not available on this platform']);
  eq(results[2].data, 'copied');
  eq(results[3].networkType, 'unknown', 'the runtime knows no network type');
  eq(results[7].value, 0.8);
  deepEq(rec.of('vibrate'), [[400]]);
  deepEq(rec.of('setKeepScreenOn'), [[true]]);
});

test('the keyboard bar: show answers when the bar is up; input, confirm and complete reach their listeners', function () {
  var seen = [];
  wx.onKeyboardInput(function (r) { seen.push('input ' + r.value); });
  wx.onKeyboardConfirm(function (r) { seen.push('confirm ' + r.value); });
  wx.onKeyboardComplete(function (r) { seen.push('complete ' + r.value); });
  wx.showKeyboard({ defaultValue: 'ab', maxLength: 4, multiple: true, confirmType: 'send',
                    success: function (r) { seen.push(r.errMsg); } });
  var shown = rec.last('textInput.show');
  eq(shown[0], 3, 'the keyboard bar');
  eq(shown[1], -1);
  deepEq(JSON.parse(shown[2]), { defaultValue: 'ab', maxLength: 4, multiple: true, confirmHold: false, confirmType: 'send' });
  settle();
  eq(seen.length, 0, 'not before the bar is up');
  var bar = vorel_native.textInput;
  bar.wxnotify(1, 400);
  bar.wxnotify(2, 'abc');
  bar.wxnotify(3, 'abc');
  bar.wxnotify(4, 'abc');
  settle();
  deepEq(seen, ['input abc', 'confirm abc', 'complete abc', 'showKeyboard:ok']);
  wx.updateKeyboard({ value: 'new' });
  deepEq(rec.last('textInput.setText'), ['new', 0]);
  wx.hideKeyboard();
  eq(rec.count('textInput.hide'), 1);
  var failed = null;
  wx.showKeyboard({ fail: function (r) { failed = r.errMsg; } });
  settle();
  eq(failed, 'showKeyboard:fail parameter error: parameter.defaultValue should be String instead of Undefined;');
});

test('sensors start with the rate of their interval and deliver the runtime events to their listeners', function () {
  var seen = [];
  wx.onAccelerometerChange(function (r) { seen.push(['acc', r.x, r.y, r.z]); });
  wx.onCompassChange(function (r) { seen.push(['compass', r.direction, r.accuracy]); });
  wx.onDeviceMotionChange(function (r) { seen.push(['motion', r.alpha, r.beta, r.gamma]); });
  wx.onGyroscopeChange(function (r) { seen.push(['gyro', r.x]); });
  var answers = [];
  wx.startAccelerometer({ interval: 'game', success: function (r) { answers.push(r.errMsg); } });
  wx.startCompass();
  wx.startDeviceMotionListening({ interval: 'ui' });
  wx.startGyroscope({ interval: 'fast', fail: function (r) { answers.push(r.errMsg); } });
  deepEq(rec.of('startSensor'), [[1, 1], [2, 3], [3, 2]]);
  globalEvent('AccelerometerChange', { x: 0.5, y: -1, z: 0 });
  globalEvent('CompassChange', { direction: 90, accuracy: 5 });
  globalEvent('DeviceMotionChange', { alpha: 1, beta: 2, gamma: 3 });
  globalEvent('GyroscopeChange', { x: 0.25, y: 0, z: 0 });
  wx.stopAccelerometer({ success: function (r) { answers.push(r.errMsg); } });
  deepEq(rec.of('stopSensor'), [[1]]);
  settle();
  deepEq(seen, [['acc', 0.5, -1, 0], ['compass', 90, 5], ['motion', 1, 2, 3], ['gyro', 0.25]]);
  deepEq(answers, ['startAccelerometer:ok', 'startGyroscope:fail invalid interval fast', 'stopAccelerometer:ok']);
});

test('services of the mini-game host fail with a reason that says so, never with a silent success', function () {
  var texts = [];
  function cb() { return { success: function (r) { texts.push('SUCCESS ' + r.errMsg); }, fail: function (r) { texts.push(r.errMsg); } }; }
  ['login', 'requestMidasPayment', 'getUserInfo', 'authorize', 'navigateToMiniProgram', 'showShareMenu',
   'setUserCloudStorage', 'openSetting'].forEach(function (name) { wx[name](cb()); });
  wx.cloud.callFunction(Object.assign({ name: 'f' }, cb()));
  settle();
  eq(texts.length, 9);
  texts.forEach(function (t) { ok(/:fail not supported on this platform \(no mini-game host\)$/.test(t), t); });
  eq(texts[0], 'login:fail not supported on this platform (no mini-game host)');
  eq(texts[8], 'cloud.callFunction:fail not supported on this platform (no mini-game host)');
  eq(wx.cloud.init(), undefined, 'a cloud call without callbacks does nothing');
});

test('ads are host objects: made with RTObjCreate, their show fails and raises onError', function () {
  var ad = wx.createRewardedVideoAd({ adUnitId: 'unit-1' });
  var created = JSON.parse(rec.last('sendInfoToPlugin')[0]);
  eq(created.functionName, 'RTObjCreate');
  deepEq(JSON.parse(created.value), { id: ad.id, type: 'RewardedVideoAd', options: { adUnitId: 'unit-1' } });
  var errors = [];
  ad.onError(function (e) { errors.push(e.errMsg); });
  var rejected = null;
  ad.show().then(null, function (e) { rejected = e.errMsg; });
  settle();
  eq(rejected, 'RewardedVideoAd.show:fail not supported on this platform (no mini-game host)');
  deepEq(errors, [rejected]);
  var call = JSON.parse(JSON.parse(rec.last('sendInfoToPlugin')[0]).value);
  deepEq(call, { id: ad.id, method: 'show', args: [] });
});

test('buttons are host objects whose taps come back from the host; other host messages are custom events', function () {
  var button = wx.createUserInfoButton({ type: 'text', text: 'Go', style: { left: 1 } });
  var taps = [];
  button.onTap(function (d) { taps.push(d); });
  hostCall('RTObjEvent', { id: button.id, event: 'Tap', data: { userInfo: null } });
  hostCall('RTObjEvent', { id: 999, event: 'Tap', data: {} });
  deepEq(taps, [{ userInfo: null }]);
  var custom = [];
  wx.onCustomEvent(function (e) { custom.push(e); });
  hostCall('gameNotice', 'hello');
  deepEq(custom, [{ name: 'gameNotice', value: 'hello' }]);
  button.destroy();
  hostCall('RTObjEvent', { id: button.id, event: 'Tap', data: {} });
  eq(taps.length, 1, 'a destroyed button hears nothing');
});

test('getSetting reports no permission; customPromise wraps an entry', function () {
  var setting = null;
  wx.getSetting({ success: function (r) { setting = r.authSetting; } });
  var resolved = null;
  wx.customPromise('getClipboardData').then(function (r) { resolved = r.errMsg; });
  var rejected = null;
  wx.customPromise('noSuchEntry').then(null, function (r) { rejected = r.errMsg; });
  settle();
  deepEq(setting, {});
  eq(resolved, 'getClipboardData:ok');
  eq(rejected, 'noSuchEntry:fail no such entry');
});

test('toasts, loading marks and modal dialogues go to the host; a dialogue answers what was pressed; action sheets fail', function () {
  var texts = [];
  function keep(r) { texts.push(r.errMsg + (r.confirm ? ' confirm' : '') + (r.cancel ? ' cancel' : '')); }
  wx.showToast({ title: 'Saved', success: keep });
  wx.showLoading({ title: 7, fail: keep });
  wx.hideLoading({ success: keep });
  wx.showModal({ title: 'Quit?', content: 'Progress is kept.', success: keep });
  wx.showModal({ title: 'Again?', showCancel: false, confirmText: 'Yes', success: keep });
  wx.showModal({ title: 3, fail: keep });
  wx.showActionSheet({ itemList: ['a'], fail: keep });
  settle();
  var sent = rec.of('sendInfoToPlugin').map(function (a) { return JSON.parse(a[0]); });
  deepEq(sent.map(function (m) { return m.functionName; }),
         ['@wx.showToast', '@wx.hideLoading', '@wx.showModal', '@wx.showModal']);
  deepEq(JSON.parse(sent[0].value), { title: 'Saved', duration: 1500, icon: 'success' }, 'the published default icon');
  deepEq(JSON.parse(sent[2].value), { id: 1, title: 'Quit?', content: 'Progress is kept.', showCancel: true,
                                     cancelText: '取消', confirmText: '确定' });
  deepEq(JSON.parse(sent[3].value).showCancel, false);
  // No answer before the player pressed.
  deepEq(texts, ['showToast:ok', 'showLoading:fail parameter error: parameter.title should be String instead of Number;',
                 'hideLoading:ok', 'showModal:fail parameter error: parameter.title should be String instead of Number;',
                 'showActionSheet:fail action sheets are not supported on this platform']);
  globalEvent('ModalAnswer', { id: 2, confirm: true });
  globalEvent('ModalAnswer', { id: 1, confirm: false });
  globalEvent('ModalAnswer', { id: 1, confirm: true });
  settle();
  deepEq(texts.slice(5), ['showModal:ok confirm', 'showModal:ok cancel']);
});

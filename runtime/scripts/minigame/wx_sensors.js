// Accelerometer, compass, device motion and gyroscope over the runtime's
// sensors: vorel_native.startSensor(type, rate) / stopSensor(type); the
// readings come back as the runtime events "AccelerometerChange",
// "CompassChange", "DeviceMotionChange" and "GyroscopeChange".
'use strict';
var native = require('native');
var calls = require('wx_calls');
var host = require('wx_host');

// interval names and the runtime's rates: game 20 ms, ui 60 ms, normal 200 ms.
var RATES = { game: 1, ui: 2, normal: 3 };

var SENSORS = [
  { type: 1, name: 'Accelerometer', label: 'the accelerometer', start: 'startAccelerometer', stop: 'stopAccelerometer',
    event: 'AccelerometerChange', fields: ['x', 'y', 'z'] },
  { type: 2, name: 'Compass', label: 'the compass', start: 'startCompass', stop: 'stopCompass', event: 'CompassChange',
    fields: ['direction', 'accuracy'] },
  { type: 3, name: 'DeviceMotion', label: 'device motion', start: 'startDeviceMotionListening', stop: 'stopDeviceMotionListening',
    event: 'DeviceMotionChange', fields: ['alpha', 'beta', 'gamma'] },
  { type: 4, name: 'Gyroscope', label: 'the gyroscope', start: 'startGyroscope', stop: 'stopGyroscope', event: 'GyroscopeChange',
    fields: ['x', 'y', 'z'] },
];

exports.install = function (wx) {
  SENSORS.forEach(function (s) {
    var listeners = calls.pair(wx, s.name + 'Change', new calls.Listeners());
    host.onGlobalEvent(s.event, function (data) {
      var reading = {};
      s.fields.forEach(function (f) {
        reading[f] = Number(data[f]) || 0;
      });
      listeners.emit(reading);
    });
    wx[s.start] = function (options) {
      var o = calls.optionsOf(options);
      var interval = o.interval === undefined ? 'normal' : o.interval;
      if (!Object.prototype.hasOwnProperty.call(RATES, interval)) {
        calls.fail(s.start, options, 'invalid interval ' + String(interval));
        return;
      }
      // The runtime answers false when the device has no such sensor.
      if (native.startSensor(s.type, RATES[interval]) === false) {
        calls.fail(s.start, options, s.label + ' is not available on this device');
        return;
      }
      calls.ok(s.start, options);
    };
    wx[s.stop] = function (options) {
      native.stopSensor(s.type);
      calls.ok(s.stop, options);
    };
  });
};

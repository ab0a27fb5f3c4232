// The services of the mini-game host: ads, sharing, payment, accounts,
// friends' data, buttons and the cloud. This runtime runs outside that
// host, so none of them can do its work: every call that reports a result
// fails with a reason that says so. Ads and buttons are still made as host
// objects (a host that draws them hears of them through RTObjCreate), and
// their methods are passed on to the host.
'use strict';
var native = require('native');
var calls = require('wx_calls');
var host = require('wx_host');

var NO_HOST = 'not supported on this platform (no mini-game host)';

// A rejected promise whose rejection counts as handled: callers that do
// not wait for it see nothing in the log.
function rejected(record) {
  var p = Promise.reject(record);
  p.catch(function () {});
  return p;
}

function adClass(type, methods) {
  function Ad(options) {
    host.HostObject.call(this, type, options);
    this.style = options && typeof options.style === 'object' ? options.style : {};
  }
  Ad.prototype = Object.create(host.HostObject.prototype);
  Ad.prototype.constructor = Ad;
  methods.forEach(function (method) {
    Ad.prototype[method] = function () {
      var self = this;
      this.call(method);
      var record = { errMsg: type + '.' + method + ':fail ' + NO_HOST, errCode: 1000 };
      calls.later(function () {
        self.emit('Error', record);
      });
      return rejected(record);
    };
  });
  ['Load', 'Error', 'Close', 'Resize'].forEach(function (event) {
    Ad.prototype['on' + event] = function (fn) {
      this.listenersOf(event).on(fn);
    };
    Ad.prototype['off' + event] = function (fn) {
      this.listenersOf(event).off(fn);
    };
  });
  Ad.prototype.hide = function () {
    this.call('hide');
    return Promise.resolve();
  };
  return Ad;
}

var BannerAd = adClass('BannerAd', ['show']);
var RewardedVideoAd = adClass('RewardedVideoAd', ['show', 'load']);
var InterstitialAd = adClass('InterstitialAd', ['show', 'load']);

// Buttons drawn by the host over the game: tap events come back from it.
function buttonClass(type) {
  function Button(options) {
    host.HostObject.call(this, type, options);
    var o = calls.optionsOf(options);
    this.type = o.type;
    this.text = o.text;
    this.image = o.image;
    this.style = o.style && typeof o.style === 'object' ? o.style : {};
  }
  Button.prototype = Object.create(host.HostObject.prototype);
  Button.prototype.constructor = Button;
  Button.prototype.show = function () {
    this.call('show');
  };
  Button.prototype.hide = function () {
    this.call('hide');
  };
  Button.prototype.onTap = function (fn) {
    this.listenersOf('Tap').on(fn);
  };
  Button.prototype.offTap = function (fn) {
    this.listenersOf('Tap').off(fn);
  };
  return Button;
}

var UserInfoButton = buttonClass('UserInfoButton');
var FeedbackButton = buttonClass('FeedbackButton');
var OpenSettingButton = buttonClass('OpenSettingButton');
var GameClubButton = buttonClass('GameClubButton');

var CLOUD_FUNCTIONS = ['init', 'callFunction', 'callContainer', 'uploadFile', 'downloadFile', 'deleteFile',
  'getTempFileURL', 'Cloud', 'getWXContext', 'logger', 'CDN', 'getCloudCallSign', 'openapi', 'CloudID',
  'getOpenData', 'getVoIPSign', 'database'];

function makeCloud() {
  var cloud = {};
  CLOUD_FUNCTIONS.forEach(function (name) {
    cloud[name] = function (options) {
      // Nothing to do; a call that waits for an answer hears that none comes.
      var o = calls.optionsOf(options);
      if (typeof o.success === 'function' || typeof o.fail === 'function' || typeof o.complete === 'function') {
        calls.fail('cloud.' + name, options, NO_HOST);
      }
      return undefined;
    };
  });
  return cloud;
}

var shareListeners = new calls.Listeners();
var messageListeners = new calls.Listeners();

exports.install = function (wx) {
  wx.createBannerAd = function (options) {
    return new BannerAd(calls.optionsOf(options));
  };
  wx.createRewardedVideoAd = function (options) {
    return new RewardedVideoAd(calls.optionsOf(options));
  };
  wx.createInterstitialAd = function (options) {
    return new InterstitialAd(calls.optionsOf(options));
  };
  wx.createUserInfoButton = function (options) {
    return new UserInfoButton(options);
  };
  wx.createFeedbackButton = function (options) {
    return new FeedbackButton(options);
  };
  wx.createOpenSettingButton = function (options) {
    return new OpenSettingButton(options);
  };
  wx.createGameClubButton = function (options) {
    return new GameClubButton(options);
  };

  ['getShareInfo', 'showShareMenu', 'hideShareMenu', 'updateShareMenu', 'requestMidasPayment',
   'navigateToMiniProgram', 'getUserInfo', 'login', 'checkSession', 'authorize', 'setUserCloudStorage',
   'removeUserCloudStorage', 'checkIsUserAdvisedToRest', 'openSetting', 'openCustomerServiceConversation',
   'getWeRunData', 'openCard', 'addCard'].forEach(function (name) {
    wx[name] = calls.unsupported(name, NO_HOST);
  });
  wx.shareAppMessage = function () {
    console.warn('shareAppMessage: ' + NO_HOST);
  };
  calls.pair(wx, 'ShareAppMessage', shareListeners);
  // No permission was ever granted here: the setting is empty.
  wx.getSetting = function (options) {
    calls.ok('getSetting', options, { authSetting: {} });
  };
  // The open-data context belongs to the host: messages to it go nowhere
  // and none come from it.
  wx.onMessage = function (fn) {
    messageListeners.on(fn);
  };
  wx.postMessage = function () {};
  var openData = null;
  wx.getOpenDataContext = function () {
    if (!openData) openData = { canvas: native.createCanvas(false), postMessage: function () {} };
    return openData;
  };
  // customPromise(name, options): the entry of that name as a promise.
  wx.customPromise = function (name, options) {
    return new Promise(function (resolve, reject) {
      var entry = wx[name];
      if (typeof entry !== 'function') {
        reject({ errMsg: String(name) + ':fail no such entry' });
        return;
      }
      var o = Object.assign({}, calls.optionsOf(options), { success: resolve, fail: reject });
      entry(o);
    });
  };
  calls.pair(wx, 'CustomEvent', host.customListeners);
  wx.cloud = makeCloud();
};

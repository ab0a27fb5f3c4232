// Toasts, loading marks, modal dialogues and action sheets. Toasts and
// loading marks are drawn over the game by the runtime; a modal dialogue is
// the runtime's dialogue with its buttons, and answers what the player
// pressed (headless, where nobody can press, cancel). They reach the
// runtime through the host bridge ("@wx.showToast", ... "@wx.showModal");
// a dialogue's answer comes back as the runtime event "ModalAnswer". An
// action sheet needs a choice that no view here can offer: it fails.
'use strict';
var calls = require('wx_calls');
var host = require('wx_host');

var pendingModals = {};
var nextModal = 1;

function textOption(o, name, fallback) {
  return o[name] === undefined ? fallback : o[name];
}

exports.install = function (wx) {
  wx.showToast = function (options) {
    if (!calls.checkStrings('showToast', options, ['title'])) return;
    var o = calls.optionsOf(options);
    var duration = Number(o.duration);
    // A toast shows the success icon unless told otherwise.
    var icon = o.icon === undefined ? 'success' : String(o.icon);
    host.send('@wx.showToast', { title: o.title, duration: duration > 0 ? duration : 1500, icon: icon });
    calls.ok('showToast', options);
  };
  wx.hideToast = function (options) {
    host.send('@wx.hideToast', {});
    calls.ok('hideToast', options);
  };
  wx.showLoading = function (options) {
    if (!calls.checkStrings('showLoading', options, ['title'])) return;
    host.send('@wx.showLoading', { title: calls.optionsOf(options).title });
    calls.ok('showLoading', options);
  };
  wx.hideLoading = function (options) {
    host.send('@wx.hideLoading', {});
    calls.ok('hideLoading', options);
  };
  wx.showModal = function (options) {
    var o = calls.optionsOf(options);
    var texts = {
      title: textOption(o, 'title', ''),
      content: textOption(o, 'content', ''),
      cancelText: textOption(o, 'cancelText', '取消'),
      confirmText: textOption(o, 'confirmText', '确定'),
    };
    var wrong = Object.keys(texts).filter(function (k) {
      return typeof texts[k] !== 'string';
    });
    if (wrong.length > 0) {
      var check = { fail: o.fail, complete: o.complete };
      Object.keys(texts).forEach(function (k) {
        check[k] = texts[k];
      });
      calls.checkStrings('showModal', check, wrong);
      return;
    }
    var id = nextModal++;
    pendingModals[id] = options;
    host.send('@wx.showModal', {
      id: id,
      title: texts.title,
      content: texts.content,
      showCancel: o.showCancel !== false,
      cancelText: texts.cancelText,
      confirmText: texts.confirmText,
    });
  };
  host.onGlobalEvent('ModalAnswer', function (data) {
    var id = data && data.id;
    if (!Object.prototype.hasOwnProperty.call(pendingModals, id)) return;
    var options = pendingModals[id];
    delete pendingModals[id];
    var confirm = data.confirm === true;
    calls.ok('showModal', options, { confirm: confirm, cancel: !confirm });
  });
  wx.showActionSheet = calls.unsupported('showActionSheet', 'action sheets are not supported on this platform');
};

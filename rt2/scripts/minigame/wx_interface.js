// Toasts, loading marks, modal dialogues and action sheets. The runtime has
// no toast view of its own: toasts and loading marks are written to the
// log; a modal dialogue is the runtime's native alert, which has one button,
// so it always answers confirm. An action sheet needs a choice that no
// view here can offer: it fails.
'use strict';
var native = require('native');
var calls = require('wx_calls');

exports.install = function (wx) {
  wx.showToast = function (options) {
    if (!calls.checkStrings('showToast', options, ['title'])) return;
    native.log(1, 'toast: ' + calls.optionsOf(options).title);
    calls.ok('showToast', options);
  };
  wx.hideToast = function (options) {
    calls.ok('hideToast', options);
  };
  wx.showLoading = function (options) {
    if (!calls.checkStrings('showLoading', options, ['title'])) return;
    native.log(1, 'loading: ' + calls.optionsOf(options).title);
    calls.ok('showLoading', options);
  };
  wx.hideLoading = function (options) {
    calls.ok('hideLoading', options);
  };
  wx.showModal = function (options) {
    var o = calls.optionsOf(options);
    var title = o.title === undefined ? '' : o.title;
    var content = o.content === undefined ? '' : o.content;
    if (typeof title !== 'string' || typeof content !== 'string') {
      calls.checkStrings('showModal', { title: title, content: content, fail: o.fail, complete: o.complete },
                         ['title', 'content']);
      return;
    }
    native.alert(title && content ? title + '\n' + content : title + content);
    calls.ok('showModal', options, { confirm: true, cancel: false });
  };
  wx.showActionSheet = calls.unsupported('showActionSheet', 'action sheets are not supported on this platform');
};

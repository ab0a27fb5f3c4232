// Toasts, loading marks, modal dialogues and action sheets. The runtime has
// no toast view of its own: toasts and loading marks are written to the
// log; a modal dialogue is the runtime's native alert, which has one button,
// so it always answers confirm. An action sheet needs a choice that no
// view here can offer: it fails.
'use strict';
var native = require('native');
var calls = require('wx_calls');

// A mark that can only be written to the log: show<Name> logs its title,
// hide<Name> has nothing to take away.
function logged(wx, name, label) {
  wx['show' + name] = function (options) {
    if (!calls.checkStrings('show' + name, options, ['title'])) return;
    native.log(1, label + ': ' + calls.optionsOf(options).title);
    calls.ok('show' + name, options);
  };
  wx['hide' + name] = function (options) {
    calls.ok('hide' + name, options);
  };
}

exports.install = function (wx) {
  logged(wx, 'Toast', 'toast');
  logged(wx, 'Loading', 'loading');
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

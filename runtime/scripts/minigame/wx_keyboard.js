// The keyboard of the mini-game API over the runtime's keyboard bar
// (vorel_native.textInput with input type 3). The bar answers through
// textInput.wxnotify(code, value): 1 the keyboard is up (its top edge),
// 2 the text changed, 3 confirm, 4 editing ended.
'use strict';
var native = require('native');
var calls = require('wx_calls');

var KEYBOARD_BAR = 3;
var input = new calls.Listeners();
var confirm = new calls.Listeners();
var complete = new calls.Listeners();
// The showKeyboard call waiting for the bar to come up.
var pendingShow = null;

function textInput() {
  var t = native.textInput;
  return t && typeof t.show === 'function' ? t : null;
}

function wxnotify(code, value) {
  if (code === 1) {
    var waiting = pendingShow;
    pendingShow = null;
    if (waiting) calls.ok('showKeyboard', waiting);
  } else if (code === 2) {
    input.emit({ value: String(value) });
  } else if (code === 3) {
    confirm.emit({ value: String(value) });
  } else if (code === 4) {
    complete.emit({ value: String(value) });
  }
}
exports.wxnotify = wxnotify;

exports.install = function (wx) {
  var t = textInput();
  if (t) t.wxnotify = wxnotify;

  wx.showKeyboard = function (options) {
    var o = calls.optionsOf(options);
    if (!calls.checkStrings('showKeyboard', options, ['defaultValue'])) return;
    var bar = textInput();
    if (!bar) {
      calls.fail('showKeyboard', options, 'no keyboard on this runtime');
      return;
    }
    var config = {
      defaultValue: o.defaultValue,
      maxLength: o.maxLength === undefined ? 100 : o.maxLength,
      multiple: !!o.multiple,
      confirmHold: !!o.confirmHold,
      confirmType: o.confirmType === undefined ? 'done' : String(o.confirmType),
    };
    // A second show before the first answered: the first is answered now.
    if (pendingShow) calls.ok('showKeyboard', pendingShow);
    pendingShow = options || {};
    bar.show(KEYBOARD_BAR, -1, JSON.stringify(config));
  };
  wx.hideKeyboard = function (options) {
    var bar = textInput();
    if (!bar) {
      calls.fail('hideKeyboard', options, 'no keyboard on this runtime');
      return;
    }
    bar.hide();
    calls.ok('hideKeyboard', options);
  };
  wx.updateKeyboard = function (options) {
    if (!calls.checkStrings('updateKeyboard', options, ['value'])) return;
    var bar = textInput();
    if (!bar) {
      calls.fail('updateKeyboard', options, 'no keyboard on this runtime');
      return;
    }
    bar.setText(calls.optionsOf(options).value, 0);
    calls.ok('updateKeyboard', options);
  };
  calls.pair(wx, 'KeyboardConfirm', confirm);
  calls.pair(wx, 'KeyboardInput', input);
  calls.pair(wx, 'KeyboardComplete', complete);
};

// Input and text-area elements over the runtime's native edit boxes
// (vorel_native.textInput): focus shows a box where the element stands,
// value changes reach it, blur hides it, and the box's notifications come
// back as the element's value and "input" / "blur".
'use strict';
var native = require('native');
var support = require('class_support');
var style = require('style');
var target = require('event_target');

var SINGLE_LINE = 1;
var MULTI_LINE = 2;
var DEFAULT_FONT_SIZE = 16;

var editing = null;
var editCounter = 0;
var states = new WeakMap();

function stateOf(element) {
  var s = states.get(element);
  if (!s) {
    s = { value: '', inputType: 'text', boxY: 0, scaleY: 1 };
    states.set(element, s);
  }
  return s;
}

function textInput() {
  return native.textInput;
}

function fontColor(element) {
  var n = style.numbersOf(element.style);
  var value = n ? n.colorValue : 0x000000ff;
  return (value >>> 8) & 0xffffff;
}

function pixels(text, fallback) {
  if (text === undefined || text === null || text === '') return fallback;
  var n = Number(String(text).replace(/px/g, ''));
  return isNaN(n) ? fallback : n;
}

function inset(element) {
  var padding = element.style && element.style.padding;
  if (typeof padding !== 'string' || padding.trim() === '') return 0;
  var parts = padding.trim().split(/\s+/);
  return pixels(parts.length >= 3 ? parts[2] : parts[0], 0);
}

function parentHeight(element) {
  var parent = element.parentNode;
  var owner = parent && parent.style instanceof style.Style ? parent : element;
  var n = style.numbersOf(owner.style);
  return n ? n.height : 0;
}

function alignedY(element, y, height, scaleY) {
  var n = style.numbersOf(element.style);
  var code = n ? n.verticalAlignCode : 0;
  var room = parentHeight(element) * scaleY;
  if (code === 2) return y + (room - height) / 2;
  if (code === 1) return y + room - height;
  return y;
}

function kindOf(element) {
  return support.isInstance(element, native.HTMLTextAreaElement) ? MULTI_LINE : SINGLE_LINE;
}

function focus() {
  if (editing) editing.blur();
  editing = this;
  var element = this;
  style.ensureStyle(element);
  var s = stateOf(element);
  var n = style.numbersOf(element.style);
  var place = style.placement(element);
  var w = (n ? n.width : 0) * place.scaleX;
  var h = ((n ? n.height : 0) + inset(element)) * place.scaleY;
  var fontSize = pixels(element.style.fontSize, DEFAULT_FONT_SIZE) * place.scaleX;
  s.boxY = place.y;
  s.scaleY = place.scaleY;
  var y = alignedY(element, place.y, h, place.scaleY);
  var config = {
    inputType: s.inputType,
    text: s.value,
    maxLength: element.maxLength,
    x: place.x,
    y: y,
    w: w,
    h: h,
    font_size: fontSize,
    font_color: fontColor(element),
    textAlign: element.style.textAlign,
    verticalAlign: element.style.verticalAlign,
  };
  editCounter += 1;
  textInput().show(kindOf(element), editCounter, JSON.stringify(config));
  target.fire(element, 'focus');
}

function blur() {
  if (editing !== this) return;
  editing = null;
  textInput().hide();
  target.fire(this, 'blur');
}

function nativeDomInit(verticalAlign) {
  return function () {
    style.ensureStyle(this);
    var s = stateOf(this);
    s.value = '';
    s.inputType = 'text';
    s.boxY = 0;
    s.scaleY = 1;
    this.style.textAlign = 'left';
    this.style.verticalAlign = verticalAlign;
  };
}

var members = {
  get value() {
    return stateOf(this).value;
  },
  set value(v) {
    var s = stateOf(this);
    s.value = v === undefined || v === null ? '' : String(v);
    if (editing === this) textInput().setText(s.value, fontColor(this));
  },
  get type() {
    return stateOf(this).inputType;
  },
  set type(v) {
    stateOf(this).inputType = String(v);
  },
  get maxLength() {
    var text = typeof this.getAttribute === 'function' ? this.getAttribute('maxlength') : null;
    if (text === null || text === undefined) return -1;
    var n = parseInt(text, 10);
    return isNaN(n) ? -1 : n;
  },
  set maxLength(v) {
    var n = Number(v);
    if (n >= 0 && typeof this.setAttribute === 'function') this.setAttribute('maxlength', String(Math.floor(n)));
  },
  focus: focus,
  blur: blur,
};

exports.install = function () {
  var Input = native.HTMLInputElement;
  var TextArea = native.HTMLTextAreaElement;
  if (support.isClass(Input)) {
    support.define(Input.prototype, members);
    Input.prototype.nativeDomInit = nativeDomInit('middle');
  }
  if (support.isClass(TextArea)) {
    support.define(TextArea.prototype, members);
    TextArea.prototype.nativeDomInit = nativeDomInit('top');
    // The box follows the text area's height while it is edited.
    TextArea.prototype.onHeightChanged = function (height) {
      if (editing !== this) return;
      var s = stateOf(this);
      var h = height * s.scaleY;
      var y = alignedY(this, s.boxY, h, s.scaleY);
      textInput().setBound(JSON.stringify({ y: y, height: h }));
    };
  }
  var input = textInput();
  if (input && (typeof input === 'object' || typeof input === 'function')) {
    input.notify = function notify(kind, value) {
      if (!editing) return;
      if (kind === 1) {
        stateOf(editing).value = value === undefined || value === null ? '' : String(value);
        target.fire(editing, 'input');
      } else if (kind === 2 && value === editCounter) {
        editing.blur();
      }
    };
  }
};

exports.editing = function () {
  return editing;
};

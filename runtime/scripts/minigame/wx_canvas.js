// Canvases, images and fonts. The first canvas is the screen's: it is the
// runtime's main canvas, as large as the window, and what it draws is what
// the player presents. Later canvases draw off screen.
'use strict';
var native = require('native');
var support = require('class_support');
var canvasContext = require('canvas_context');
var image = require('image');
var files = require('wx_files');

var screenCanvas = null;

exports.screenCanvas = function () {
  return screenCanvas;
};

function createCanvas() {
  var first = screenCanvas === null;
  var canvas = native.createCanvas(first);
  if (!canvas) return null;
  if (first) {
    screenCanvas = canvas;
    var width = native.getWindowInnerWidth();
    var height = native.getWindowInnerHeight();
    canvas.width = width;
    canvas.height = height;
    native.setCanvasStyleWidth(width);
    native.setCanvasStyleHeight(height);
  }
  return canvas;
}

// wx.getTextLineHeight: fontStyle "italic" or "oblique", fontWeight "bold"
// or a weight of 600 and more.
function textLineHeight(options) {
  var o = options && typeof options === 'object' ? options : {};
  var size = Number(o.fontSize);
  if (!(size > 0)) size = 16;
  var weight = String(o.fontWeight === undefined ? 'normal' : o.fontWeight);
  var bold = weight === 'bold' || weight === 'bolder' || Number(weight) >= 600;
  var italic = o.fontStyle === 'italic' || o.fontStyle === 'oblique';
  var family = o.fontFamily === undefined ? 'sans-serif' : String(o.fontFamily);
  return native.getTextHeight(family, String(o.text === undefined ? '' : o.text), size, bold, italic);
}

exports.install = function (wx) {
  var cls = native.HTMLCanvasElement;
  if (support.isClass(cls)) support.define(cls.prototype, canvasContext.members);
  canvasContext.install();
  // Images read package and user files where they are and download the rest.
  image.setFetcher(function (url, done, fail) {
    files.fetchFile(url, false, done, fail);
  });
  wx.createCanvas = createCanvas;
  wx.createImage = function () {
    return new image.HTMLImageElement();
  };
  wx.loadFont = function (path) {
    var info;
    try {
      info = JSON.parse(native.gameLoadFont(String(path)));
    } catch (e) {
      info = null;
    }
    if (!info || !info.name) {
      console.error('loadFont: no font in ' + String(path));
      return null;
    }
    return info.name;
  };
  wx.getTextLineHeight = textLineHeight;
};

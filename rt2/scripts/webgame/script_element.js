// Script elements that join the document run: a source is downloaded and
// run as a file, inline text is run as it is, and an element with neither
// runs once its src or innerHTML is set. Anchors save their image when a
// mouse event is dispatched on them.
'use strict';
var native = require('native');
var target = require('event_target');
var download = require('download');
var support = require('class_support');

function attribute(element, name) {
  return typeof element.getAttribute === 'function' ? element.getAttribute(name) : null;
}

function runSource(element, url) {
  download.download(String(url), function (path) {
    native.require(path);
    target.fire(element, 'load');
  }, function () {
    target.fire(element, 'error');
  });
}

function runText(element, text) {
  native.requireSource(String(text), 'index');
  target.fireLater(element, 'load');
}

function onAddToDocument() {
  var element = this;
  var src = element.src !== undefined && element.src !== null && element.src !== '' ? element.src : attribute(element, 'src');
  if (src) {
    runSource(element, src);
    return;
  }
  var text = element.text !== undefined && element.text !== null && element.text !== '' ? element.text : attribute(element, 'text');
  if (text) {
    runText(element, text);
    return;
  }
  // Neither yet: the first src or innerHTML set later runs it.
  var values = {};
  Object.defineProperty(element, 'src', {
    configurable: true,
    enumerable: true,
    get: function () {
      return values.src;
    },
    set: function (v) {
      values.src = v;
      runSource(element, v);
    },
  });
  Object.defineProperty(element, 'innerHTML', {
    configurable: true,
    enumerable: true,
    get: function () {
      return values.innerHTML;
    },
    set: function (v) {
      values.innerHTML = v;
      runText(element, v);
    },
  });
}

exports.install = function () {
  var Script = native.HTMLScriptElement;
  if (support.isClass(Script)) Script.prototype.onAddToDocument = onAddToDocument;

  var Anchor = native.HTMLAnchorElement;
  if (support.isClass(Anchor)) {
    Anchor.prototype.dispatchEvent = function (event) {
      if (event && event.type === 'MouseEvents') {
        native.saveToFile(this.download, this.href);
        return true;
      }
      return target.dispatchEvent.call(this, event);
    };
  }
};

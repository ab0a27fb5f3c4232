// The runtime's DOM classes on the global object, and what the adapter adds
// to Node and HTMLElement.
'use strict';
var native = require('native');
var global = require('global');
var target = require('event_target');
var support = require('class_support');

var names = ['Node', 'Text', 'HTMLElement', 'HTMLAnchorElement', 'HTMLCanvasElement', 'HTMLVideoElement',
             'HTMLInputElement', 'HTMLTextAreaElement', 'HTMLScriptElement'];
exports.names = names;

exports.copyToGlobal = function () {
  names.forEach(function (name) {
    if (native[name] !== undefined) global[name] = native[name];
  });
};

function noop() {}

exports.extendNode = function () {
  var Node = native.Node;
  if (support.isClass(Node)) {
    target.install(Node.prototype);
    Node.prototype.hasAttribute = function (name) {
      return typeof this.getAttribute === 'function' && this.getAttribute(name) !== null;
    };
  }
  var HTMLElement = native.HTMLElement;
  if (support.isClass(HTMLElement)) {
    HTMLElement.prototype.scrollIntoView = noop;
    HTMLElement.prototype.scrollIntoViewIfNeeded = noop;
  }
};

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
    // The id is the attribute, so an id given as a property is found by
    // getElementById too.
    support.define(HTMLElement.prototype, {
      get id() {
        var value = this.getAttribute('id');
        return value === null || value === undefined ? '' : String(value);
      },
      set id(value) {
        this.setAttribute('id', String(value));
      },
    });
  }
};

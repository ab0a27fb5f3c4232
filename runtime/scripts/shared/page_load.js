// What holds the window's load event back, as in browsers: the pictures
// and scripts a page asked for while its document was loading. The page's
// document opens the count; without a document (a mini-game) nothing is
// held.
'use strict';
var timers = require('timers');
var target = require('event_target');

var open = false;
var held = 0;
var waiting = [];

exports.open = function () {
  open = true;
};

// A hold on the load event, or null once it fired (or with no document):
// the release function ends it; calling it again does nothing.
exports.hold = function () {
  if (!open) return null;
  ++held;
  var released = false;
  return function release() {
    if (released) return;
    released = true;
    if (--held > 0) return;
    // The load event comes in a task of its own, after the event of what
    // it waited for and its promise work.
    timers.setTimeout(target.fromRuntime(function () {
      if (held === 0) runWaiting();
    }), 0);
  };
};

function runWaiting() {
  var list = waiting;
  waiting = [];
  for (var i = 0; i < list.length; ++i) list[i]();
}

// Runs fn now when nothing holds the load event back, else once the last
// hold ends; from then on nothing more is held.
exports.whenReleased = function (fn) {
  waiting.push(function () {
    open = false;
    fn();
  });
  if (held === 0) runWaiting();
};

// The entry module of the mini-game API: installs GameGlobal and wx (with
// wx.env) on the global object.
//
// Alone (mini-game launch) it also installs the plumbing that the web
// adapter installs in a page: timers, animation frames, the report of
// unhandled rejections, the console hooks and the canvas contexts with the GL batch
// writer. After the web adapter (local-package mode) that plumbing is
// already there and is used as it is. Either way vorel_native.launch is
// wrapped: the old launch runs first, then the start step below.
'use strict';
var native = require('native');
var global = require('global');

var alone = typeof native.onTick !== 'function';
if (alone) {
  var timers = require('timers');
  var frames = require('animation_frame');
  var promise = require('promise');
  require('console').hookConsole();
  require('webgl_context').install();
  require('context_2d').install();
  require('gl_batch_writer').install();
  ['setTimeout', 'setInterval', 'clearTimeout', 'clearInterval', 'queueMicrotask'].forEach(function (name) {
    global[name] = timers[name];
  });
  global.requestAnimationFrame = frames.requestAnimationFrame;
  global.cancelAnimationFrame = frames.cancelAnimationFrame;
  promise.completeStatics(global.Promise);
  if (native.WebGLRenderingContext !== undefined) global.WebGLRenderingContext = native.WebGLRenderingContext;
  if (native.CanvasRenderingContext2D !== undefined) global.CanvasRenderingContext2D = native.CanvasRenderingContext2D;
  global.Image = require('image').HTMLImageElement;
  global.ImageData = require('image').ImageData;
}

var wx = {};
['wx_system', 'wx_touch', 'wx_canvas', 'wx_keyboard', 'wx_interface', 'wx_network', 'wx_storage', 'wx_files',
 'wx_media', 'wx_device', 'wx_sensors', 'wx_services'].forEach(function (group) {
  require(group).install(wx);
});

global.GameGlobal = global;
global.wx = wx;
wx.env = { USER_DATA_PATH: 'user://user' };

var modules = require('wx_modules');
if (alone) global.require = modules.require;

// The start step: a mini-game launch runs the game's game.js; in a local
// package the page's own scripts are the game.
var launched = false;
var launch = native.launch;
native.launch = function () {
  if (typeof launch === 'function') launch.apply(native, arguments);
  if (launched) return;
  launched = true;
  if (!alone) return;
  if (!modules.exists('game.js')) {
    console.error('game.js does not exist: nothing to launch');
    return;
  }
  modules.run('game.js');
};

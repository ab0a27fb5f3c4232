// The game's own modules: game.js and the files it requires, read from the
// game's package (or user files) and run as CommonJS modules, each once,
// under its own path. require(path) resolves against the requiring file's
// folder; ".js" may be left out; a folder's "index.js" is found too.
'use strict';
var native = require('native');

var cache = Object.create(null);

function readText(path) {
  var text = null;
  native.fs.readFile(path, {
    onSuccess: function (data) {
      text = data === null || data === undefined ? '' : String(data);
    },
    onError: function () {
      text = null;
    },
  }, 0, false);
  return text;
}

function exists(path) {
  var found = false;
  native.fs.access(path, {
    onSuccess: function () {
      found = true;
    },
    onError: function () {},
  }, false);
  return found;
}
exports.exists = exists;

function folderOf(path) {
  var slash = path.lastIndexOf('/');
  return slash < 0 ? '' : path.substring(0, slash + 1);
}

// Joins and normalises: "." and ".." segments are resolved; a path cannot
// climb above the package root.
function normalise(path) {
  var out = [];
  path.split('/').forEach(function (part) {
    if (part === '' || part === '.') return;
    if (part === '..') out.pop();
    else out.push(part);
  });
  return out.join('/');
}

function resolve(from, id) {
  var text = String(id);
  if (text.indexOf('user://') === 0) return text;
  var joined = text.charAt(0) === '/' ? text : folderOf(from) + text;
  var base = normalise(joined);
  var candidates = [base];
  if (!/\.js$/.test(base)) candidates.push(base + '.js');
  candidates.push(base + '/index.js');
  for (var i = 0; i < candidates.length; ++i) {
    if (cache[candidates[i]] || exists(candidates[i])) return candidates[i];
  }
  return null;
}

function run(path) {
  var cached = cache[path];
  if (cached) return cached.exports;
  var source = readText(path);
  if (source === null) throw new Error('module "' + path + '" is not defined');
  var module = { id: path, filename: path, exports: {}, loaded: false };
  cache[path] = module;
  var factory = native.requireSource('(function (require, module, exports, __filename, __dirname) {' + source +
                                     '\n})', path);
  if (typeof factory !== 'function') {
    delete cache[path];
    throw new Error('module "' + path + '" could not be evaluated');
  }
  var localRequire = function (id) {
    var found = resolve(path, id);
    if (found === null) throw new Error('module "' + String(id) + '" is not defined (required from ' + path + ')');
    return run(found);
  };
  try {
    factory.call(module.exports, localRequire, module, module.exports, path, folderOf(path).replace(/\/$/, ''));
  } catch (e) {
    delete cache[path];
    throw e;
  }
  module.loaded = true;
  return module.exports;
}
exports.run = run;

// The global require: relative to the package root.
exports.require = function (id) {
  var found = resolve('', id);
  if (found === null) throw new Error('module "' + String(id) + '" is not defined');
  return run(found);
};

// The module loader of the built-in scripts (the web adapter and the
// mini-game API; its error texts name the older of the two).
//
// Each script is joined from the files that its modules.txt lists.
// This file comes first and gives the files after it
// `__vorelDefine(name, factory)`: the joiner wraps each module file's text
// as __vorelDefine('<file name without .js>', function (module, exports,
// require) { <text> }); start.js, the last file, runs the entry module with
// `__vorelStart(name)`. Modules are numbered in the order they register (0,
// 1, 2 ...), evaluated on their first `require` (by number or by name) and
// cached. Both helper names leave the global object once the entry module
// starts, so a page never sees them.
(function (global) {
  'use strict';

  var factories = [];
  var numbers = Object.create(null);
  var cache = [];

  function numberOf(id) {
    if (typeof id === 'number') {
      return id >= 0 && id < factories.length && id === Math.floor(id) ? id : -1;
    }
    var n = numbers[String(id)];
    return n === undefined ? -1 : n;
  }

  function require(id) {
    var n = numberOf(id);
    if (n < 0) throw new Error('web adapter: no module ' + id);
    var cached = cache[n];
    if (cached) return cached.exports;
    var module = { id: n, name: factories[n].name, exports: {} };
    cache[n] = module;
    try {
      factories[n].factory.call(module.exports, module, module.exports, require);
    } catch (e) {
      // A module that failed is evaluated again by the next require, so the
      // error shows there too instead of half a module.
      cache[n] = undefined;
      throw e;
    }
    return module.exports;
  }

  // Whether a module of that name (or number) was registered: for modules
  // that only some builds carry.
  require.has = function (id) {
    return numberOf(id) >= 0;
  };

  function define(name, factory) {
    if (typeof name !== 'string' || typeof factory !== 'function') {
      throw new TypeError('web adapter: a module needs a name and a factory');
    }
    if (numbers[name] !== undefined) throw new Error('web adapter: module ' + name + ' defined twice');
    numbers[name] = factories.length;
    factories.push({ name: name, factory: factory });
  }

  function start(entry) {
    delete global.__vorelDefine;
    delete global.__vorelStart;
    return require(entry);
  }

  Object.defineProperty(global, '__vorelDefine', { value: define, configurable: true, writable: true });
  Object.defineProperty(global, '__vorelStart', { value: start, configurable: true, writable: true });
})(this);

// The page's location, parsed from the entry URL. Changing it reloads the
// runtime with the new URL; the object itself stays as it is until then.
'use strict';
var native = require('native');
var support = require('class_support');

function parse(text) {
  var rest = text;
  var hash = '';
  var i = rest.indexOf('#');
  if (i >= 0) {
    hash = rest.slice(i);
    rest = rest.slice(0, i);
  }
  var search = '';
  i = rest.indexOf('?');
  if (i >= 0) {
    search = rest.slice(i);
    rest = rest.slice(0, i);
  }
  var scheme = rest.indexOf('://');
  var protocol = scheme >= 0 ? rest.slice(0, scheme + 1) : '';
  var slash = rest.indexOf('/', scheme >= 0 ? scheme + 3 : 0);
  var origin = slash >= 0 ? rest.slice(0, slash) : rest;
  var pathname = slash >= 0 ? rest.slice(slash) : '/';
  var host = scheme >= 0 ? origin.slice(scheme + 3) : origin;
  var colon = host.indexOf(':');
  return {
    href: text,
    hash: hash,
    search: search,
    protocol: protocol,
    origin: origin,
    pathname: pathname,
    host: host,
    hostname: colon >= 0 ? host.slice(0, colon) : host,
    port: colon >= 0 ? host.slice(colon + 1) : '',
  };
}

function Location(url) {
  Object.defineProperty(this, '_u', { value: parse(url === undefined || url === null ? '' : String(url)) });
}

function go(url) {
  console.log('game reload', url);
  native.reload(url);
}

support.define(Location.prototype, {
  get href() { return this._u.href; },
  set href(v) { go(String(v)); },
  get hash() { return this._u.hash; },
  // A fragment change never reloads the game; it is not kept either.
  set hash(v) {},
  get origin() { return this._u.origin; },
  get protocol() { return this._u.protocol; },
  set protocol(v) {
    var u = this._u;
    var p = String(v);
    var scheme;
    if (p.indexOf('https') === 0) scheme = 'https://';
    else if (p.indexOf('http') === 0) scheme = 'http://';
    else return;
    go(scheme + u.host + u.pathname + u.search);
  },
  get host() { return this._u.host; },
  set host(v) {
    var u = this._u;
    go(u.protocol + '//' + String(v) + u.pathname + u.search);
  },
  get hostname() { return this._u.hostname; },
  set hostname(v) {
    var u = this._u;
    go(u.protocol + '//' + String(v) + (u.port ? ':' + u.port : '') + u.pathname + u.search);
  },
  get port() { return this._u.port; },
  set port(v) {
    var u = this._u;
    var p = String(v);
    go(u.protocol + '//' + u.hostname + (p ? ':' + p : '') + u.pathname + u.search);
  },
  get pathname() { return this._u.pathname; },
  set pathname(v) {
    var u = this._u;
    var p = String(v);
    if (p[0] !== '/') p = '/' + p;
    go(u.origin + p + u.search);
  },
  get search() { return this._u.search; },
  set search(v) {
    var u = this._u;
    var q = String(v);
    if (q && q[0] !== '?') q = '?' + q;
    go(u.origin + u.pathname + q);
  },
  reload: function () {
    native.reload('');
  },
  toString: function () {
    return this._u.href;
  },
});

exports.Location = Location;
exports.parse = parse;

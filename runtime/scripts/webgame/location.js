// The page's location, parsed from the entry URL. Changing it reloads the
// runtime with the new URL; the object itself stays as it is until then.
'use strict';
var native = require('native');
var support = require('class_support');
var blobs = require('blob');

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

function withoutFragment(url) {
  var i = url.indexOf('#');
  return i >= 0 ? url.slice(0, i) : url;
}

// A new address as the page gives it: relative to the page's own, and a
// change of the fragment alone stays on the page (as the hash setter does).
function navigate(location, text) {
  var here = location._u.href;
  var url = here ? resolveUrl(text, here) : text;
  if (here && url !== here && url.indexOf('#') >= 0 && withoutFragment(url) === withoutFragment(here)) return;
  go(url);
}

support.define(Location.prototype, {
  get href() { return this._u.href; },
  set href(v) { navigate(this, String(v)); },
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
  assign: function (url) {
    navigate(this, String(url));
  },
  // No history is kept, so replacing is going there.
  replace: function (url) {
    navigate(this, String(url));
  },
  toString: function () {
    return this._u.href;
  },
});

// --- URL ------------------------------------------------------------------
// A small URL parser for pages and engines that build addresses with
// new URL(text, base): relative texts resolve against the base, which is
// the page's location when none is given.
var SCHEME = /^([a-z][a-z0-9+.-]*:)/i;

function normalisePath(path) {
  var out = [];
  var parts = path.split('/');
  for (var i = 0; i < parts.length; ++i) {
    var part = parts[i];
    if (part === '.') {
      if (i === parts.length - 1) out.push('');
    } else if (part === '..') {
      if (out.length > 1) out.pop();
      if (i === parts.length - 1) out.push('');
    } else {
      out.push(part);
    }
  }
  return out.join('/');
}

function resolveUrl(text, base) {
  if (SCHEME.test(text)) return text;
  if (base === undefined || base === null || base === '') throw new TypeError('Invalid URL: ' + text);
  var b = parse(String(base));
  if (text.indexOf('//') === 0) return b.protocol + text;
  if (text === '') return b.origin + b.pathname + b.search;
  if (text[0] === '/') return b.origin + normalisePath(text);
  if (text[0] === '?') return b.origin + b.pathname + text;
  if (text[0] === '#') return b.origin + b.pathname + b.search + text;
  var dir = b.pathname.slice(0, b.pathname.lastIndexOf('/') + 1);
  var cut = text.search(/[?#]/);
  var path = cut >= 0 ? text.slice(0, cut) : text;
  var rest = cut >= 0 ? text.slice(cut) : '';
  return b.origin + normalisePath(dir + path) + rest;
}

function URL(url, base) {
  if (!(this instanceof URL)) throw new TypeError("Failed to construct 'URL': Please use the 'new' operator.");
  var text = String(url);
  var href = resolveUrl(text, base !== undefined ? base : undefined);
  var u = parse(href);
  var scheme = SCHEME.exec(href);
  this.href = href;
  this.protocol = scheme ? scheme[1].toLowerCase() : u.protocol;
  this.origin = href.indexOf('://') >= 0 ? u.origin : 'null';
  this.host = href.indexOf('://') >= 0 ? u.host : '';
  this.hostname = href.indexOf('://') >= 0 ? u.hostname : '';
  this.port = href.indexOf('://') >= 0 ? u.port : '';
  this.pathname = href.indexOf('://') >= 0 ? u.pathname : href.slice(this.protocol.length).split(/[?#]/)[0];
  this.search = u.search;
  this.hash = u.hash;
}
support.define(URL.prototype, {
  toString: function () {
    return this.href;
  },
  toJSON: function () {
    return this.href;
  },
});
// A blob: URL of the page's origin that images, sounds and requests take.
URL.createObjectURL = function (blob) {
  var here = require('global').location;
  return blobs.createObjectUrl(blob, here && here.origin && here.origin.indexOf('://') >= 0 ? here.origin : 'null');
};
URL.revokeObjectURL = function (url) {
  blobs.revokeObjectUrl(url);
};

exports.Location = Location;
exports.URL = URL;
exports.parse = parse;
exports.resolveUrl = resolveUrl;

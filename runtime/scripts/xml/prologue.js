// The built-in XML parser ("vorel://native/VXMLParser.js"): the pinned
// @xmldom/xmldom package (see package.json), joined at build time from its
// module files as modules.txt lists them. The whole script is one function
// called with the global object; the only name it leaves there is
// DOMParser. Its document, node and serializer classes stay inside.
(function (global) {
  var factories = Object.create(null);
  var cache = Object.create(null);

  // The joiner wraps each module file as __vorelDefine(name, factory); the
  // name resolves to this function, never to a global one.
  function __vorelDefine(name, factory) {
    factories[name] = factory;
  }

  // The package's modules require each other as './name'.
  function require(id) {
    var name = String(id).replace(/^\.\//, '').replace(/\.js$/, '');
    var cached = cache[name];
    if (cached) return cached.exports;
    var factory = factories[name];
    if (!factory) throw new Error('XML parser: no module ' + id);
    var module = { exports: {} };
    cache[name] = module;
    factory.call(module.exports, module, module.exports, require);
    return module.exports;
  }

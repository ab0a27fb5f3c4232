  var PackageParser = require('dom-parser').DOMParser;

  // Line and column tracking is off: the reader is never given a locator,
  // whatever the options say, so parsing never spends time counting lines.
  function DOMParser(options) {
    var settings = {};
    if (options) {
      for (var key in options) {
        if (key !== 'locator' && Object.prototype.hasOwnProperty.call(options, key)) {
          settings[key] = options[key];
        }
      }
    }
    PackageParser.call(this, settings);
  }
  DOMParser.prototype = Object.create(PackageParser.prototype);
  DOMParser.prototype.constructor = DOMParser;

  global.DOMParser = DOMParser;
})(this);

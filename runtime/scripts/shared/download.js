// One download through the runtime's disk cache (the two-argument
// loadResource), shared by images, audio, video, script elements and
// archives. A reported HTTP status other than 200 counts as a failure; a
// failure writes the adapter's one download error line.
'use strict';
var native = require('native');

function failureLine(url, code) {
  console.error('Downloading ' + url + ' FAILED. errorCode: ' + code);
}
exports.failureLine = failureLine;

// The {"url","path","code"} text of a failed request.
function parseFailure(json, url) {
  var record = null;
  try {
    record = JSON.parse(json);
  } catch (e) {
    record = null;
  }
  if (!record || typeof record !== 'object') record = {};
  return { url: record.url !== undefined ? record.url : url, path: record.path, code: record.code !== undefined ? record.code : -1 };
}
exports.parseFailure = parseFailure;

// done(path) on success; fail(url, code) after the error line.
exports.download = function (url, done, fail) {
  var status;
  var finished = false;
  function failed(where, code) {
    if (finished) return;
    finished = true;
    failureLine(where, code);
    fail(where, code);
  }
  native.loadResource(url, {
    onHeader: function (headers, code) {
      status = code;
    },
    onSuccess: function (u, path) {
      if (finished) return;
      if (status !== undefined && status !== 200) {
        failed(url, status);
        return;
      }
      finished = true;
      done(path);
    },
    onError: function (json) {
      var f = parseFailure(json, url);
      failed(f.url, f.code);
    },
    onTimeout: function (json) {
      var f = parseFailure(json, url);
      failed(f.url, f.code);
    },
    onAbort: function () {
      failed(url, -1);
    },
  });
};

// What the net pages share: a request as games write it, answered as a
// promise of {status, text} (a failure answers status 0 and the event).
function request(method, url, options) {
  options = options || {};
  return new Promise(function (resolve) {
    var xhr = new XMLHttpRequest();
    xhr.open(method, url, options.sync ? false : true);
    if (options.type) xhr.responseType = options.type;
    var headers = options.headers || {};
    for (var name in headers) xhr.setRequestHeader(name, headers[name]);
    function answer() {
      var text = xhr.responseType === "arraybuffer"
        ? (xhr.response ? String.fromCharCode.apply(null, new Uint8Array(xhr.response)) : "(no buffer)")
        : xhr.responseText;
      resolve({status: xhr.status, text: text});
    }
    if (options.sync) {
      xhr.send(options.body === undefined ? null : options.body);
      answer();
      return;
    }
    xhr.onload = answer;
    xhr.onerror = function () { resolve({status: 0, text: "error"}); };
    xhr.send(options.body === undefined ? null : options.body);
  });
}

function finish(run) {
  run().then(function () { console.log("DONE"); },
             function (e) { console.log("failed: " + e); console.log("DONE"); });
}

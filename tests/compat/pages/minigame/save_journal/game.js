// A mini-game keeps a journal of its saves: a file written once, then
// lines appended as text (sync and with callbacks) and as bytes, read
// back in the encodings the game stores them in; writing again starts
// the file over.
var fs = wx.getFileSystemManager();
var dir = wx.env.USER_DATA_PATH;
var path = dir + '/journal.txt';

function attempt(label, f) {
  try {
    var r = f();
    console.log(label + ' ok' + (r === undefined ? '' : ' ' + JSON.stringify(r)));
  } catch (e) {
    console.log(label + ' fail ' + String(e.message || e.errMsg || e).replace(dir, 'USER'));
  }
}

attempt('appendFileSync to a missing file', function () { fs.appendFileSync(dir + '/none.txt', 'x', 'utf8'); });
fs.writeFileSync(path, 'start\n', 'utf8');
fs.appendFileSync(path, 'level 1 done\n', 'utf8');
fs.appendFileSync(path, 'level 2 \u5b8c\u6210\n');
attempt('after two text appends', function () { return fs.readFileSync(path, 'utf8'); });
fs.appendFileSync(path, new Uint8Array([0x4f, 0x4b, 0x0a]).buffer);
attempt('after a byte append', function () { return fs.readFileSync(path, 'utf8'); });
fs.appendFileSync(path, '0a21', 'hex');
attempt('after a hex append', function () { return fs.readFileSync(path, 'utf8'); });
attempt('size', function () { return fs.statSync(path).size; });
attempt('as hex', function () { return fs.readFileSync(path, 'hex').slice(0, 12); });
attempt('as base64', function () { return fs.readFileSync(path, 'base64').slice(0, 8); });

fs.appendFile({
  filePath: path,
  data: 'async line\n',
  encoding: 'utf8',
  success: function () {
    attempt('after an async append', function () { return fs.readFileSync(path, 'utf8').split('\n').slice(-2); });
    fs.writeFile({
      filePath: path,
      data: 'fresh\n',
      encoding: 'utf8',
      success: function () {
        attempt('written again', function () { return fs.readFileSync(path, 'utf8'); });
        fs.writeFileSync(dir + '/bytes.bin', 'AAEC/w==', 'base64');
        attempt('base64 bytes', function () { return Array.prototype.slice.call(new Uint8Array(fs.readFileSync(dir + '/bytes.bin'))); });
        fs.appendFileSync(dir + '/bytes.bin', 'ff00', 'hex');
        attempt('hex appended', function () { return fs.readFileSync(dir + '/bytes.bin', 'hex'); });
        console.log('DONE');
      },
      fail: function (e) { console.log('writeFile fail ' + e.errMsg); console.log('DONE'); },
    });
  },
  fail: function (e) { console.log('appendFile fail ' + e.errMsg); console.log('DONE'); },
});

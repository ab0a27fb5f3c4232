// A mini-game's file paths at their edges: a name with a NUL in it names no
// file (writing it never touches the file named by the text before the
// NUL), folders nest at most 256 levels, a mkdir that cannot finish leaves
// nothing, and a recursive stat of a tree within the bound lists it whole.
var fs = wx.getFileSystemManager();
var root = wx.env.USER_DATA_PATH;

// The message with a NUL shown as \0 and long runs of levels or letters
// folded.
function shortened(text) {
  return String(text).replace(/\0/g, '\\0').replace(/(d\/){8,}d/g, 'd/.../d').replace(/n{300}/g, 'n*300');
}

function attempt(label, call) {
  try {
    var result = call();
    console.log(label + ' ok' + (result === undefined ? '' : ' ' + result));
  } catch (e) {
    console.log(label + ' fails: ' + shortened(e.message));
  }
}

fs.writeFileSync(root + '/a', 'kept', 'utf8');
attempt('write a\\0b', function () { fs.writeFileSync(root + '/a\0b', 'over', 'utf8'); });
attempt('read a', function () { return fs.readFileSync(root + '/a', 'utf8'); });
attempt('access a\\0b', function () { fs.accessSync(root + '/a\0b'); });
attempt('unlink a\\0b', function () { fs.unlinkSync(root + '/a\0b'); });
attempt('read a again', function () { return fs.readFileSync(root + '/a', 'utf8'); });

function levels(n) {
  var parts = [];
  for (var i = 0; i < n; i++) parts.push('d');
  return parts.join('/');
}
attempt('mkdir 257 levels', function () { fs.mkdirSync(root + '/' + levels(257), true); });
attempt('first level after it', function () { fs.accessSync(root + '/d'); });
attempt('mkdir 256 levels', function () { fs.mkdirSync(root + '/' + levels(256), true); });
attempt('stat of the tree', function () {
  var stats = fs.statSync(root + '/d', true);
  return Object.keys(stats).length + ' entries';
});
var long = '';
for (var i = 0; i < 300; i++) long += 'n';
attempt('mkdir through a name too long', function () { fs.mkdirSync(root + '/x/y/' + long + '/z', true); });
attempt('x after it', function () { fs.accessSync(root + '/x'); });
attempt('rmdir the tree', function () { fs.rmdirSync(root + '/d', true); });

fs.mkdir({
  dirPath: root + '/q\0r',
  recursive: true,
  success: function () { console.log('async mkdir q\\0r ok'); console.log('DONE'); },
  fail: function (e) {
    console.log('async mkdir q\\0r fails: ' + shortened(e.errMsg));
    console.log('DONE');
  },
});

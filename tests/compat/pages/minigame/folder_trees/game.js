// A mini-game keeps its saves in folders it makes and removes whole:
// mkdir and rmdir with and without `recursive`, sync and with callbacks, a
// recursive stat of the tree, and what a failed call leaves behind.
var fs = wx.getFileSystemManager();
var dir = wx.env.USER_DATA_PATH;

function attempt(label, f) {
  try {
    var r = f();
    console.log(label + ' ok' + (r === undefined ? '' : ' ' + r));
  } catch (e) {
    console.log(label + ' fail ' + String(e.message || e.errMsg || e).replace(dir, 'USER'));
  }
}
function exists(path) {
  try {
    fs.accessSync(path);
    return 'yes';
  } catch (e) {
    return 'no';
  }
}

attempt('mkdirSync deep without recursive', function () { fs.mkdirSync(dir + '/saves/slot1/backup'); });
console.log('left saves ' + exists(dir + '/saves'));
attempt('mkdirSync deep recursive', function () { fs.mkdirSync(dir + '/saves/slot1/backup', true); });
console.log('made backup ' + exists(dir + '/saves/slot1/backup'));
attempt('mkdirSync one level', function () { fs.mkdirSync(dir + '/saves/slot2'); });
attempt('mkdirSync that exists', function () { fs.mkdirSync(dir + '/saves/slot2'); });
fs.writeFileSync(dir + '/saves/slot1/backup/game.json', '{"level":3}', 'utf8');
fs.writeFileSync(dir + '/saves/slot1/game.json', '{"level":4}', 'utf8');
attempt('rmdirSync full without recursive', function () { fs.rmdirSync(dir + '/saves/slot1'); });
console.log('kept save ' + exists(dir + '/saves/slot1/backup/game.json'));
attempt('rmdirSync empty', function () { fs.rmdirSync(dir + '/saves/slot2'); });
console.log('slot2 ' + exists(dir + '/saves/slot2'));

var steps = [
  function (next) {
    fs.stat({
      path: dir + '/saves',
      recursive: true,
      success: function (r) {
        var list = Array.isArray(r.stats) ? r.stats.map(function (s) {
          return s.path + (s.stats.isDirectory() ? '/' : '');
        }) : Object.keys(r.stats).map(function (k) {
          return k + (r.stats[k].isDirectory() ? '/' : '');
        });
        // The tree's entries under the folder (the folder's own stat aside),
        // whatever form their names take.
        list = list.map(function (name) { return name.replace(/^\/+/, ''); }).filter(function (name) {
          return name !== '' && name !== '/';
        });
        console.log('stat recursive ' + list.sort().join(' '));
        next();
      },
      fail: function (e) { console.log('stat recursive fail ' + e.errMsg); next(); },
    });
  },
  function (next) {
    fs.rmdir({
      dirPath: dir + '/saves',
      success: function () { console.log('rmdir without recursive ok'); next(); },
      fail: function (e) { console.log('rmdir without recursive fail'); next(); },
    });
  },
  function (next) {
    fs.rmdir({
      dirPath: dir + '/saves',
      recursive: true,
      success: function () { console.log('rmdir recursive ok, saves ' + exists(dir + '/saves')); next(); },
      fail: function (e) { console.log('rmdir recursive fail ' + e.errMsg); next(); },
    });
  },
  function (next) {
    fs.mkdir({
      dirPath: dir + '/levels/world1/stage1',
      success: function () { console.log('mkdir deep without recursive ok'); next(); },
      fail: function (e) { console.log('mkdir deep without recursive fail, levels ' + exists(dir + '/levels')); next(); },
    });
  },
  function (next) {
    fs.mkdir({
      dirPath: dir + '/levels/world1/stage1',
      recursive: true,
      success: function () { console.log('mkdir deep recursive ok, stage1 ' + exists(dir + '/levels/world1/stage1')); next(); },
      fail: function (e) { console.log('mkdir deep recursive fail ' + e.errMsg); next(); },
    });
  },
];
(function run() {
  var step = steps.shift();
  if (step) step(run);
  else console.log('DONE');
})();

// A player's name cut in the middle of an emoji by substr, written to a
// file, a save, the clipboard, the console and a canvas: the lone half
// becomes U+FFFD and the text after it is kept everywhere.
var fs = wx.getFileSystemManager();
var dir = wx.env.USER_DATA_PATH;
var lowHalf = 'AB\udc00CD';
var highHalf = '\ud83d\ude00X'.substr(0, 1) + 'EF';

// The asynchronous cases run one after the other, so the lines keep their
// order.
var steps = [];
function step() {
  var next = steps.shift();
  if (next) next();
  else console.log('DONE');
}

console.log('console ' + lowHalf);

fs.writeFileSync(dir + '/name.txt', lowHalf, 'utf8');
var read = fs.readFileSync(dir + '/name.txt', 'utf8');
console.log('writeFileSync ' + (read === 'AB\ufffdCD') + ' ' + read.length);

var canvas = wx.createCanvas();
var ctx = canvas.getContext('2d');
ctx.font = '40px sans-serif';
var cut = ctx.measureText(lowHalf).width;
var replaced = ctx.measureText('AB\ufffdCD').width;
var head = ctx.measureText('AB\ufffd').width;
console.log('measure as U+FFFD ' + (Math.abs(cut - replaced) < 0.5) + ' longer than ABCD ' +
            (cut > ctx.measureText('ABCD').width));
ctx.fillStyle = '#000';
ctx.textBaseline = 'top';
ctx.fillText(lowHalf, 10, 10);
var after = ctx.getImageData(10 + Math.ceil(head) + 2, 0, 120, 80).data;
var inked = 0;
for (var i = 3; i < after.length; i += 4) if (after[i] > 0) ++inked;
console.log('drawn after the lone half ' + (inked > 20));
ctx.fillStyle = '#36a';
ctx.fillRect(0, 0, canvas.width, canvas.height);

steps.push(function () {
  fs.writeFile({
    filePath: dir + '/save.txt', data: 'save:' + highHalf, encoding: 'utf8',
    success: function () {
      var save = fs.readFileSync(dir + '/save.txt', 'utf8');
      console.log('writeFile ' + (save === 'save:\ufffdEF') + ' ' + save.length);
      step();
    },
    fail: function (r) { console.log('writeFile failed ' + r.errMsg); step(); },
  });
});
steps.push(function () {
  wx.setClipboardData({
    data: lowHalf,
    success: function () {
      wx.getClipboardData({
        success: function (r) {
          console.log('clipboard ' + (r.data === 'AB\ufffdCD') + ' ' + r.data.length);
          step();
        },
        fail: function (r) { console.log('getClipboardData failed ' + r.errMsg); step(); },
      });
    },
    fail: function (r) { console.log('setClipboardData failed ' + r.errMsg); step(); },
  });
});
steps.push(function () {
  requestAnimationFrame(step);
});
step();

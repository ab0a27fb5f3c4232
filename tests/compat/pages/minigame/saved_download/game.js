// A mini-game downloads a picture, shows it, and keeps the download with
// saveFile (the published way to keep it): the picture still draws after
// its temporary file has moved, and after the saved file is removed.
var origin = '@ORIGIN@';
var canvas = wx.createCanvas();
var ctx = canvas.getContext('2d');
var fs = wx.getFileSystemManager();

function pixel(label) {
  ctx.fillStyle = '#000';
  ctx.fillRect(0, 0, 16, 16);
  ctx.drawImage(img, 0, 0);
  var d = ctx.getImageData(4, 4, 1, 1).data;
  console.log(label + ' ' + d[0] + ',' + d[1] + ',' + d[2] + ',' + d[3]);
}
function finish(text) {
  if (text) console.log(text);
  console.log('DONE');
}

var img = wx.createImage();
wx.downloadFile({
  url: origin + '/minigame/saved_download/pic.png',
  success: function (r) {
    console.log('downloaded ' + r.statusCode);
    img.onload = function () {
      console.log('loaded ' + img.width + 'x' + img.height);
      fs.saveFile({
        tempFilePath: r.tempFilePath,
        success: function (s) {
          console.log('saved under ' + s.savedFilePath.slice(0, 13));
          setTimeout(function () {
            pixel('after saveFile');
            fs.removeSavedFile({
              filePath: s.savedFilePath,
              success: function () {
                setTimeout(function () {
                  pixel('after removeSavedFile');
                  finish();
                }, 0);
              },
              fail: function (e) { finish('remove failed ' + e.errMsg); },
            });
          }, 0);
        },
        fail: function (e) { finish('saveFile failed ' + e.errMsg); },
      });
    };
    img.onerror = function () { finish('image failed'); };
    img.src = r.tempFilePath;
  },
  fail: function (e) { finish('download failed ' + e.errMsg); },
});

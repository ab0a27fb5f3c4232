// A server that closes with its own code and reason (4001 "bye"): the
// game's onSocketClose and SocketTask.onClose hear both, as the web's
// WebSocket does; a close the game asks for carries its own code.
// The socket's address (the server's /echo path) is in socket.json beside
// this file: {"url": "ws://127.0.0.1:<port>/echo"}.
var url = JSON.parse(wx.getFileSystemManager().readFileSync('socket.json', 'utf8')).url;
var pending = 2;
function step() {
  if (--pending === 0) console.log('DONE');
}

var heard = [];
wx.onSocketClose(function (r) { heard.push('global ' + r.code + ' ' + r.reason); });
var byServer = wx.connectSocket({ url: url });
byServer.onOpen(function () { byServer.send({ data: 'close-me' }); });
byServer.onClose(function (r) {
  // The global listener runs too; both are written once both ran.
  setTimeout(function () {
    console.log('server close ' + r.code + ' ' + r.reason + ' ' + heard.sort().join(','));
    var byGame = wx.connectSocket({ url: url });
    byGame.onOpen(function () { byGame.close({ code: 4100, reason: 'level done' }); });
    byGame.onClose(function (c) {
      console.log('game close ' + c.code + ' ' + c.reason);
      step();
    });
    step();
  }, 0);
});

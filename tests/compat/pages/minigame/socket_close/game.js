// A server that closes with its own code and reason (4000 "done" after the
// game says "bye"): the game's onSocketClose and SocketTask.onClose hear
// both, as the web's WebSocket does; a close the game asks for ends with
// the code and reason of the server's answer.
var url = '@ORIGIN@'.replace(/^http/, 'ws') + '/api/socket-echo';

var heard = [];
wx.onSocketClose(function (r) { heard.push('global ' + r.code + ' ' + r.reason); });
var byServer = wx.connectSocket({ url: url });
byServer.onOpen(function () { byServer.send({ data: 'bye' }); });
byServer.onClose(function (r) {
  // The global listener runs too; both are written once both ran.
  setTimeout(function () {
    console.log('server close ' + r.code + ' "' + r.reason + '" ' + heard.sort().join(','));
    var byGame = wx.connectSocket({ url: url });
    byGame.onOpen(function () { byGame.close({ code: 4100, reason: 'level done' }); });
    byGame.onClose(function (c) {
      // The server's answer to the game's close gives the code back alone.
      console.log('game close ' + c.code + ' "' + c.reason + '"');
      console.log('DONE');
    });
  }, 0);
});

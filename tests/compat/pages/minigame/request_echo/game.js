// A mini-game asks its server for its match state and posts a score.
var origin = '@ORIGIN@';
wx.request({
  url: origin + '/api/status?code=200',
  success: function (r) {
    console.log('status ' + r.statusCode + ' ' + JSON.stringify(r.data));
    wx.request({
      url: origin + '/api/echo',
      method: 'POST',
      data: new DataView(new Uint8Array([7, 8, 9]).buffer, 1),
      dataType: 'text',
      success: function (p) {
        console.log('posted ' + p.data);
        console.log('DONE');
      },
      fail: function (e) { console.log('post failed ' + e.errMsg); console.log('DONE'); },
    });
  },
  fail: function (e) { console.log('failed ' + e.errMsg); console.log('DONE'); },
});

// A rejection nobody handles reaches wx.onUnhandledRejection, whether it
// comes from Promise.reject or from an async function nobody awaits; a
// handled one does not.
var expected = 3;
var seen = [];
var handled = [];
wx.onUnhandledRejection(function (r) {
  seen.push(r.reason && r.reason.message);
  if (seen.length === expected) {
    setTimeout(function () {
      console.log('unhandled ' + seen.sort().join(','));
      console.log('handled ' + handled.sort().join(','));
      console.log('DONE');
    }, 0);
  }
});

async function throws(name) { throw new Error(name); }
throws('async-throw');
(async function () { await Promise.reject(new Error('async-await-reject')); })();
Promise.reject(new Error('plain-reject'));
throws('caught').catch(function (e) { handled.push(e.message); });
(async function () {
  try { await throws('awaited'); } catch (e) { handled.push(e.message); }
})();

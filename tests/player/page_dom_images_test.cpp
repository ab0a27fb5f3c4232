// The document, images and the Base64 helpers as a page uses them in
// vorel-player, served on 127.0.0.1: appendChild and removeChild answer the
// child, new Image(width, height) has that size, an image whose src is
// replaced while it loads loads once with the new picture, and btoa and
// atob throw InvalidCharacterError for what they cannot encode or decode.
// Each page prints "dom <case> <what it saw>"; the browser prints the same
// lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/page_server.h"

namespace vorel {
namespace {

using test::PageServer;
using test::runPage;
using test::sortedLinesStartingWith;

const char* kChildrenImagesBase64Page = R"(<html><body><script>
function log(name, result) { console.log('dom ' + name + ' ' + result); }
function outcome(f) {
  try { return 'ok ' + f(); } catch (e) { return e.name + ' ' + (e instanceof DOMException) + ' ' + e.code; }
}

var canvas = document.createElement('canvas');
log('append-returns-child', document.body.appendChild(canvas) === canvas);
log('append-chained', typeof document.body.appendChild(document.createElement('canvas')).getContext('2d'));
log('remove-returns-child', document.body.removeChild(canvas) === canvas);
var appended = new Image();
log('append-image-returns-it', document.body.appendChild(appended) === appended);

var sized = new Image(20, 30);
log('image-size', sized.width + 'x' + sized.height);
sized.onload = function () {
  log('image-size-loaded', sized.width + 'x' + sized.height + ' ' + sized.naturalWidth + 'x' + sized.naturalHeight);
};
sized.src = 'coin.png';

log('btoa', outcome(function () { return btoa('hi \u00e9'); }));
log('btoa-wide', outcome(function () { return btoa('\u4e2d'); }));
log('atob', outcome(function () { return escape(atob(' aGk g6 Q== ')); }));
log('atob-unpadded', outcome(function () { return atob('aGk'); }));
[['outside', '!!!'], ['one-left', 'QUJDQ'], ['bad-padding', 'QQ='], ['inner-padding', 'QQ==QUJD']]
    .forEach(function (c) { log('atob-' + c[0], outcome(function () { return atob(c[1]); })); });

// cloud.png is held by the server until the page asks for release; coin.png
// comes at once.
var picture = new Image(), loads = [];
picture.onload = function () {
  loads.push(picture.width + 'x' + picture.height);
  if (loads.length > 1) return;
  // Joins the held download, so its load comes after the stale one would.
  var probe = new Image();
  probe.onload = function () {
    var frames = 10;
    (function wait() {
      if (--frames > 0) { requestAnimationFrame(wait); return; }
      log('replaced-src', loads.join(';') + ' ' + picture.width + 'x' + picture.height);
    })();
  };
  probe.src = 'cloud.png';
  var release = new XMLHttpRequest();
  release.open('GET', 'release');
  release.send();
};
picture.src = 'cloud.png';
picture.src = 'coin.png';
</script></body></html>)";

// Serves the page with two real pictures, runs it in the player and compares its whole sorted log.
TEST(PageDomImages, ChildrenAnsweredImageSizesReplacedSourcesAndBase64Refusals) {
  test::TempDir dir;
  // The picture sizes in the expected lines come from these sample files: coin.png is 32x32, so
  // replacing it with another size changes image-size-loaded and replaced-src.
  PageServer pages(PageServer::Files{{"index.html", kChildrenImagesBase64Page},
                                     {"cloud.png", test::readFile(test::sourceDir() + "/samples/game/img/cloud.png")},
                                     {"coin.png", test::readFile(test::sourceDir() + "/samples/game/img/coin.png")}});
  // Must be set before the run: if cloud.png could arrive early, the page might never have a load
  // in flight to replace.
  pages.holdUntilReleased("cloud.png");
  // The frames must cover the downloads and the wait after the probe's load, or the replaced-src
  // line is missing.
  test::PlayerRun run = runPage(pages.entry(), dir, 120);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Kept in sorted order, not the page's order, since image loads finish at varying times; "atob
  // ok" precedes "atob-bad-padding" because a space sorts before a hyphen.
  const std::vector<std::string> expected = {
      "dom append-chained object",
      "dom append-image-returns-it true",
      "dom append-returns-child true",
      "dom atob ok hi%20%E9",
      "dom atob-bad-padding InvalidCharacterError true 5",
      "dom atob-inner-padding InvalidCharacterError true 5",
      "dom atob-one-left InvalidCharacterError true 5",
      "dom atob-outside InvalidCharacterError true 5",
      "dom atob-unpadded ok hi",
      "dom btoa ok aGkg6Q==",
      "dom btoa-wide InvalidCharacterError true 5",
      "dom image-size 20x30",
      "dom image-size-loaded 20x30 32x32",
      "dom remove-returns-child true",
      "dom replaced-src 32x32 32x32",
  };
  // Comparing whole lists makes a missing, repeated or additional "dom " line fail as well as a
  // wrong result.
  EXPECT_EQ(sortedLinesStartingWith(run.out, "dom "), expected) << run.out << run.err;
}

}  // namespace
}  // namespace vorel

// Sounds and videos as a page uses them in vorel-player (sound through
// OpenAL's silent output, which keeps real time): a new source, play()'s
// promise, play before the file arrived, a missing file, looping, the
// duration after the end, audio elements made by the document, a video
// played without load() and without a sound track, and canPlayType; audio
// and video elements at their end and played again.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/player/page_server.h"

namespace vorel {
namespace {

using test::linesStartingWith;
using test::PageServer;
using test::runPage;

// Each case logs "media <name> <result>" once; the test sorts the lines.
const char* kMediaPage = R"(<html><body><script>
function log(name, result) { console.log('media ' + name + ' ' + result); }
function round(x) { return Math.round(x * 100) / 100; }

// A second source loads the second sound (half as long).
var a = new Audio('tone.wav');
var loads = 0;
a.addEventListener('canplaythrough', function () {
  if (++loads === 1) {
    log('first-duration', round(a.duration));
    a.src = 'short.wav';
  } else {
    log('second-source', a.src + ' ' + round(a.duration));
  }
});

// play() before the file arrived: a promise, kept once playback starts,
// after one play event; one ended; the duration stays after the end.
var b = new Audio();
b.src = 'tone.wav';
var seen = [];
['play', 'ended', 'error', 'pause'].forEach(function (type) {
  b.addEventListener(type, function () { seen.push(type); });
});
var promise = b.play();
log('play-answer', typeof promise.then);
promise.then(function () { seen.push('kept'); }, function (e) { seen.push('broken ' + e.name); });
b.addEventListener('ended', function () {
  setTimeout(function () { log('play-before-load', seen.join(',') + ' ' + round(b.duration) + ' ' + b.paused); }, 300);
});

// A missing file: one error event, and play() is refused with a reason.
var c = new Audio('missing.wav');
var errors = 0;
c.addEventListener('error', function () { ++errors; });
c.play().then(function () { log('missing-play', 'kept'); }, function (e) { log('missing-play', e.name); });
setTimeout(function () { log('missing-errors', errors); }, 2000);

// A pause before playback starts breaks the promise.
var d = new Audio('tone.wav');
d.play().catch(function (e) { log('paused-play', e.name); });
d.pause();

// A looping sound does not end.
var l = new Audio('tone.wav');
l.loop = true;
var loopEnds = 0;
l.addEventListener('ended', function () { ++loopEnds; });
l.play();
// Looked at once it has played three times its length (the file comes
// when a busy machine gets to it).
var loopStart = -1;
l.addEventListener('playing', function () { if (loopStart < 0) loopStart = performance.now(); });
var looped = setInterval(function () {
  if (loopStart < 0 || performance.now() - loopStart < 1500) return;
  clearInterval(looped);
  log('loop', loopEnds + ' ' + l.paused);
}, 20);

// The document makes real audio elements.
var made = document.createElement('audio');
log('created-audio', [typeof made.play, made instanceof Audio, made.canPlayType('audio/mpeg'),
                      made.canPlayType('audio/ogg; codecs="vorbis"'), JSON.stringify(made.canPlayType('audio/x-none')),
                      JSON.stringify(made.canPlayType('audio/ogg; codecs="nonesuch"'))].join(','));

// A video without a sound track, played without load(): it advances,
// reports its picture size while playing, and ends.
var v = document.createElement('video');
log('video-types', [typeof v.canPlayType('video/mp4'), v.canPlayType('video/mp4'),
                    JSON.stringify(v.canPlayType('video/x-none')),
                    v.canPlayType('video/mp4; codecs="avc1.42E01E, mp4a.40.2"')].join(','));
v.src = 'silent.avi';
v.play();
// Looked at once it has advanced, however long a busy machine takes to
// start it.
var advanced = setInterval(function () {
  if (!(v.currentTime > 0)) return;
  clearInterval(advanced);
  log('video-playing', v.videoWidth + 'x' + v.videoHeight + ' ' + (v.currentTime > 0));
}, 20);
v.addEventListener('ended', function () { log('video-ended', round(v.currentTime) + ' ' + round(v.duration)); });
</script></body></html>)";

TEST(PageMedia, SoundsAndVideosBehaveAsPagesExpect) {
  test::TempDir dir;
  PageServer pages({{"index.html", kMediaPage},
                    {"tone.wav", test::readFile(test::fixture("media/tone_mono_44100.wav"))},
                    {"short.wav", test::readFile(test::fixture("media/tone_stereo_22050.wav"))},
                    {"silent.avi", test::readFile(test::fixture("media/green_64.avi"))}});
  // About three seconds at 60 frames a second.
  test::PlayerRun run = runPage(pages.entry(), dir, 190);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> lines = linesStartingWith(run.out, "media ");
  std::sort(lines.begin(), lines.end());
  const std::vector<std::string> expected = {
      "media created-audio function,true,maybe,probably,\"\",\"\"",
      "media first-duration 0.5",
      "media loop 0 false",
      "media missing-errors 1",
      "media missing-play NotSupportedError",
      "media paused-play AbortError",
      "media play-answer function",
      "media play-before-load play,kept,pause,ended 0.5 true",
      "media second-source short.wav 0.25",
      "media video-ended 1 1",
      "media video-playing 64x64 true",
      "media video-types string,maybe,\"\",probably",
  };
  EXPECT_EQ(lines, expected) << run.out << run.err;
}

// A new source followed at once by play(), as games change their music:
// the new sound plays to its end, whether the old one was still playing,
// had ended, or had not started.
const char* kSourceSwitchPage = R"(<html><body><script>
function switchTo(name, a) {
  var seen = [];
  ['play', 'ended', 'error'].forEach(function (type) {
    a.addEventListener(type, function () { seen.push(type); });
  });
  a.src = 'short.wav';
  a.play().then(function () { seen.push('kept'); }, function (e) { seen.push('broken ' + e.name); });
  a.addEventListener('ended', function () {
    console.log('switch ' + name + ' ' + seen.join(',') + ' ' + Math.round(a.duration * 100) / 100 + ' ' + a.paused);
  });
}
var playing = new Audio('tone.wav');
playing.play();
setTimeout(function () { switchTo('while-playing', playing); }, 200);
var ended = new Audio('tone.wav');
ended.play();
ended.addEventListener('ended', function first() {
  ended.removeEventListener('ended', first);
  switchTo('after-ended', ended);
});
var idle = new Audio('tone.wav');
idle.addEventListener('canplaythrough', function first() {
  idle.removeEventListener('canplaythrough', first);
  switchTo('never-played', idle);
});
</script></body></html>)";

TEST(PageMedia, ANewSourceFollowedByPlayPlaysTheNewSound) {
  test::TempDir dir;
  PageServer pages({{"index.html", kSourceSwitchPage},
                    {"tone.wav", test::readFile(test::fixture("media/tone_mono_44100.wav"))},
                    {"short.wav", test::readFile(test::fixture("media/tone_stereo_22050.wav"))}});
  test::PlayerRun run = runPage(pages.entry(), dir, 120);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> expected = {
      "switch after-ended play,kept,ended 0.25 true",
      "switch never-played play,kept,ended 0.25 true",
      "switch while-playing play,kept,ended 0.25 true",
  };
  EXPECT_EQ(test::sortedLinesStartingWith(run.out, "switch "), expected) << run.out << run.err;
}

// A page with its canvas in the markup and its media under relative URLs
// plays a sound, a silent video and a video with sound to their ends, then
// plays each again and pauses it, with several listeners per element. Each
// element must keep paused and ended as the web's media elements do, send
// play, playing, pause and ended in that order (pause before ended at the
// end), keep currentTime at the duration once ended, and start again from
// the beginning.
const char* kMediaEndPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body>
<canvas id="GameCanvas" width="64" height="64"></canvas>
<script src="js/media.js"></script>
</body></html>)";

const char* kMediaEndScript = R"JS(
function r(x) { return Math.round(x * 100) / 100; }
function watch(name, el) {
  var seen = [], ends = 0;
  function state() { return (el.paused ? 'P' : '-') + (el.ended ? 'E' : '-'); }
  console.log('ends ' + name + ' start ' + state());
  ['play', 'playing', 'pause', 'ended'].forEach(function (type) {
    el.addEventListener(type, function () {
      seen.push(type + ' ' + state() + (type === 'ended' ? ' ' + r(el.currentTime) : ''));
    });
  });
  el.addEventListener('ended', function () {
    if (ends++ > 0) return;
    setTimeout(function () {
      console.log('ends ' + name + ' end ' + r(el.currentTime) + '/' + r(el.duration) + ' ' + state() + ': ' +
                  seen.join(','));
      seen = [];
      // Read as play() returns: an ended element starts over at once, and
      // a busy machine may have played past any mark by the time the
      // promise settles.
      var playing = el.play();
      var again = el.currentTime;
      playing.then(function () {
        var during = state();
        el.pause();
        setTimeout(function () {
          console.log('ends ' + name + ' again ' + (again < 0.3) + ' ' + during + ' ' + state() + ': ' + seen.join(','));
        }, 100);
      });
    }, 200);
  });
}
var sound = new Audio('media/tone.wav');
watch('audio', sound);
sound.play();
['silent.avi', 'sound.mp4'].forEach(function (file) {
  var video = document.createElement('video');
  watch(file, video);
  video.src = 'media/' + file;
  video.play();
});
)JS";

TEST(PageMedia, AudioAndVideoKeepTheirEndAndSendTheirEventsInOrder) {
  test::TempDir dir;
  PageServer pages({{"index.html", kMediaEndPage},
                    {"js/media.js", kMediaEndScript},
                    {"media/tone.wav", test::readFile(test::fixture("media/tone_mono_44100.wav"))},
                    {"media/silent.avi", test::readFile(test::fixture("media/green_64.avi"))},
                    {"media/sound.mp4", test::readFile(test::fixture("media/red_blue_64.mp4"))}});
  test::PlayerRun run = runPage(pages.entry(), dir, 240);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> expected = {
      "ends audio again true -- P-: play --,playing --,pause P-",
      "ends audio end 0.5/0.5 PE: play --,playing --,pause PE,ended PE 0.5",
      "ends audio start P-",
      "ends silent.avi again true -- P-: play --,playing --,pause P-",
      "ends silent.avi end 1/1 PE: play --,playing --,pause PE,ended PE 1",
      "ends silent.avi start P-",
      "ends sound.mp4 again true -- P-: play --,playing --,pause P-",
      "ends sound.mp4 end 0.9/0.9 PE: play --,playing --,pause PE,ended PE 0.9",
      "ends sound.mp4 start P-",
  };
  EXPECT_EQ(test::sortedLinesStartingWith(run.out, "ends "), expected) << run.out << run.err;
}

}  // namespace
}  // namespace vorel

/*
 * Plays one video file at a time against a clock, time_, that advance moves by the frame's
 * seconds. load opens the file and decodes its first picture, advance reports the result to the
 * delegate a frame later and then takes pictures as they fall due, and draw uploads the current
 * picture and shows it over the whole view. The sound runs on an audio player of its own and is
 * set to time_ whenever it starts. Delegate calls can lead to a new load or to the deletion of the
 * holder, so state is settled before them and no member is touched after them.
 */
#include "runtime/media/video/video_view_holder.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <algorithm>
#include <vector>

#include "platform/device/device.h"
#include "platform/foundation/log.h"
#include "platform/gl/gl_program.h"
#include "runtime/core/native_context.h"
#include "runtime/media/audio/audio_player.h"
#include "runtime/media/media_system.h"

namespace vorel {

namespace {

// Pictures are due when the clock reaches their time; a little slack keeps
// rounding of the time stamps from holding one back a frame.
constexpr double kDueSlack = 1e-4;

const char* const kVertexShader =
    "attribute vec2 aPos;\n"
    "attribute vec2 aUv;\n"
    "varying vec2 vUv;\n"
    "void main() { gl_Position = vec4(aPos, 0.0, 1.0); vUv = aUv; }\n";
const char* const kFragmentShader =
    "precision mediump float;\n"
    "varying vec2 vUv;\n"
    "uniform sampler2D uTex;\n"
    "void main() { gl_FragColor = texture2D(uTex, vUv); }\n";

// aPos and aUv are given slots 0 and 1; draw and SavedGLState use these numbers directly.
GLuint makeProgram() {
  return buildGLProgram("video view", {{kVertexShader}, {kFragmentShader}, {{0, "aPos"}, {1, "aUv"}}});
}

// The GL state the picture's drawing changes, put back afterwards: the
// game's own drawing keeps a shadow of it.
struct SavedGLState {
  GLint program = 0, texture = 0, activeTexture = 0, arrayBuffer = 0;
  GLint viewport[4] = {0, 0, 0, 0};
  GLboolean blend = GL_FALSE, scissor = GL_FALSE, depth = GL_FALSE, stencil = GL_FALSE, cull = GL_FALSE;
  GLint attribEnabled[2] = {0, 0};

  SavedGLState() {
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    // The active unit is read before this switch, and the texture binding after it, because the
    // binding belongs to the active unit and draw binds on unit 0.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    blend = glIsEnabled(GL_BLEND);
    scissor = glIsEnabled(GL_SCISSOR_TEST);
    depth = glIsEnabled(GL_DEPTH_TEST);
    stencil = glIsEnabled(GL_STENCIL_TEST);
    cull = glIsEnabled(GL_CULL_FACE);
    for (GLuint i = 0; i < 2; ++i) glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &attribEnabled[i]);
  }
  ~SavedGLState() {
    auto setEnabled = [](GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); };
    setEnabled(GL_BLEND, blend);
    setEnabled(GL_SCISSOR_TEST, scissor);
    setEnabled(GL_DEPTH_TEST, depth);
    setEnabled(GL_STENCIL_TEST, stencil);
    setEnabled(GL_CULL_FACE, cull);
    for (GLuint i = 0; i < 2; ++i) attribEnabled[i] ? glEnableVertexAttribArray(i) : glDisableVertexAttribArray(i);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
    // Unit 0 is still active here, so its texture goes back first and the caller's active unit
    // after it.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glActiveTexture(static_cast<GLenum>(activeTexture));
    glUseProgram(static_cast<GLuint>(program));
  }
};

}  // namespace

// Without a context the holder gets an audio session of its own and no sound engine. The list is
// the one passed in, else the media system's, and stays null when there is neither.
VideoViewHolder::VideoViewHolder(VideoViewDelegate* delegate, NativeContext* context,
                                 std::shared_ptr<VideoHolders> holders)
    : delegate_(delegate),
      context_(context),
      session_(context ? device::sharedAudioSession(context->device) : std::make_shared<device::AudioSession>()),
      holders_(holders ? std::move(holders) : context && context->media ? context->media->videos() : nullptr) {
  if (holders_) holders_->add(this);
}

// The sound player goes while this object, its owner, is still whole. Leaving the list last ends
// the calls from VideoHolders, which keeps only a plain pointer.
VideoViewHolder::~VideoViewHolder() {
  destroy();
  sound_.reset();
  releaseGL();
  if (holders_) holders_->remove(this);
}

void VideoViewHolder::load(const std::string& path) {
  // The previous item's observations end here: none of its reports reach
  // the owner any more.
  observing_ = false;
  auto decoder = std::make_unique<VideoDecoder>();
  long code = 0;
  // Failed is the starting assumption; only a file that opens and yields a first picture becomes
  // Ready. The outcome is just stored here, and advance reports it.
  status_ = ItemStatus::Failed;
  hasUpcoming_ = false;
  hasPicture_ = false;
  decoderDrained_ = false;
  textureStale_ = true;
  time_ = 0;
  if (!decoder->open(path, &code)) {
    logMessage(LOG_INFO, "video: %s does not open (%ld)", path.c_str(), code);
  } else if (!decoder->next(&picture_)) {
    logMessage(LOG_INFO, "video: %s has no picture", path.c_str());
    decoder->close();
  } else {
    hasPicture_ = true;
    status_ = ItemStatus::Ready;
  }
  decoder_ = std::move(decoder);
  // The item's sound, if it has one, on the context's audio engine; a
  // video without a sound track simply plays silent.
  sound_.reset();
  soundReady_ = false;
  AudioEngine* audio = context_ && context_->media ? context_->media->engine() : nullptr;
  if (audio && status_ == ItemStatus::Ready && decoder_->hasSound()) {
    // sound_ is set before its load starts, so that onPlayerEvent recognises the player whenever
    // the loaded event comes.
    sound_.reset(audio->createPlayer(this));
    sound_->load(path);
  }
  itemEnded_ = false;
  observing_ = true;
  // Makes the next advance report the new item's status, once. playing_ and presented_ are left
  // alone, so a player that was running goes on with the new file.
  statusReported_ = false;
  // The player is made once and keeps playing (or not) with its new item.
  hasPlayer_ = true;
}

void VideoViewHolder::playWithRect(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {
  if (!hasPlayer_) return;
  // After an end the clock stands at the end of the item, so it is rewound first. The seek happens
  // before playing_ is set, and the sound is started below.
  if (itemEnded_) {
    setCurrentTime(0);
    itemEnded_ = false;
  }
  presented_ = true;
  presentedOrder_ = holders_ ? holders_->nextPresentOrder() : 0;
  playing_ = true;
  startSound();
}

void VideoViewHolder::pause() {
  if (!hasPlayer_) return;
  playing_ = false;
  stopSound();
}

// Called from play, from a seek and from the loaded event, in whatever order they come; it does
// nothing until the sound is loaded and the video is playing. The seek to time_ lets a sound that
// loads late join the pictures: if the clock is at 0.3 by then, it starts at 0.3.
void VideoViewHolder::startSound() {
  if (!sound_ || !soundReady_ || !playing_) return;
  if (sound_->isStarted()) sound_->pause(false);
  sound_->seek(static_cast<float>(time_));
  sound_->play(false);
}

void VideoViewHolder::stopSound() {
  if (sound_ && sound_->isStarted()) sound_->pause(false);
}

void VideoViewHolder::onPlayerEvent(AudioPlayer* player, int32_t event) {
  // Ignores events of a player that a later load has replaced.
  if (player != sound_.get()) return;
  if (event == kAudioEventLoaded) {
    soundReady_ = true;
    startSound();
  }
  // A sound that fails leaves the video silent; its end needs nothing.
}

void VideoViewHolder::close() { pause(); }

double VideoViewHolder::duration() const { return decoder_ && decoder_->isOpen() ? decoder_->duration() : 0; }

int VideoViewHolder::videoWidth() const { return decoder_ && decoder_->isOpen() ? decoder_->width() : 0; }

int VideoViewHolder::videoHeight() const { return decoder_ && decoder_->isOpen() ? decoder_->height() : 0; }

double VideoViewHolder::currentTime() const { return hasPlayer_ ? time_ : 0; }

void VideoViewHolder::setCurrentTime(double seconds) {
  if (!hasPlayer_) return;
  seekItem(seconds);
}

float VideoViewHolder::volume() const { return session_->mediaVolume(); }

void VideoViewHolder::setVolume(float volume) { session_->setMediaVolume(volume); }

void VideoViewHolder::seekItem(double seconds) {
  // NaN fails the comparison as well and becomes 0. The upper limit applies only when the length
  // is known: in a 10 second video, 12 becomes 10.
  if (!(seconds > 0)) seconds = 0;
  const double length = duration();
  if (length > 0 && seconds > length) seconds = length;
  time_ = seconds;
  if (!decoder_ || !decoder_->isOpen()) return;
  // The waiting picture belongs to the old position; if it were kept, advance could show it after
  // the jump.
  hasUpcoming_ = false;
  decoderDrained_ = false;
  startSound();  // from the new time, when playing
  if (!decoder_->seek(seconds)) return;
  // The picture found is shown at once, even if it is due slightly later than the new time: at 25
  // pictures a second, a seek to 2.01 shows the one at 2.04. When none is left the old picture
  // stays, and advance ends the item once the clock is at its length.
  if (decoder_->next(&upcoming_)) {
    picture_ = std::move(upcoming_);
    hasPicture_ = true;
    textureStale_ = true;
  } else {
    decoderDrained_ = true;
  }
}

void VideoViewHolder::destroy() {
  stopSound();
  playing_ = false;
  presented_ = false;
  observing_ = false;
}

void VideoViewHolder::dismiss() {
  if (!presented_) return;
  // The state is cleared before the delegate hears of it, so that a listener which plays the video
  // again is not undone.
  presented_ = false;
  playing_ = false;
  stopSound();
  onControlDismissing();
}

void VideoViewHolder::onVideoCanPlay() {
  if (delegate_) delegate_->onVideoCanPlay();
}

void VideoViewHolder::onVideoEnded() {
  if (!hasPlayer_) return;
  itemEnded_ = true;
  if (delegate_) delegate_->onVideoEnded();
}

void VideoViewHolder::onControlDismissing() {
  // An item that has already ended is not reported a second time when its player is closed.
  if (itemEnded_ || !hasPlayer_) return;
  itemEnded_ = true;
  if (delegate_) delegate_->onVideoEnded();
}

// Both callers in advance come here only for a failure: an item that is not Ready, or a decoder
// that fails during playback.
void VideoViewHolder::onPlayStateChanged() {
  if (hasPlayer_ && delegate_) delegate_->onVideoFailed();
}

void VideoViewHolder::advance(double seconds) {
  // The first frame after a load only reports the status; the clock does not move in it.
  if (observing_ && !statusReported_) {
    statusReported_ = true;
    if (status_ == ItemStatus::Ready) {
      onVideoCanPlay();
    } else {
      onPlayStateChanged();
    }
    return;  // the listeners may have replaced the item or deleted this holder
  }
  if (!playing_ || status_ != ItemStatus::Ready || !decoder_ || !decoder_->isOpen()) return;
  if (seconds > 0) time_ += seconds;
  // Takes every picture that has fallen due and keeps the last. With the clock at 0.1 and pictures
  // at 0.04, 0.08 and 0.12, the one at 0.08 ends up in picture_ and the one at 0.12 waits in
  // upcoming_. Skipped pictures are decoded but never uploaded, as draw reads only picture_.
  for (;;) {
    if (!hasUpcoming_) {
      if (decoderDrained_) break;
      if (!decoder_->next(&upcoming_)) {
        if (decoder_->failed()) {
          playing_ = false;
          stopSound();
          if (observing_) onPlayStateChanged();
          return;
        }
        decoderDrained_ = true;
        break;
      }
      hasUpcoming_ = true;
    }
    // With the clock at 0.03995, a picture due at 0.04 is already taken, as it lies within the
    // slack.
    if (upcoming_.time > time_ + kDueSlack) break;
    picture_ = std::move(upcoming_);
    hasPicture_ = true;
    hasUpcoming_ = false;
    textureStale_ = true;
  }
  // Without a stated duration the last picture's time serves as the length. With one, the last
  // picture stays up until the clock gets there: if it is due at 9.96 in a 10 second video, the
  // end comes at 10.
  const double length = duration() > 0 ? duration() : (hasPicture_ ? picture_.time : 0);
  if (decoderDrained_ && !hasUpcoming_ && time_ + kDueSlack >= length) {
    time_ = length;
    playing_ = false;
    stopSound();
    // Without playback controls to close it with, a video that has played
    // to its end leaves the screen to the game.
    presented_ = false;
    if (observing_) onVideoEnded();
  }
}

bool VideoViewHolder::draw(int viewWidth, int viewHeight) {
  if (!presented_ || viewWidth <= 0 || viewHeight <= 0) return false;
  if (eglGetCurrentContext() == EGL_NO_CONTEXT) return false;
  // Built before the shader program is made and before any state is changed, so its destructor
  // runs on each return below.
  SavedGLState saved;
  if (!program_) {
    program_ = makeProgram();
    if (!program_) {
      logMessage(LOG_ERROR, "video: the picture shader does not build");
      return false;
    }
  }
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glViewport(0, 0, viewWidth, viewHeight);
  // The player covers the game: black where the picture does not reach.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // Still counts as drawn: the player is presented and covers the game with black.
  if (!hasPicture_) return true;

  glActiveTexture(GL_TEXTURE0);
  if (!texture_) {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // OpenGL ES 2 samples textures whose sides are not powers of two only with clamped edges and a
    // filter without mipmaps, and video sizes are often such.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    textureStale_ = true;
  }
  glBindTexture(GL_TEXTURE_2D, texture_);
  // Uploads only when the picture has changed, so drawing a paused video again reuses the texture.
  if (textureStale_) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture_.width, picture_.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 picture_.rgba.data());
    textureStale_ = false;
  }

  // Aspect kept, centred.
  const double scale = std::min(static_cast<double>(viewWidth) / picture_.width,
                                static_cast<double>(viewHeight) / picture_.height);
  // Half sizes in clip space, where 1 reaches the edge of the view. A 1920x1080 picture in a
  // 1000x1000 view has scale 0.5208, giving w = 1 and h = 0.5625, with black bars above and below.
  const float w = static_cast<float>(picture_.width * scale / viewWidth);
  const float h = static_cast<float>(picture_.height * scale / viewHeight);
  // Rows are top-down: the top edge takes the first row (v = 0).
  const GLfloat quad[] = {
      -w, -h, 0, 1,  //
      w,  -h, 1, 1,  //
      -w, h,  0, 0,  //
      w,  h,  1, 0,  //
  };
  glUseProgram(program_);
  glUniform1i(glGetUniformLocation(program_, "uTex"), 0);
  // With no buffer bound, the attribute pointers below are read as addresses in client memory, so
  // quad must live until glDrawArrays. Each vertex is four floats, position first and texture
  // coordinates from the third.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), quad);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), quad + 2);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  return true;
}

void VideoViewHolder::releaseGL() {
  if (!texture_ && !program_) return;
  // Without a current context the objects went with their context.
  if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
    if (texture_) glDeleteTextures(1, &texture_);
    if (program_) glDeleteProgram(program_);
  }
  // Zeroed in either case, so a later draw makes new objects instead of using names from a lost
  // context.
  texture_ = 0;
  program_ = 0;
}

}  // namespace vorel

/*
 * Plays one sound in one of three ways: by a clock alone when the engine has no device, from a
 * single buffer on an OpenAL source, or streamed through three buffers that a thread keeps
 * refilling. play takes a source and starts at once or waits until the sound is loaded; pause
 * saves the position and gives the source back, and play(true) continues from there. The main
 * thread and the stream thread share time_ and seekPending_, and the position is written before
 * the flag. stopRequested_ asks the thread to end and threadDone_ answers.
 */
#include "runtime/media/audio/audio_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "runtime/media/audio/audio_engine.h"
#include "runtime/media/audio/audio_file_reader.h"
#include "runtime/media/audio/openal_audio_engine.h"
#include "runtime/media/audio/sound_buffer.h"

namespace vorel {

namespace {

// Slack in seconds when positions are compared. Floats from 1 s up lie further apart than this, so
// there the comparison is in effect exact.
constexpr float kTimeEpsilon = 0.0000001f;
// How far the time moves between time updates.
constexpr float kTimeUpdateStep = 0.3f;
// The longest sleep between two looks at the queue, shorter than the 0.1 s that each played buffer
// counts for.
constexpr auto kStreamWait = std::chrono::milliseconds(75);

// OpenAL calls whose failure is only logged, each with its call-site number.
void checkAl(int site) {
  // Reading the error also clears it, so a site number covers whatever went wrong since the last
  // read.
  ALenum error = alGetError();
  if (error != AL_NO_ERROR) logMessage(LOG_ERROR, "AP:%d alError 0x%04X\n", site, error);
}

// Fills an OpenAL buffer; on a failure the buffer is made anew and filled
// once more. False when that fails too.
bool fillBuffer(ALuint* buffer, ALenum format, const int16_t* data, ALsizei bytes, ALsizei rate) {
  // Clears an older error, so that the test below judges this fill alone.
  alGetError();
  alBufferData(*buffer, format, data, bytes, rate);
  if (alGetError() == AL_NO_ERROR) return true;
  alDeleteBuffers(1, buffer);
  // The new buffer may have another name; it is written through the pointer so that the caller's
  // array stays right.
  alGenBuffers(1, buffer);
  alBufferData(*buffer, format, data, bytes, rate);
  ALenum error = alGetError();
  if (error == AL_NO_ERROR) return true;
  logMessage(LOG_ERROR, "Audio:stream buffer FAILED: %x", error);
  return false;
}

}  // namespace

AudioPlayer::AudioPlayer(OpenALAudioEngine* engine, AudioPlayerOwner* owner, uint64_t serial)
    : engine_(engine), owner_(owner), serial_(serial) {}

AudioPlayer::~AudioPlayer() {
  // The source goes back to the pool: a deleted player must not keep one
  // of the 24 for good.
  if (source_) {
    // Needed even for a stopped player: stop() keeps the source, and only releaseSource returns
    // its slot.
    releaseSource();
  } else {
    stop();
  }
  if (engine_) {
    // The thread has ended and the source has let go of its queue by now; OpenAL refuses to delete
    // buffers that are still attached to a source.
    if (streamBuffersMade_) {
      alDeleteBuffers(3, streamBuffers_);
      streamBuffersMade_ = false;
    }
    engine_->forgetPlayer(this);
  }
}

void AudioPlayer::load(const std::string& path) {
  if (!path.empty() && path[0] == '/') {
    path_ = path;
  } else {
    path_ = (engine_ ? engine_->bundleFolder() : defaultBundleFolder()) + "/" + path;
  }
  if (engine_) engine_->attachSound(this);
  // Lets the next stop() do its work, which it skips while this is set.
  stopped_ = false;
}

void AudioPlayer::play(bool resume) {
  if (!engine_) return;
  suspended_ = engine_->isSuspended();
  stopped_ = false;
  if (suspended_) {
    // While the engine is suspended the player is only listed as active; it takes no source and
    // starts nothing.
    engine_->active_.insert(this);
    return;
  }
  if (engine_->hasDevice() && !source_) {
    sourceSlot_ = engine_->takeSource();
    if (sourceSlot_ < 0) return;  // every source plays already: this one stays silent
    source_ = engine_->slots_[sourceSlot_].id;
  }
  if (engine_->hasDevice()) {
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) logMessage(LOG_ERROR, "Audio:play. Error code : %x.", error);
  }
  // stop() clears sound_, so a replay looks the sound up again by its path.
  if (!sound_) {
    sound_ = engine_->findSound(path_);
    if (!sound_) {
      stop();
      return;
    }
  }
  if (resume) {
    // Makes the start continue at time_ instead of 0: paused at 12.4 s, the sound resumes at 12.4
    // s.
    seekPending_ = true;
  } else {
    engine_->active_.insert(this);
  }
  if (sound_->state == kSoundLoaded) {
    startPlayback();
  } else {
    engine_->addWaiter(sound_, this, true);
  }
}

void AudioPlayer::startPlayback() {
  if (!sound_ || sound_->state != kSoundLoaded) {
    logMessage(LOG_ERROR, "alBuffer isn't ready for playing!");
    return;
  }
  if (playsWithoutDevice()) {
    endedEarly_ = false;
    streaming_ = false;
    // Taking the flag uses the seek up; without one the sound starts at 0.
    const float t = seekPending_.exchange(false) ? time_.load() : 0.0f;
    if (t - sound_->duration >= -kTimeEpsilon) {
      time_ = 0;
      // A start at the very end plays nothing, so this flag is what lets hasFinished report the
      // end.
      endedEarly_ = true;
      return;
    }
    time_ = t;
    reportedTime_ = t;
    setClockAt(t);
    started_ = true;
    return;
  }
  if (!source_) return;
  endedEarly_ = false;
  // Detaches whatever the source held; a source with a single buffer attached accepts no queued
  // ones.
  alSourcei(source_, AL_BUFFER, 0);
  checkAl(1);
  alSourcef(source_, AL_PITCH, 1.0f);
  checkAl(2);
  alSourcef(source_, AL_GAIN, volume_);
  checkAl(3);
  // A looping source would never reach AL_STOPPED, the state by which hasFinished recognises the
  // end.
  alSourcei(source_, AL_LOOPING, 0);
  checkAl(4);

  if (sound_->isStreamed()) {
    streaming_ = true;
    if (!startStreaming()) return;
  } else {
    streaming_ = false;
    if (!sound_->hasBuffer) return;
    alSourcei(source_, AL_BUFFER, static_cast<ALint>(sound_->buffer));
    checkAl(5);
    std::lock_guard<std::mutex> lock(mutex_);
    if (seekPending_.exchange(false)) {
      const float t = time_;
      if (t - sound_->duration >= -kTimeEpsilon) {
        logMessage(LOG_ERROR, "Audio:time >= duration, time:%.2f", t);
        endedEarly_ = true;
        return;
      }
      alGetError();
      // Set before alSourcePlay, so that playing begins at the offset and not with a moment of the
      // sound's start.
      alSourcef(source_, AL_SEC_OFFSET, t);
      ALenum error = alGetError();
      if (error != AL_NO_ERROR) {
        logMessage(LOG_ERROR, "Audio:Set AL_SEC_OFFSET error code:%x", error);
        return;
      }
    } else {
      time_ = 0;
    }
    alSourcePlay(source_);
  }
  ALenum error = alGetError();
  if (error != AL_NO_ERROR) {
    logMessage(LOG_ERROR, "Audio:alSourcePlay error code:%x", error);
  } else {
    // When a stream starts at a position, its thread starts the source later, once the file is
    // open; the player counts as started already.
    started_ = true;
    reportedTime_ = time_;
  }
}

bool AudioPlayer::playsWithoutDevice() const { return engine_ && !engine_->hasDevice(); }

void AudioPlayer::setClockAt(float seconds) {
  // Puts the start into the past: for 2.5 s the clock reads 2.5 at once and runs on from there.
  clockStart_ = std::chrono::steady_clock::now() -
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<float>(seconds));
}

float AudioPlayer::clockTime() const {
  const float t = std::chrono::duration<float>(std::chrono::steady_clock::now() - clockStart_).count();
  // Capped at the length, which hasFinished compares against.
  return std::min(t, duration());
}

bool AudioPlayer::takeTimeUpdate() {
  // For a stream the thread measures the steps itself and leaves only a flag to collect.
  if (streaming_) return timeUpdate_.exchange(false);
  if (!started_) return false;
  const float t = currentTime();
  // The absolute difference lets a jump backwards count too. After a report at 1.0 s, 1.25 s is
  // too soon and 1.35 s is reported.
  if (std::fabs(t - reportedTime_) <= kTimeUpdateStep) return false;
  reportedTime_ = t;
  return true;
}

bool AudioPlayer::startStreaming() {
  if (streamThread_.joinable()) return true;  // already streaming
  if (!streamBuffersMade_) {
    alGenBuffers(3, streamBuffers_);
    if (alGetError() != AL_NO_ERROR) {
      logMessage(LOG_ERROR, "Audio:stream buffers FAILED");
      return false;
    }
    streamBuffersMade_ = true;
  }
  // Only looked at, not taken: the thread clears the flag when it reads the position.
  const bool mustSeek = seekPending_;
  int64_t startFrame = 0;
  int queued = 0;
  if (!mustSeek) {
    time_ = 0;
    // A start from 0 queues the chunks decoded with the sound, so it need not wait for the file to
    // open. Three stereo chunks of 8820 samples are 4410 frames each, and the thread goes on at
    // frame 13230.
    for (int i = 0; i < SoundBuffer::kStreamChunks; ++i) {
      const std::vector<int16_t>& chunk = sound_->chunks[i];
      if (chunk.empty()) break;
      if (!fillBuffer(&streamBuffers_[i], sound_->format, chunk.data(),
                      static_cast<ALsizei>(chunk.size() * sizeof(int16_t)), sound_->sampleRate)) {
        return false;
      }
      startFrame += static_cast<int64_t>(chunk.size()) / sound_->channels;
      ++queued;
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Both flags still hold the last run's values; a stop request left over would end the new
  // thread's loop at once.
  stopRequested_ = false;
  threadDone_ = false;
  if (!mustSeek) {
    alSourceQueueBuffers(source_, queued, streamBuffers_);
    checkAl(6);
    streamThread_ = std::thread(&AudioPlayer::streamThreadMain, this, startFrame);
    alSourcePlay(source_);
  } else {
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    // Back to the initial state: hasFinished would otherwise take the old AL_STOPPED for the end
    // while the thread is still opening the file.
    if (state == AL_STOPPED) alSourceRewind(source_);
    // Start frame 0 tells the thread to take the position from time_, fill the buffers and start
    // the source itself.
    streamThread_ = std::thread(&AudioPlayer::streamThreadMain, this, int64_t{0});
  }
  return true;
}

void AudioPlayer::streamThreadMain(int64_t startFrame) {
  // What the thread needs of the sound; none of it changes after the decode.
  const std::string path = sound_->path;
  const ALenum format = sound_->format;
  const int rate = sound_->sampleRate;
  const int channels = sound_->channels;
  const int64_t perChunk = sound_->framesPerChunk;
  const int64_t totalFrames = sound_->frames;
  const float duration = sound_->duration;
  const ALuint source = source_;

  AudioFileReader reader;
  long code = 0;
  std::vector<int16_t> work(static_cast<size_t>(perChunk * channels));
  auto finish = [&] {
    reader.close();
    // Set last, since joinStreamThread takes it as the sign that the thread is about to return.
    threadDone_ = true;
  };
  if (!reader.open(path, &code)) {
    logMessage(LOG_ERROR, "Audio:AP Open FAILED, Error = %ld", code);
    endedEarly_ = true;
    finish();
    return;
  }

  if (startFrame > 0) {
    reader.seek(startFrame);
  } else {
    // Cleared before time_ is read. A seek that comes in between sets the flag again and is at
    // worst carried out twice, never lost.
    seekPending_ = false;
    const float t = time_;
    const int64_t at = static_cast<int64_t>(std::llround(static_cast<double>(t) * rate));
    // Three frames is the least that gives each of the three buffers one.
    if (t >= duration || totalFrames - at < 3) {
      time_ = 0;
      endedEarly_ = true;
      finish();
      return;
    }
    reader.seek(at);
    // Near the end the rest is shared out so that all three buffers get sound: with 6000 frames
    // left and chunks of 4410, each takes 2000.
    const int64_t per = std::min(perChunk, (totalFrames - at) / 3);
    int queued = 0;
    for (int i = 0; i < 3; ++i) {
      const int64_t n = reader.read(work.data(), per);
      if (n <= 0) break;
      alBufferData(streamBuffers_[i], format, work.data(), static_cast<ALsizei>(n * 2 * channels), rate);
      checkAl(7);
      ++queued;
    }
    if (queued == 0) {
      endedEarly_ = true;
      finish();
      return;
    }
    alSourceQueueBuffers(source, queued, streamBuffers_);
    checkAl(8);
    alSourcePlay(source);
    checkAl(9);
  }

  float lastReport = time_;
  bool ended = false;
  while (!stopRequested_ && !ended) {
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) {
      ALint processed = 0;
      alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
      // Only buffers that have been played out are refilled, one read of the file for each.
      while (processed-- > 0 && !stopRequested_) {
        bool seeked = false;
        if (seekPending_.exchange(false)) {
          const float t = time_;
          if (t >= duration) {
            time_ = 0;
            ended = true;
            break;
          }
          // Only the refilled buffer carries the new position; those queued before it play out
          // first. time_ holds the target already, so the step below is left out.
          reader.seek(static_cast<int64_t>(std::llround(static_cast<double>(t) * rate)));
          seeked = true;
        }
        if (!seeked) {
          // A stream's time is counted, not asked of the source: 0.1 s for each played buffer,
          // capped at the length, so 4.95 s of 5 s becomes 5 s.
          const float t = std::min(time_.load() + 0.1f, duration);
          time_ = t;
          if (std::fabs(t - lastReport) > kTimeUpdateStep) {
            lastReport = t;
            timeUpdate_ = true;
          }
        }
        const int64_t n = reader.read(work.data(), perChunk);
        if (n <= 0) {
          ended = true;  // the queued buffers play out; the update reports the end
          break;
        }
        ALuint buffer = 0;
        // A buffer can be refilled only after it has left the queue. The read came first, so at
        // the end of the file the queue is left untouched.
        alSourceUnqueueBuffers(source, 1, &buffer);
        checkAl(10);
        alBufferData(buffer, format, work.data(), static_cast<ALsizei>(n * 2 * channels), rate);
        checkAl(11);
        alSourceQueueBuffers(source, 1, &buffer);
        checkAl(12);
      }
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // Tested under the mutex that stop requests are set under, so a request cannot slip in between
    // this test and the wait. A seek's wake-up takes no lock; if missed, it is noticed after at
    // most one kStreamWait.
    if (stopRequested_ || ended) break;
    wake_.wait_for(lock, kStreamWait);
  }
  finish();
}

void AudioPlayer::joinStreamThread() {
  if (!streamThread_.joinable()) return;
  // Asks and wakes every 5 ms until the thread answers, so a single missed wake-up does no harm.
  while (!threadDone_) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopRequested_ = true;
    }
    wake_.notify_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // After the join the thread object is free for startStreaming, which takes a joinable one to
  // mean that the stream already runs.
  streamThread_.join();
}

void AudioPlayer::stop() {
  if (stopped_) return;
  stopped_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopRequested_ = true;
  }
  // The thread must end before the source is touched, as it could still queue buffers on it or
  // start it.
  joinStreamThread();
  if (source_) {
    alSourceStop(source_);
    checkAl(13);
    // On a stopped source this also empties the queue, which frees the stream buffers for reuse or
    // deletion.
    alSourcei(source_, AL_BUFFER, 0);
    checkAl(14);
  }
  if (sound_ && engine_) {
    // The sound's waiting lists hold plain pointers; one left behind would reach a player that has
    // stopped or been deleted.
    auto drop = [this](std::vector<std::pair<AudioPlayer*, uint64_t>>& list) {
      list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& e) { return e.first == this; }),
                 list.end());
    };
    drop(sound_->waitingToPlay);
    drop(sound_->waitingForLoad);
  }
  sound_ = nullptr;
  started_ = false;
}

void AudioPlayer::releaseSource() {
  if (source_) {
    alGetError();
    alSourcei(source_, AL_LOOPING, 0);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) logMessage(LOG_ERROR, "Audio:audio id = %p, error = %x", static_cast<void*>(this), error);
  }
  // Comes before the slot is freed and source_ cleared, because stop() still needs the source, and
  // no other player may get it while it plays.
  stop();
  if (engine_ && sourceSlot_ >= 0) engine_->freeSource(sourceSlot_);
  sourceSlot_ = -1;
  source_ = 0;
}

void AudioPlayer::pause(bool suspend) {
  suspended_ = suspend;
  if (started_ && playsWithoutDevice()) {
    // Read while started_ is still set; without it currentTime would return the old time_ and not
    // the clock's.
    time_ = currentTime();
    started_ = false;
    if (!suspend && engine_) engine_->active_.erase(this);
    return;
  }
  if (source_ && sound_ && sound_->complete) {
    // Saved first, since releasing the source loses its offset. A pause for a suspend leaves the
    // player in active_; any other pause takes it out.
    time_ = currentTime();
    releaseSource();
    if (!suspend && engine_) engine_->active_.erase(this);
  }
}

float AudioPlayer::currentTime() const {
  if (started_ && playsWithoutDevice()) return clockTime();
  // Only a started single-buffer source is asked for its offset; streams and players at rest
  // answer with time_.
  if (started_ && !streaming_ && source_) {
    ALfloat offset = 0;
    alGetSourcef(source_, AL_SEC_OFFSET, &offset);
    checkAl(15);
    return offset;
  }
  return time_;
}

float AudioPlayer::duration() const { return sound_ ? sound_->duration : 0.0f; }

bool AudioPlayer::seek(float seconds) {
  if (!(seconds > 0)) seconds = 0;  // negative (and NaN) seeks to the start
  if (!started_) {
    time_ = seconds;
    // Kept for the next start. Position 0 needs no flag, because a start without one begins at 0.
    // The answer is false although the position was stored.
    if (seconds > kTimeEpsilon) seekPending_ = true;
    return false;
  }
  if (std::fabs(seconds - time_) > kTimeEpsilon) {
    time_ = seconds;
    seekPending_ = true;
  }
  if (playsWithoutDevice()) {
    // The clock is moved right here, so no seek may stay pending for a later start.
    seekPending_ = false;
    const float length = duration();
    const bool within = seconds <= length;
    if (!within) logMessage(LOG_ERROR, "Audio:AP time > duration, time:%.2f", seconds);
    // Past the end the clock stands at the end, and the next update reports it.
    const float at = within ? seconds : length;
    setClockAt(at);
    return within;
  }
  if (streaming_) {
    // Cuts the thread's sleep short; it carries out the seek when it refills the next played
    // buffer.
    wake_.notify_all();
    return true;
  }
  if (!source_) return true;
  const float length = duration();
  if (seconds > length) {
    logMessage(LOG_ERROR, "Audio:AP time > duration, time:%.2f", seconds);
    // Moving to the very end: OpenAL takes no offset at the length itself,
    // so the source is stopped there and the next update reports the end.
    alSourceStop(source_);
    checkAl(16);
    return false;
  }
  alGetError();
  alSourcef(source_, AL_SEC_OFFSET, seconds);
  ALenum error = alGetError();
  if (error != AL_NO_ERROR) {
    logMessage(LOG_ERROR, "Audio:AP Set AL_SEC_OFFSET error code:%x", error);
    return false;
  }
  return true;
}

void AudioPlayer::setVolume(float volume) {
  // Kept for startPlayback as well, which sets the gain on each source it starts.
  volume_ = volume;
  if (started_ && source_) {
    alSourcef(source_, AL_GAIN, volume);
    checkAl(17);
  }
}

bool AudioPlayer::hasFinished() {
  // Covers the ends that a source's state cannot show: a start at or past the length, or a file
  // the stream thread could not open.
  if (endedEarly_) return true;
  if (playsWithoutDevice()) return started_ && clockTime() >= duration();
  // A player that got no source, because all were taken, counts as finished.
  if (!source_) return true;
  if (!started_) return false;
  ALint state = 0;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  // A source that was rewound or never started is in the initial state and does not count as
  // ended.
  return state == AL_STOPPED;
}

}  // namespace vorel

/*
 * Makes a known sine tone, writes it as a WAV file, and measures pitch and level in decoded
 * samples so the two can be compared. The file is put together in memory and written in one go.
 * The measuring functions take interleaved samples, with the channel counted from 0.
 */
#include "tests/support/wav_writer.h"

#include <cmath>
#include <cstdio>

namespace vorel::test {

namespace {
// Low byte first, as RIFF files want it whatever the machine's own order.
void put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& s, uint32_t v) {
  put16(s, static_cast<uint16_t>(v & 0xffff));
  put16(s, static_cast<uint16_t>(v >> 16));
}
}  // namespace

int16_t toneSample16(int64_t i, int channel, int rate) {
  const double v = 0.5 * std::sin(2 * 3.14159265358979323846 * 440.0 * (channel + 1) * static_cast<double>(i) / rate);
  return static_cast<int16_t>(std::lround(v * 32767));
}

bool writeToneWav(const std::string& path, int rate, int channels, int64_t frames) {
  // Widened before multiplying, so a long tone does not overflow an int.
  const uint64_t dataBytes = static_cast<uint64_t>(frames) * channels * 2;
  std::string file = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data chunk's header make 36.
  put32(file, static_cast<uint32_t>(36 + dataBytes));
  file += "WAVEfmt ";
  put32(file, 16);
  put16(file, 1);
  put16(file, static_cast<uint16_t>(channels));
  put32(file, static_cast<uint32_t>(rate));
  put32(file, static_cast<uint32_t>(rate * channels * 2));
  put16(file, static_cast<uint16_t>(channels * 2));
  put16(file, 16);
  file += "data";
  put32(file, static_cast<uint32_t>(dataBytes));
  file.reserve(file.size() + dataBytes);
  for (int64_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) put16(file, static_cast<uint16_t>(toneSample16(i, c, rate)));
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  // fclose runs even after a short write, and its result counts because buffered bytes may only
  // reach the disk then.
  return std::fclose(f) == 0 && ok;
}

double estimatePitch(const std::vector<int16_t>& samples, int channels, int channel, int rate) {
  const size_t frames = channels ? samples.size() / channels : 0;
  if (frames < 2) return 0;
  size_t rising = 0;
  size_t first = 0, last = 0;
  for (size_t i = 1; i < frames; ++i) {
    // Zero counts as already risen, so a crossing that lands exactly on 0 is counted once.
    if (samples[(i - 1) * channels + channel] < 0 && samples[i * channels + channel] >= 0) {
      if (rising == 0) first = i;
      last = i;
      ++rising;
    }
  }
  if (rising < 2) return 0;
  // Crossings enclose one period fewer than their number: 5 of them over 400 frames at 44000 Hz
  // give 4 * 44000 / 400 = 440 Hz.
  return static_cast<double>(rising - 1) * rate / static_cast<double>(last - first);
}

double channelLevel(const std::vector<int16_t>& samples, int channels, int channel) {
  const size_t frames = channels ? samples.size() / channels : 0;
  if (frames == 0) return 0;
  double sum = 0;
  for (size_t i = 0; i < frames; ++i) {
    // A full-scale sine measures about 0.707, and the half-amplitude test tone about 0.354.
    const double v = samples[i * channels + channel] / 32768.0;
    sum += v * v;
  }
  return std::sqrt(sum / static_cast<double>(frames));
}

}  // namespace vorel::test

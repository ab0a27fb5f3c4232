#pragma once
// Writes 16-bit PCM WAV files of sine tones for the audio tests, and
// measures what a decoder gave back.

#include <cstdint>
#include <string>
#include <vector>

namespace vorel::test {

// Sample i of channel c of the tone the media fixtures hold: 440 Hz times
// (c + 1), at half amplitude, as a 16-bit value.
int16_t toneSample16(int64_t i, int channel, int rate);

// A WAV file of `frames` frames of that tone. Returns false when the file
// cannot be written.
bool writeToneWav(const std::string& path, int rate, int channels, int64_t frames);

// Pitch of one channel of interleaved samples, from its rising zero
// crossings (Hz).
double estimatePitch(const std::vector<int16_t>& samples, int channels, int channel, int rate);
// Root mean square of one channel, as a share of full scale.
double channelLevel(const std::vector<int16_t>& samples, int channels, int channel);

}  // namespace vorel::test

// WAV files of the host tool, through the shared codec: PCM (8, 16, 24, 32 bit) and IEEE
// float (32, 64 bit) in, float out. Samples are held as doubles per channel; float files of
// 32 or 64 bits round trip exactly.
#pragma once

#include <string>
#include <vector>

#include "interfaces/ftypes.h"

namespace qpn3host {

struct Audio {
    double sampleRate = 44100.;
    std::vector<std::vector<double>> channels;  // channels[c][s]

    size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// Parses a WAV file image. False with a reason for anything that is not a complete RIFF
// "WAVE" with a supported "fmt " chunk (its block size matching) before its "data" chunk; a
// data chunk cut short keeps the whole frames it holds and is reported as an error too.
bool parseWav(const std::vector<Kestrafin::uint8>& bytes, Audio& audio, std::string& error);
// An IEEE float WAV image of 32- or 64-bit samples.
std::vector<Kestrafin::uint8> makeWav(const Audio& audio, int bitsPerSample);

bool readFile(const std::string& path, std::vector<Kestrafin::uint8>& bytes, std::string& error);
bool writeFile(const std::string& path, const std::vector<Kestrafin::uint8>& bytes, std::string& error);

}  // namespace qpn3host

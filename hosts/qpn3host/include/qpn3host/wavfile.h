// WAV files of the host tool, through the shared codec: PCM (8, 16, 24, 32 bit) and IEEE
// float (32, 64 bit) in, float out. Samples are held as doubles per channel; float files of
// 32 or 64 bits round trip exactly.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "interfaces/ftypes.h"
#include "xhplat/replacing_file.h"
#include "wav_file.h"

namespace qpn3host {

using xhplat::ReplacingFile;

using Kestrafin::int32;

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

// False with a message unless path names a regular file (not a folder, device or pipe) of at
// most maxBytes.
bool checkInputFile(const std::string& path, Kestrafin::uint64 maxBytes, std::string& error);

// The largest file readFile takes by default: far above any state, and a bound on memory.
inline constexpr Kestrafin::uint64 kMaxReadBytes = Kestrafin::uint64(64) << 20;

// A regular file of at most maxBytes, whole.
bool readFile(const std::string& path, std::vector<Kestrafin::uint8>& bytes, std::string& error,
              Kestrafin::uint64 maxBytes = kMaxReadBytes);
// Reads a WAV file (a regular file, the codec's rules as parseWav) a block at a time.
class WavInput {
public:
    bool open(const std::string& path, std::string& error);
    double sampleRate() const { return reader.SampleRate(); }
    int32 channels() const { return int32(reader.Channels()); }
    Kestrafin::uint64 frames() const { return reader.Frames(); }
    // The next frames, at most `frames`, into block[c][0..]; false with a message when the
    // file cannot be read.
    bool read(std::vector<std::vector<double>>& block, size_t frames, std::string& error);

private:
    xhwav::WavFileSource source;
    xhwav::WavReader reader;
};

}  // namespace qpn3host

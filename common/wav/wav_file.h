// The one WAV codec of the offline tools and test hosts: reads 8/16/24/32-bit integer and
// 32/64-bit float PCM (plain or extensible format chunk), writes 32/64-bit float or 16-bit
// integer PCM. Samples are carried as doubles, one vector per channel; float files round trip
// exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xhwav {

struct WavData {
    double sampleRate = 0;
    std::vector<std::vector<double>> channels;
};

enum class WavSampleFormat { kFloat32, kPcm16, kFloat64 };

// What a reader holds against a file beyond a sample format it can read. By default a data
// chunk that runs past the end (a stream written without its final size) reads the frames
// that are there, and the block size is not looked at.
struct WavReadRules {
    bool blockAlignChecked = false;  // the block size must be channels x sample bytes
    bool cutDataRefused = false;     // a data chunk past the end is an error; its whole frames are still given
};

// Parses a whole file image. False with a message for anything it cannot read; `out` is only
// written on success, or with the frames of a data chunk that a rule refused as cut short.
bool ParseWav(const uint8_t* data, size_t size, WavData& out, std::string& error, WavReadRules rules = {});
bool ReadWavFile(const std::string& path, WavData& out, std::string& error);

// Frames are the first channel's samples; a shorter channel is filled with silence. The rate
// field holds the rate rounded, limited to 32 bits.
std::vector<uint8_t> EncodeWav(double sampleRate, const std::vector<std::vector<double>>& channels,
                               WavSampleFormat format);
std::vector<uint8_t> EncodeWav(const WavData& in, WavSampleFormat format);
bool WriteWavFile(const std::string& path, const WavData& in, WavSampleFormat format, std::string& error);

}  // namespace xhwav

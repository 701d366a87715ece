// WAV files for offline tools and test hosts: reads 16/24/32-bit integer and 32/64-bit float
// PCM (plain or extensible format chunk), writes 32-bit float or 16-bit integer PCM. Samples
// are carried as doubles, one vector per channel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xhwav {

struct WavData {
    double sampleRate = 0;
    std::vector<std::vector<double>> channels;
};

enum class WavSampleFormat { kFloat32, kPcm16 };

// Parses a whole file image. False with a message for anything it cannot read; `out` is
// only written on success.
bool ParseWav(const uint8_t* data, size_t size, WavData& out, std::string& error);
bool ReadWavFile(const std::string& path, WavData& out, std::string& error);

std::vector<uint8_t> EncodeWav(const WavData& in, WavSampleFormat format);
bool WriteWavFile(const std::string& path, const WavData& in, WavSampleFormat format, std::string& error);

}  // namespace xhwav

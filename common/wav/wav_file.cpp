#include "wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

namespace xhwav {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kMaxChannels = 64;
constexpr double kMaxRate = 4294967295.0;

uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}
void PutTag(std::vector<uint8_t>& v, const char* tag) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(tag[i]));
}

double Sample(const uint8_t* p, uint16_t format, uint16_t bits) {
    if (format == kFormatFloat) {
        if (bits == 32) {
            const uint32_t u = U32(p);
            float f;
            std::memcpy(&f, &u, 4);
            return f;
        }
        const uint64_t u = uint64_t(U32(p)) | uint64_t(U32(p + 4)) << 32;
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
    switch (bits) {
    case 8: return (double(p[0]) - 128.0) / 128.0;
    case 16: return int16_t(U16(p)) / 32768.0;
    case 24: {
        const int32_t v = int32_t((uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24)) / 256;
        return v / 8388608.0;
    }
    default: return int32_t(U32(p)) / 2147483648.0;
    }
}

struct Format {
    uint16_t code = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
};

bool Readable(const Format& f, const WavReadRules& rules) {
    const bool pcm = f.code == kFormatPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
    const bool flt = f.code == kFormatFloat && (f.bits == 32 || f.bits == 64);
    if (!(pcm || flt) || f.channels == 0 || f.channels > kMaxChannels || f.rate == 0) return false;
    return !rules.blockAlignChecked || f.blockAlign == f.channels * (f.bits / 8);
}

}  // namespace

bool ParseWav(const uint8_t* data, size_t size, WavData& out, std::string& error, WavReadRules rules) {
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }
    Format f;
    bool haveFormat = false;
    size_t pos = 12;
    while (pos + 8 <= size) {
        const uint8_t* chunk = data + pos;
        const uint32_t length = U32(chunk + 4);
        const size_t available = size - (pos + 8);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || length > available) {
                error = "format chunk too short";
                return false;
            }
            f.code = U16(chunk + 8);
            f.channels = U16(chunk + 10);
            f.rate = U32(chunk + 12);
            f.blockAlign = U16(chunk + 20);
            f.bits = U16(chunk + 22);
            // The sub-format's first field; a chunk too short for it stays unreadable.
            if (f.code == kFormatExtensible && length >= 40) f.code = U16(chunk + 32);
            if (!Readable(f, rules)) {
                error = "unsupported sample format (format " + std::to_string(f.code) + ", " + std::to_string(f.bits) +
                        " bits, " + std::to_string(f.channels) + " channels)";
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                error = "data chunk before the format chunk";
                return false;
            }
            const size_t bytes = std::min<size_t>(length, available);
            const size_t sampleBytes = f.bits / 8;
            const size_t frameBytes = size_t(f.channels) * sampleBytes;
            const size_t frames = bytes / frameBytes;
            WavData result;
            result.sampleRate = f.rate;
            result.channels.assign(f.channels, std::vector<double>(frames));
            const uint8_t* p = chunk + 8;
            for (size_t i = 0; i < frames; ++i)
                for (size_t c = 0; c < f.channels; ++c, p += sampleBytes) result.channels[c][i] = Sample(p, f.code, f.bits);
            out = std::move(result);
            if (bytes < length && rules.cutDataRefused) {
                error = "data chunk cut short";
                return false;
            }
            return true;
        }
        if (length > available) {
            error = "chunk cut short";
            return false;
        }
        pos += 8 + size_t(length) + (length & 1);
    }
    error = haveFormat ? "no data chunk" : "no format chunk";
    return false;
}

bool ReadWavFile(const std::string& path, WavData& out, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return ParseWav(bytes.data(), bytes.size(), out, error);
}

std::vector<uint8_t> EncodeWav(double sampleRate, const std::vector<std::vector<double>>& channelData,
                               WavSampleFormat format) {
    const uint32_t channels = uint32_t(channelData.size());
    const uint32_t frames = channels ? uint32_t(channelData[0].size()) : 0;
    const uint32_t bytesPerSample = format == WavSampleFormat::kFloat64 ? 8 : format == WavSampleFormat::kFloat32 ? 4 : 2;
    // Sizes and the byte rate are 32-bit fields: larger values keep their low 32 bits.
    const uint32_t dataBytes = frames * channels * bytesPerSample;
    std::vector<uint8_t> v;
    v.reserve(44 + size_t(frames) * channels * bytesPerSample);
    PutTag(v, "RIFF");
    Put32(v, 36 + dataBytes);
    PutTag(v, "WAVE");
    PutTag(v, "fmt ");
    Put32(v, 16);
    Put16(v, format == WavSampleFormat::kPcm16 ? kFormatPcm : kFormatFloat);
    Put16(v, channels);
    const uint32_t rate = uint32_t(std::llround(sampleRate > 0 ? std::min(sampleRate, kMaxRate) : 0.0));
    Put32(v, rate);
    Put32(v, rate * channels * bytesPerSample);
    Put16(v, channels * bytesPerSample);
    Put16(v, bytesPerSample * 8);
    PutTag(v, "data");
    Put32(v, dataBytes);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c) {
            const double x = i < channelData[c].size() ? channelData[c][i] : 0.0;
            switch (format) {
            case WavSampleFormat::kFloat32: {
                const float f = float(x);
                uint32_t u;
                std::memcpy(&u, &f, 4);
                Put32(v, u);
                break;
            }
            case WavSampleFormat::kFloat64: {
                uint64_t u;
                std::memcpy(&u, &x, 8);
                Put32(v, uint32_t(u));
                Put32(v, uint32_t(u >> 32));
                break;
            }
            case WavSampleFormat::kPcm16: {
                // Not a number is silence (fmin would turn it into full scale).
                const double s =
                    std::isnan(x) ? 0.0 : std::fmax(-32768.0, std::fmin(32767.0, std::nearbyint(x * 32768.0)));
                Put16(v, uint16_t(int16_t(s)));
                break;
            }
            }
        }
    return v;
}

std::vector<uint8_t> EncodeWav(const WavData& in, WavSampleFormat format) {
    return EncodeWav(in.sampleRate, in.channels, format);
}

bool WriteWavFile(const std::string& path, const WavData& in, WavSampleFormat format, std::string& error) {
    const std::vector<uint8_t> bytes = EncodeWav(in, format);
    std::ofstream f(path, std::ios::binary);
    if (!f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()))) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace xhwav

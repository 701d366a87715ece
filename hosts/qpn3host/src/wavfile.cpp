#include "qpn3host/wavfile.h"

#include <cstdio>
#include <cstring>

namespace qpn3host {

using Kestrafin::uint8;

namespace {

constexpr uint32_t kFormatPcm = 1;
constexpr uint32_t kFormatFloat = 3;
constexpr uint32_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kMaxChannels = 64;

uint32_t le(const uint8* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

void put(std::vector<uint8>& out, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(uint8(v >> (8 * i)));
}

double sampleAt(const uint8* p, uint32_t format, uint32_t bits) {
    if (format == kFormatFloat) {
        if (bits == 32) {
            const uint32_t raw = le(p, 4);
            float f;
            std::memcpy(&f, &raw, 4);
            return f;
        }
        const uint64_t raw = uint64_t(le(p, 4)) | (uint64_t(le(p + 4, 4)) << 32);
        double d;
        std::memcpy(&d, &raw, 8);
        return d;
    }
    switch (bits) {
        case 8: return (double(p[0]) - 128.) / 128.;
        case 16: return double(int16_t(le(p, 2))) / 32768.;
        case 24: return double(int32_t(le(p, 3) << 8) >> 8) / 8388608.;
        default: return double(int32_t(le(p, 4))) / 2147483648.;
    }
}

}  // namespace

bool parseWav(const std::vector<uint8>& bytes, Audio& audio, std::string& error) {
    audio = Audio{};
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }
    uint32_t format = 0, channels = 0, bits = 0, blockAlign = 0;
    bool haveFormat = false;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const uint8* chunk = bytes.data() + at;
        const uint32_t size = le(chunk + 4, 4);
        const size_t available = bytes.size() - (at + 8);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || size > available) {
                error = "format chunk too short";
                return false;
            }
            format = le(chunk + 8, 2);
            channels = le(chunk + 10, 2);
            audio.sampleRate = double(le(chunk + 12, 4));
            blockAlign = le(chunk + 20, 2);
            bits = le(chunk + 22, 2);
            if (format == kFormatExtensible && size >= 40) format = le(chunk + 32, 2);  // sub-format's first field
            const bool pcm = format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            const bool flt = format == kFormatFloat && (bits == 32 || bits == 64);
            if (!(pcm || flt) || channels == 0 || channels > kMaxChannels || blockAlign != channels * (bits / 8) ||
                audio.sampleRate <= 0.) {
                error = "unsupported sample format (format " + std::to_string(format) + ", " + std::to_string(bits) +
                        " bits, " + std::to_string(channels) + " channels)";
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                error = "data chunk before the format chunk";
                return false;
            }
            const size_t dataBytes = std::min<size_t>(size, available);
            const size_t frames = dataBytes / blockAlign;
            audio.channels.assign(channels, std::vector<double>(frames));
            const uint8* p = chunk + 8;
            for (size_t f = 0; f < frames; ++f)
                for (uint32_t c = 0; c < channels; ++c, p += bits / 8) audio.channels[c][f] = sampleAt(p, format, bits);
            if (dataBytes < size) {
                error = "data chunk cut short";
                return false;
            }
            return true;
        }
        if (size > available) {
            error = "chunk cut short";
            return false;
        }
        at += 8 + size_t(size) + (size & 1);
    }
    error = haveFormat ? "no data chunk" : "no format chunk";
    return false;
}

std::vector<uint8> makeWav(const Audio& audio, int bitsPerSample) {
    const uint32_t bytesPerSample = bitsPerSample == 64 ? 8 : 4;
    const uint32_t channels = uint32_t(audio.channels.size());
    const uint64_t dataSize = uint64_t(audio.frames()) * channels * bytesPerSample;
    std::vector<uint8> out;
    out.reserve(size_t(dataSize) + 44);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put(out, 36 + dataSize, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(out, 16, 4);
    put(out, kFormatFloat, 2);
    put(out, channels, 2);
    // The field holds 32 bits: a larger rate (one a plug-in is tested with) is written as the
    // largest value instead of overflowing the conversion.
    const uint32_t rate = audio.sampleRate < 4294967295.0 ? uint32_t(audio.sampleRate) : 4294967295u;
    put(out, rate, 4);
    put(out, rate * channels * bytesPerSample, 4);
    put(out, channels * bytesPerSample, 2);
    put(out, bytesPerSample * 8, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put(out, dataSize, 4);
    for (size_t f = 0; f < audio.frames(); ++f) {
        for (uint32_t c = 0; c < channels; ++c) {
            if (bytesPerSample == 8) {
                uint64_t raw;
                const double d = audio.channels[c][f];
                std::memcpy(&raw, &d, 8);
                put(out, raw, 8);
            } else {
                uint32_t raw;
                const float v = float(audio.channels[c][f]);
                std::memcpy(&raw, &v, 4);
                put(out, raw, 4);
            }
        }
    }
    return out;
}

bool readFile(const std::string& path, std::vector<uint8>& bytes, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    bytes.clear();
    uint8 buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) error = "cannot read " + path;
    return ok;
}

bool writeFile(const std::string& path, const std::vector<uint8>& bytes, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot create " + path;
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (!ok || !closed) error = "cannot write " + path;
    return ok && closed;
}

}  // namespace qpn3host

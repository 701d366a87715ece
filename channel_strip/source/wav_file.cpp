/*
 * Turns WAV bytes into one vector of doubles per channel, and back. Reading a file loads it whole
 * and hands the image to the parser, which walks the RIFF chunks, remembers the format chunk and
 * decodes the first data chunk that follows it. Writing builds the complete image in memory before
 * the file is opened. Numbers are assembled and emitted byte by byte in little-endian order, so
 * neither direction depends on the host's byte order.
 */
#include "wav_file.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace xhwav {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kMaxChannels = 64;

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

// Needs bits / 8 readable bytes at p. ParseWav has already limited the format, so float that is
// not 32-bit is read as 64-bit, and integer that is neither 16 nor 24 as 32-bit. Integers are
// divided by their negative full scale: 16-bit 0x8000 gives -1.0 and 0x7FFF gives 32767 / 32768.
// Floats pass unscaled and may lie outside -1 to 1.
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
    case 16: return int16_t(U16(p)) / 32768.0;
    case 24: {
        // The bytes fill the top of the word so that their sign bit becomes bit 31; dividing by
        // 256 then restores the 24-bit value with its sign. Bytes 00 00 80 become 0x80000000, then
        // -8388608, and so -1.0.
        const int32_t v = int32_t((uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24)) / 256;
        return v / 8388608.0;
    }
    default: return int32_t(U32(p)) / 2147483648.0;
    }
}

}  // namespace

bool ParseWav(const uint8_t* data, size_t size, WavData& out, std::string& error) {
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }
    bool haveFormat = false;
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    size_t pos = 12;
    // A remainder too short for an 8-byte chunk header ends the walk. pos never passes size, so
    // the subtraction for the available bytes cannot wrap.
    while (pos + 8 <= size) {
        const uint8_t* chunk = data + pos;
        const uint32_t length = U32(chunk + 4);
        const size_t body = pos + 8;
        const size_t available = size - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fields read below end at body byte 16, hence the minimum. A format chunk must
            // lie wholly inside the image, while a data chunk may be cut short.
            if (length < 16 || length > available) {
                error = "bad format chunk";
                return false;
            }
            format = U16(chunk + 8);
            channels = U16(chunk + 10);
            rate = U32(chunk + 12);
            bits = U16(chunk + 22);
            if (format == kFormatExtensible) {
                if (length < 40) {
                    error = "bad extensible format chunk";
                    return false;
                }
                // The extensible form holds its real format code in the first two bytes of the
                // sub-format GUID, 24 bytes into the body. The data branch then treats it like a
                // plain format.
                format = U16(chunk + 32);
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                error = "data chunk before format chunk";
                return false;
            }
            const bool intOk = format == kFormatPcm && (bits == 16 || bits == 24 || bits == 32);
            const bool floatOk = format == kFormatFloat && (bits == 32 || bits == 64);
            if (!intOk && !floatOk) {
                error = "unsupported sample format";
                return false;
            }
            if (channels == 0 || channels > kMaxChannels || rate == 0) {
                error = "bad channel count or sample rate";
                return false;
            }
            // A data length past the end (streams written without a final size) reads what is there.
            const size_t bytes = length < available ? length : available;
            // At least 2 after the checks above, so the division is defined. A partial last frame
            // is dropped: 10 bytes of 16-bit stereo, at 4 bytes a frame, give 2 frames.
            const size_t frameBytes = size_t(channels) * (bits / 8);
            const size_t frames = bytes / frameBytes;
            WavData result;
            result.sampleRate = rate;
            result.channels.assign(channels, std::vector<double>(frames));
            for (size_t i = 0; i < frames; ++i)
                for (size_t c = 0; c < channels; ++c)
                    result.channels[c][i] = Sample(data + body + i * frameBytes + c * (bits / 8), format, bits);
            out = std::move(result);
            return true;
        }
        // An odd body is followed by a pad byte that its length does not count, so a length of 5
        // moves on by 6. The advance is compared with what is left before it is added, which keeps
        // pos inside the image.
        const size_t advance = size_t(length) + (length & 1);
        if (advance > available) break;
        pos = body + advance;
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

// The frame count comes from channel 0: shorter channels are filled up with zeros and longer ones
// are cut.
std::vector<uint8_t> EncodeWav(const WavData& in, WavSampleFormat format) {
    const uint32_t channels = uint32_t(in.channels.size());
    const uint32_t frames = channels ? uint32_t(in.channels[0].size()) : 0;
    const uint32_t bytesPerSample = format == WavSampleFormat::kFloat32 ? 4 : 2;
    const uint32_t dataBytes = frames * channels * bytesPerSample;
    std::vector<uint8_t> v;
    v.reserve(44 + dataBytes);
    PutTag(v, "RIFF");
    // The RIFF size leaves out its own tag and size field, so the 44-byte header counts as 36. 100
    // frames of 16-bit stereo are 400 data bytes and give 436.
    Put32(v, 36 + dataBytes);
    PutTag(v, "WAVE");
    PutTag(v, "fmt ");
    Put32(v, 16);
    Put16(v, format == WavSampleFormat::kFloat32 ? kFormatFloat : kFormatPcm);
    Put16(v, channels);
    const uint32_t rate = uint32_t(std::lround(in.sampleRate));
    Put32(v, rate);
    Put32(v, rate * channels * bytesPerSample);
    Put16(v, channels * bytesPerSample);
    Put16(v, bytesPerSample * 8);
    PutTag(v, "data");
    Put32(v, dataBytes);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c) {
            const double x = i < in.channels[c].size() ? in.channels[c][i] : 0.0;
            if (format == WavSampleFormat::kFloat32) {
                const float f = float(x);
                uint32_t u;
                std::memcpy(&u, &f, 4);
                Put32(v, u);
            } else {
                // Scaling by 32768 mirrors the reader, so 16-bit samples survive a round trip. 1.0
                // scales to 32768 and is clamped to 32767. fmin returns its other argument for a
                // NaN, which therefore becomes 32767 and keeps the integer conversion defined.
                const double s = std::fmax(-32768.0, std::fmin(32767.0, std::nearbyint(x * 32768.0)));
                Put16(v, uint16_t(int16_t(s)));
            }
        }
    return v;
}

bool WriteWavFile(const std::string& path, const WavData& in, WavSampleFormat format, std::string& error) {
    const std::vector<uint8_t> bytes = EncodeWav(in, format);
    std::ofstream f(path, std::ios::binary);
    // A stream that failed to open also fails the write, so one test covers both.
    if (!f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()))) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace xhwav

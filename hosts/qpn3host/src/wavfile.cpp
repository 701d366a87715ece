#include "qpn3host/wavfile.h"

#include <cstdio>
#include <utility>

#include "wav_file.h"

namespace qpn3host {

using Kestrafin::uint8;

bool parseWav(const std::vector<uint8>& bytes, Audio& audio, std::string& error) {
    audio = Audio{};
    xhwav::WavData read;
    const bool ok = xhwav::ParseWav(bytes.data(), bytes.size(), read, error,
                                    {.blockAlignChecked = true, .cutDataRefused = true});
    if (!read.channels.empty()) {
        audio.sampleRate = read.sampleRate;
        audio.channels = std::move(read.channels);
    }
    return ok;
}

std::vector<uint8> makeWav(const Audio& audio, int bitsPerSample) {
    return xhwav::EncodeWav(audio.sampleRate, audio.channels,
                            bitsPerSample == 64 ? xhwav::WavSampleFormat::kFloat64 : xhwav::WavSampleFormat::kFloat32);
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

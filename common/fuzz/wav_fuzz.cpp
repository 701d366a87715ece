// WAV file images of every kind the readers meet, mutated: any bytes parse to a clear
// answer under either set of rules, what was read is a rectangle of samples, and the block
// reader gives the same samples a few frames at a time, from the image and from a stream of
// it (read once from the front, its size unknown until its end).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "wav_file.h"
#include "xh_fuzz.h"

namespace {

// The image as a pipe gives it.
class StreamSource : public xhwav::WavSource {
public:
    StreamSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t Size() const override { return ended_ ? size_ : kUnknownSize; }
    bool Read(uint64_t at, uint8_t* to, size_t n) override {
        if (at < position_) std::abort();  // no stream goes back
        const size_t got = at >= size_ ? 0 : std::min<size_t>(n, size_ - size_t(at));
        if (got) std::memcpy(to, data_ + at, got);
        position_ = at + got;
        if (got < n) ended_ = true;
        return got == n;
    }

private:
    const uint8_t* data_;
    size_t size_;
    uint64_t position_ = 0;
    bool ended_ = false;
};

xhwav::WavData Tone(size_t channels, size_t frames) {
    xhwav::WavData audio;
    audio.sampleRate = 48000.;
    audio.channels.assign(channels, std::vector<double>(frames));
    for (size_t c = 0; c < channels; ++c)
        for (size_t f = 0; f < frames; ++f) audio.channels[c][f] = double(f % 7) / 8. - double(c) / 4.;
    return audio;
}

FuzzBytes PcmWav(uint16_t bits, uint16_t channels, uint32_t frames, bool extensible) {
    const uint32_t block = channels * (bits / 8u);
    const uint32_t fmtSize = extensible ? 40 : 16;
    FuzzBytes out;
    auto put = [&out](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    AppendText(out, "RIFF");
    put(4 + 8 + fmtSize + 8 + 6 + 8 + block * frames, 4);
    AppendText(out, "WAVE");
    AppendText(out, "LIST");  // a chunk to skip, odd sized and padded
    put(5, 4);
    AppendText(out, std::string("INFO\0\0", 6));
    AppendText(out, "fmt ");
    put(fmtSize, 4);
    put(extensible ? 0xFFFE : 1, 2);
    put(channels, 2);
    put(44100, 4);
    put(44100 * block, 4);
    put(block, 2);
    put(bits, 2);
    if (extensible) {
        put(22, 2);
        put(bits, 2);
        put(3, 4);
        put(1, 2);  // PCM sub-format
        for (int i = 0; i < 14; ++i) out.push_back(0);
    }
    AppendText(out, "data");
    put(block * frames, 4);
    for (uint32_t i = 0; i < block * frames; ++i) out.push_back(uint8_t(i * 37));
    return out;
}

void Check(const uint8_t* data, size_t size, xhwav::WavReadRules rules) {
    xhwav::WavData audio;
    std::string error;
    const bool ok = xhwav::ParseWav(data, size, audio, error, rules);
    if (!ok && error.empty()) std::abort();
    const size_t frames = audio.channels.empty() ? 0 : audio.channels[0].size();
    for (const auto& channel : audio.channels)
        if (channel.size() != frames) std::abort();
    if (ok && audio.channels.empty()) std::abort();
    if (frames * audio.channels.size() > size) std::abort();
    // Read a few frames at a time, the same samples.
    xhwav::WavMemorySource source(data, size);
    xhwav::WavReader reader;
    std::string readError;
    if (reader.Open(source, readError, rules) != (ok || !audio.channels.empty())) std::abort();
    std::vector<std::vector<double>> block;
    size_t at = 0;
    for (size_t n; (n = reader.ReadFrames(block, 3, readError)) > 0; at += n)
        for (size_t c = 0; c < block.size(); ++c)
            for (size_t i = 0; i < n; ++i)
                if (std::memcmp(&block[c][i], &audio.channels[c][at + i], sizeof(double)) != 0) std::abort();
    if (at != frames) std::abort();
    // From a stream: the same answer, the same samples. (A format chunk longer than the
    // image may be refused for its fields first: the stream does not know it is cut yet.)
    StreamSource stream(data, size);
    xhwav::WavReader streamed;
    std::string streamError;
    const bool streamOpened = streamed.Open(stream, streamError, rules);
    if (streamOpened != (ok || !audio.channels.empty())) std::abort();
    if (!streamOpened && streamError.empty()) std::abort();
    at = 0;
    for (size_t n; (n = streamed.ReadFrames(block, 5, streamError)) > 0; at += n)
        for (size_t c = 0; c < block.size(); ++c)
            for (size_t i = 0; i < n; ++i)
                if (std::memcmp(&block[c][i], &audio.channels[c][at + i], sizeof(double)) != 0) std::abort();
    if (at != frames || streamed.Frames() != frames) std::abort();
}

}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() {
    using xhwav::WavSampleFormat;
    return {
        xhwav::EncodeWav(Tone(2, 16), WavSampleFormat::kFloat32),
        xhwav::EncodeWav(Tone(1, 9), WavSampleFormat::kFloat64),
        xhwav::EncodeWav(Tone(2, 4), WavSampleFormat::kPcm16),
        PcmWav(8, 1, 10, false),
        PcmWav(16, 2, 8, false),
        PcmWav(24, 2, 5, true),
        PcmWav(32, 3, 4, false),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Check(data, size, {});
    Check(data, size, {.blockAlignChecked = true, .cutDataRefused = true});
    return 0;
}

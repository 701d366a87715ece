// WAV file images of every kind the reader meets, mutated.
#include "wav_file.h"
#include "xh_fuzz.h"

std::vector<FuzzBytes> XhFuzzSeeds() {
    xhwav::WavData w;
    w.sampleRate = 48000;
    w.channels = {{0.0, 0.5, -0.5, 1.0}, {0.25, -0.25, 0.0, -1.0}};
    return {xhwav::EncodeWav(w, xhwav::WavSampleFormat::kFloat32), xhwav::EncodeWav(w, xhwav::WavSampleFormat::kPcm16)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    xhwav::WavData out;
    std::string error;
    xhwav::ParseWav(data, size, out, error);
    return 0;
}

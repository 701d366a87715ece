// amp_render: renders a WAV file or a generated tone through an amp model and writes the
// result as a WAV file.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "amp_render.h"

namespace {

const char kUsage[] =
    "usage: amp_render (--in FILE.wav | --tone HZ) --out FILE.wav [--model clean|drive|lead|crunch]\n"
    "                  [--rate HZ] [--seconds S] [--level DBFS] [--block N]\n"
    "                  [--set INDEX=VALUE]... [--pcm16]\n";

bool ParseDouble(std::string_view s, double& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool ParseInt(std::string_view s, int32_t& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "amp_render: %s\n%s", message.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string inPath, outPath;
    bool tone = false, pcm16 = false;
    double frequency = 1000, rate = 48000, seconds = 1, level = -10;
    ampsim::AmpRenderOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        std::string_view v;
        auto next = [&] {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        if (a == "--in" && next()) inPath = v;
        else if (a == "--out" && next()) outPath = v;
        else if (a == "--tone" && next() && ParseDouble(v, frequency)) tone = true;
        else if (a == "--model" && next()) {
            if (!ampsim::ParseAmpModel(std::string(v), options.model)) return Fail("unknown model " + std::string(v));
        } else if (a == "--rate" && next() && ParseDouble(v, rate)) {
        } else if (a == "--seconds" && next() && ParseDouble(v, seconds)) {
        } else if (a == "--level" && next() && ParseDouble(v, level)) {
        } else if (a == "--block" && next() && ParseInt(v, options.blockSize)) {
        } else if (a == "--pcm16") pcm16 = true;
        else if (a == "--set" && next()) {
            const std::size_t eq = v.find('=');
            int32_t index = 0;
            double value = 0;
            if (eq == std::string_view::npos || !ParseInt(v.substr(0, eq), index) ||
                !ParseDouble(v.substr(eq + 1), value))
                return Fail("bad --set " + std::string(v));
            options.parameters.emplace_back(index, float(value));
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else
            return Fail("bad argument " + std::string(a));
    }
    if (outPath.empty() || tone == !inPath.empty()) return Fail("give one input and --out");
    if (tone && !(seconds > 0 && seconds <= 3600)) return Fail("--seconds must be above 0 and at most 3600");
    if (tone && !(rate >= 8000 && rate <= 384000)) return Fail("--rate must be 8000 to 384000");

    xhwav::WavData input;
    std::string error;
    if (tone)
        input = ampsim::MakeTone(rate, seconds, frequency, level);
    else if (!xhwav::ReadWavFile(inPath, input, error))
        return Fail(error);
    const ampsim::AmpRenderResult r = ampsim::RenderAmp(input, options);
    if (!r.error.empty()) return Fail(r.error);
    if (!xhwav::WriteWavFile(outPath, r.output,
                             pcm16 ? xhwav::WavSampleFormat::kPcm16 : xhwav::WavSampleFormat::kFloat32, error))
        return Fail(error);
    std::printf("amp_render: %zu frames at %g Hz written to %s\n", r.output.channels[0].size(), r.output.sampleRate,
                outPath.c_str());
    return 0;
}

// reverb_render: renders a WAV file or a unit impulse through the reverb of one type and
// writes the stereo result as a 32-bit float WAV file.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "wav_file.h"
#include "xh/tool_args.h"
#include "xhreverb/render.h"

namespace {

const char kUsage[] =
    "usage: reverb_render (--in FILE.wav | --impulse) --out FILE.wav [--type hall|room|plate]\n"
    "                     [--rate HZ] [--seconds TAIL] [--set INDEX=VALUE]...\n"
    "  INDEX 0..10: Reverb Time, Initial Delay, Decay, Room Size, Diffusion, HPF, LPF,\n"
    "  High Ratio, Low Ratio, Low Freq, Mix; values are the parameters' integer steps.\n"
    "  Unset values are the type's program 0. A mono input feeds the left input only.\n";

const xh::tool::Reporter kReport{"reverb_render", kUsage};

}  // namespace

int main(int argc, char** argv) {
    std::string inPath, outPath;
    bool impulse = false;
    double seconds = 3.0;
    uint32_t rate = 0;
    xhreverb::ReverbSettings settings;
    std::vector<std::pair<int, int>> sets;
    if (const auto code = kReport.takeHelp(argc, argv)) return *code;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--impulse") {
            impulse = true;
        } else if (a == "--in" && hasValue) {
            inPath = argv[++i];
        } else if (a == "--out" && hasValue) {
            outPath = argv[++i];
        } else if (a == "--type" && hasValue) {
            const std::string_view t = argv[++i];
            if (t == "hall") settings.type = xhreverb::kReverbHall;
            else if (t == "room") settings.type = xhreverb::kReverbRoom;
            else if (t == "plate") settings.type = xhreverb::kReverbPlate;
            else return kReport.badUsage("unknown type");
        } else if (a == "--rate" && hasValue) {
            if (!xh::tool::ParseNumber(std::string_view(argv[++i]), rate) || rate < 8000 || rate > 384000) return kReport.badUsage("bad rate");
        } else if (a == "--seconds" && hasValue) {
            if (!xh::tool::ParseNumber(std::string_view(argv[++i]), seconds) || !(seconds >= 0.0 && seconds <= 600.0))
                return kReport.badUsage("bad seconds");
        } else if (a == "--set" && hasValue) {
            const std::string_view s = argv[++i];
            const size_t eq = s.find('=');
            int index = -1, value = -1;
            if (eq == std::string_view::npos || !xh::tool::ParseNumber(s.substr(0, eq), index) || !xh::tool::ParseNumber(s.substr(eq + 1), value) ||
                index < 0 || index > 10 || value < 0 || value > 127)
                return kReport.badUsage("bad --set " + std::string(s));
            sets.emplace_back(index, value);
        } else {
            return kReport.badUsage("unknown argument " + std::string(a));
        }
    }
    if (outPath.empty() || impulse == !inPath.empty()) return kReport.badUsage("need --out and one of --in, --impulse");
    settings.values = xhreverb::FactoryProgram(settings.type).values;
    for (auto [index, value] : sets) settings.values[size_t(index)] = static_cast<uint16_t>(value);

    std::vector<double> input;
    if (impulse) {
        settings.rate = rate ? rate : 48000;
        input = {1.0, 1.0};
    } else {
        xhwav::WavData wav;
        std::string error;
        if (!xhwav::ReadWavFile(inPath, wav, error)) return kReport.fail(error);
        if (wav.channels.empty() || !(wav.sampleRate >= 8000 && wav.sampleRate <= 384000))
            return kReport.fail("unsupported input");
        settings.rate = rate ? rate : static_cast<uint32_t>(wav.sampleRate + 0.5);
        const size_t frames = wav.channels[0].size();
        input.assign(2 * frames, 0.0);
        for (size_t f = 0; f < frames; ++f) {
            input[2 * f] = wav.channels[0][f];
            if (wav.channels.size() > 1) input[2 * f + 1] = wav.channels[1][f];
        }
    }
    const auto tail = static_cast<uint32_t>(seconds * settings.rate);
    const std::vector<double> out = xhreverb::RenderReverb(settings, input, tail);
    xhwav::WavData result;
    result.sampleRate = settings.rate;
    result.channels.assign(2, std::vector<double>(out.size() / 2));
    for (size_t f = 0; f < out.size() / 2; ++f) {
        result.channels[0][f] = out[2 * f];
        result.channels[1][f] = out[2 * f + 1];
    }
    std::string error;
    if (!xhwav::WriteWavFile(outPath, result, xhwav::WavSampleFormat::kFloat32, error)) return kReport.fail(error);
    std::printf("reverb_render: wrote %zu frames at %u Hz to %s\n", out.size() / 2, settings.rate, outPath.c_str());
    return 0;
}

// strip_render: renders a WAV file or a generated signal through the channel-strip core and
// writes the result as a WAV file and the meter values per block as CSV.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "xh/tool_args.h"
#include "xhplat/replacing_file.h"

#include "strip_render.h"

namespace {

const char kUsage[] =
    "usage: strip_render (--in FILE.wav | --tone HZ | --sweep FROM TO | --noise) --out FILE.wav\n"
    "                    [--meters FILE.csv] [--mono | --stereo] [--bits 32|64] [--rate HZ]\n"
    "                    [--block N] [--seconds S] [--level DBFS] [--set ID=STEP]...\n"
    "                    [--pcm16]\n";

const xh::tool::Reporter kReport{"strip_render", kUsage};

}  // namespace

int main(int argc, char** argv) {
    std::string inPath, outPath, metersPath;
    bool generated = false, pcm16 = false;
    chstrip::SignalOptions signal;
    chstrip::RenderOptions render;
    if (const auto code = kReport.takeHelp(argc, argv)) return *code;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        auto next = [&](std::string_view& v) {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        std::string_view v, w;
        if (a == "--in" && next(v)) inPath = v;
        else if (a == "--out" && next(v)) outPath = v;
        else if (a == "--meters" && next(v)) metersPath = v;
        else if (a == "--tone" && next(v) && xh::tool::ParseNumber(v, signal.frequency)) {
            signal.kind = chstrip::TestSignal::kTone;
            generated = true;
        } else if (a == "--sweep" && next(v) && next(w) && xh::tool::ParseNumber(v, signal.frequency) &&
                   xh::tool::ParseNumber(w, signal.endFrequency)) {
            signal.kind = chstrip::TestSignal::kSweep;
            generated = true;
        } else if (a == "--noise") {
            signal.kind = chstrip::TestSignal::kNoise;
            generated = true;
        } else if (a == "--mono") render.stereo = false;
        else if (a == "--stereo") render.stereo = true;
        else if (a == "--pcm16") pcm16 = true;
        else if (a == "--bits" && next(v) && (v == "32" || v == "64")) render.sixtyFourBit = v == "64";
        else if (a == "--rate" && next(v) && xh::tool::ParseNumber(v, signal.sampleRate)) {
        } else if (a == "--block" && next(v) && xh::tool::ParseNumber(v, render.blockSize)) {
        } else if (a == "--seconds" && next(v) && xh::tool::ParseNumber(v, signal.seconds)) {
        } else if (a == "--level" && next(v) && xh::tool::ParseNumber(v, signal.levelDb)) {
        } else if (a == "--set" && next(v)) {
            const size_t eq = v.find('=');
            int32_t id = 0;
            double step = 0;
            if (eq == std::string_view::npos || !xh::tool::ParseNumber(v.substr(0, eq), id) || !xh::tool::ParseNumber(v.substr(eq + 1), step))
                return kReport.badUsage("bad --set " + std::string(v));
            render.steps.emplace_back(id, float(step));
        } else {
            return kReport.badUsage("bad argument " + std::string(a));
        }
    }
    if (outPath.empty()) return kReport.badUsage("no --out file");
    if (inPath.empty() == !generated) return kReport.badUsage("give exactly one of --in or a generated signal");
    if (!(signal.seconds > 0 && signal.seconds <= 3600)) return kReport.badUsage("--seconds out of range");
    if (render.blockSize < chstrip::kMinRenderBlock || render.blockSize > chstrip::kMaxRenderBlock)
        return kReport.badUsage("--block out of range");
    if (generated && !(signal.sampleRate >= 8000 && signal.sampleRate <= 768000))
        return kReport.badUsage("--rate out of range");

    xhwav::WavData input;
    std::string error;
    if (!inPath.empty()) {
        if (!xhwav::ReadWavFile(inPath, input, error)) return kReport.fail(error);
    } else {
        signal.channels = render.stereo ? 2 : 1;
        input = chstrip::MakeSignal(signal);
    }
    const chstrip::RenderResult r = chstrip::RenderStrip(input, render);
    if (!r.error.empty()) return kReport.fail(r.error);
    if (!xhwav::WriteWavFile(outPath, r.output,
                             pcm16 ? xhwav::WavSampleFormat::kPcm16 : xhwav::WavSampleFormat::kFloat32, error)) {
        std::fprintf(stderr, "strip_render: %s\n", error.c_str());
        return 1;
    }
    if (!metersPath.empty()) {
        const std::string csv = chstrip::MetersToCsv(r.meters, r.output.sampleRate);
        if (!xhplat::WriteWholeFile(metersPath, std::vector<uint8_t>(csv.begin(), csv.end()), error)) {
            std::fprintf(stderr, "strip_render: %s\n", error.c_str());
            return 1;
        }
    }
    std::printf("rendered %zu frames, %zu channels, %zu blocks\n", r.output.channels[0].size(),
                r.output.channels.size(), r.meters.size());
    return 0;
}

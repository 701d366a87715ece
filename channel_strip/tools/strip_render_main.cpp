// strip_render: renders a WAV file or a generated signal through the channel-strip core and
// writes the result as a WAV file and the meter values per block as CSV.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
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

    // Read, rendered and written a piece at a time; both files are put in place only when whole.
    std::string error;
    xhwav::WavFileSource source;
    xhwav::WavReader reader;
    std::optional<chstrip::SignalGenerator> generator;
    double rate = 0;
    size_t channels = 0;
    uint64_t frames = 0;  // at most, from a stream
    if (!inPath.empty()) {
        if (!source.Open(inPath, error) || !reader.Open(source, error)) return kReport.fail(error);
        rate = reader.SampleRate();
        channels = reader.Channels();
        frames = reader.Frames();
    } else {
        signal.channels = render.stereo ? 2 : 1;
        generator.emplace(signal);
        rate = signal.sampleRate;
        channels = generator->Channels();
        frames = generator->Frames();
    }
    chstrip::StripRenderer renderer;
    if (!renderer.Start(rate, channels, frames, render, error)) return kReport.fail(error);
    auto failed = [](const std::string& message) {
        std::fprintf(stderr, "strip_render: %s\n", message.c_str());
        return 1;
    };
    xhwav::WavFileOutput out(outPath);
    if (!out.Open(rate, renderer.OutputChannels(),
                  pcm16 ? xhwav::WavSampleFormat::kPcm16 : xhwav::WavSampleFormat::kFloat32,
                  reader.Streamed() ? xhwav::kUnknownFrames : frames, error))
        return failed(error);
    std::optional<xhplat::ReplacingFile> meters;
    if (!metersPath.empty()) {
        meters.emplace(metersPath);
        if (!meters->open(error)) return failed(error);
    }
    std::string csv = chstrip::MetersCsvHeader();
    std::vector<std::vector<double>> in, result;
    std::vector<chstrip::MeterRow> rows;
    size_t blocks = 0;
    uint64_t done = 0;
    for (size_t n; (n = generator ? generator->Next(in, renderer.PieceFrames())
                                  : reader.ReadFrames(in, renderer.PieceFrames(), error)) > 0;) {
        renderer.Process(in, n, result, rows);
        if (!out.Write(result, n, error)) return failed(error);
        blocks += rows.size();
        if (meters) {
            for (const chstrip::MeterRow& row : rows) chstrip::AppendMeterRow(csv, row, rate);
            if (std::fwrite(csv.data(), 1, csv.size(), meters->file()) != csv.size())
                return failed("cannot write " + meters->name());
        }
        csv.clear();
        rows.clear();
        done += n;
    }
    if (!error.empty()) return kReport.fail(error);
    if (done == 0) return kReport.fail("no input samples");  // a stream that held none
    // Never into an output written to standard output.
    std::FILE* status = out.IsStandardOutput() || (meters && meters->isStandardOutput()) ? stderr : stdout;
    source.Close();  // the output may replace the input
    if (!out.Commit(error) || (meters && !meters->commit(error))) return failed(error);
    std::fprintf(status, "rendered %zu frames, %zu channels, %zu blocks\n", size_t(done), renderer.OutputChannels(),
                 blocks);
    return 0;
}

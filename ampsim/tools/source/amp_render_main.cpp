// amp_render: renders a WAV file or a generated tone through an amp model and writes the
// result as a WAV file.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "amp_render.h"
#include "xh/tool_args.h"

namespace {

const char kUsage[] =
    "usage: amp_render (--in FILE.wav | --tone HZ) --out FILE.wav [--model clean|drive|lead|crunch]\n"
    "                  [--rate HZ] [--seconds S] [--level DBFS] [--block N]\n"
    "                  [--set INDEX=VALUE]... [--pcm16]\n";

const xh::tool::Reporter kReport{"amp_render", kUsage};

}  // namespace

// Parses the arguments, checks them, opens the input, starts the renderer and then the output, and
// loops over pieces until the input gives no more. The output is committed last, so every earlier
// error return leaves it uncommitted.
int main(int argc, char** argv) {
    std::string inPath, outPath;
    bool tone = false, pcm16 = false;
    double frequency = 1000, rate = 48000, seconds = 1, level = -10;
    ampsim::AmpRenderOptions options;
    if (const auto code = kReport.takeHelp(argc, argv)) return *code;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        std::string_view v;
        // Takes the following argument as the option's value. It runs only once the option name
        // has matched; if no value is left, or the number doesn't parse, the chain falls through
        // to "bad argument" with the option's name.
        auto next = [&] {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        if (a == "--in" && next()) inPath = v;
        else if (a == "--out" && next()) outPath = v;
        else if (a == "--tone" && next() && xh::tool::ParseNumber(v, frequency)) tone = true;
        else if (a == "--model" && next()) {
            // The options with empty bodies below do their work in the condition, where
            // ParseNumber fills the variable.
            if (!ampsim::ParseAmpModel(std::string(v), options.model)) return kReport.badUsage("unknown model " + std::string(v));
        } else if (a == "--rate" && next() && xh::tool::ParseNumber(v, rate)) {
        } else if (a == "--seconds" && next() && xh::tool::ParseNumber(v, seconds)) {
        } else if (a == "--level" && next() && xh::tool::ParseNumber(v, level)) {
        } else if (a == "--block" && next() && xh::tool::ParseNumber(v, options.blockSize)) {
        } else if (a == "--pcm16") pcm16 = true;
        else if (a == "--set" && next()) {
            // Splits at the first '=': "1=60" sets parameter 1 to 60. Repeated options keep their
            // command-line order, so the last value for an index wins.
            const std::size_t eq = v.find('=');
            int32_t index = 0;
            double value = 0;
            if (eq == std::string_view::npos || !xh::tool::ParseNumber(v.substr(0, eq), index) ||
                !xh::tool::ParseNumber(v.substr(eq + 1), value))
                return kReport.badUsage("bad --set " + std::string(v));
            options.parameters.emplace_back(index, float(value));
        } else
            return kReport.badUsage("bad argument " + std::string(a));
    }
    // The comparison is true both when a tone and a file are given and when neither is, so exactly
    // one input passes.
    if (outPath.empty() || tone == !inPath.empty()) return kReport.badUsage("give one input and --out");
    // Negated ranges refuse NaN as well. Length and rate are checked only for a tone.
    if (tone && !(seconds > 0 && seconds <= 3600)) return kReport.badUsage("--seconds must be above 0 and at most 3600");
    if (tone && !(rate >= 8000 && rate <= 384000)) return kReport.badUsage("--rate must be 8000 to 384000");
    if (options.blockSize < ampsim::kMinRenderBlock || options.blockSize > ampsim::kMaxRenderBlock)
        return kReport.badUsage("--block must be 1 to 8192");

    // Read, rendered and written a piece at a time; the output is put in place only when whole.
    std::string error;
    xhwav::WavFileSource source;
    xhwav::WavReader reader;
    std::optional<ampsim::ToneGenerator> generator;
    // A file's own rate replaces this below, so --rate affects tones only.
    double inputRate = rate;
    std::size_t channels = 2;
    uint64_t frames = 0;  // at most, from a stream
    if (tone) {
        generator.emplace(rate, seconds, frequency, level);
        frames = generator->Frames();
    } else {
        if (!source.Open(inPath, error) || !reader.Open(source, error)) return kReport.fail(error);
        inputRate = reader.SampleRate();
        channels = reader.Channels();
        frames = reader.Frames();
    }
    ampsim::AmpRenderer renderer;
    // Started before the output is opened, so a refused model, rate or channel count never gets as
    // far as the output file. It also sets the output's channel count.
    if (!renderer.Start(inputRate, channels, options, error)) return kReport.fail(error);
    xhwav::WavFileOutput out(outPath);
    if (!out.Open(inputRate, renderer.OutputChannels(),
                  pcm16 ? xhwav::WavSampleFormat::kPcm16 : xhwav::WavSampleFormat::kFloat32,
                  reader.Streamed() ? xhwav::kUnknownFrames : frames, error))
        return kReport.fail(error);
    std::vector<std::vector<double>> in, result;
    uint64_t done = 0;
    // Asking for PieceFrames keeps pieces to whole blocks. A count of 0 means either the end or a
    // read error, so `error` must be checked after the loop before anything is committed.
    for (std::size_t n; (n = generator ? generator->Next(in, renderer.PieceFrames())
                                       : reader.ReadFrames(in, renderer.PieceFrames(), error)) > 0;) {
        // n is passed along with the buffers because they can be longer than the last piece.
        renderer.Process(in, n, result);
        if (!out.Write(result, n, error)) return kReport.fail(error);
        done += n;
    }
    if (!error.empty()) return kReport.fail(error);
    std::FILE* status = out.IsStandardOutput() ? stderr : stdout;  // never into the output
    source.Close();  // the output may replace the input
    if (!out.Commit(error)) return kReport.fail(error);
    // Reports the frames counted in the loop, since `frames` is only an upper bound for a stream.
    std::fprintf(status, "amp_render: %zu frames at %g Hz written to %s\n", static_cast<std::size_t>(done), inputRate,
                 outPath.c_str());
    return 0;
}

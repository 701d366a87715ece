// reverb_render: renders a WAV file or a unit impulse through the reverb of one type and
// writes the stereo result as a 32-bit float WAV file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "wav_file.h"
#include "xh/tool_args.h"
#include "xhreverb/render.h"

namespace {

// Parses the arguments into reverb settings, then streams audio through the renderer in pieces, so
// memory use does not grow with the length of the input. Each pass fills one interleaved stereo
// buffer from the reader or the impulse, lets the renderer produce the wet signal, and splits that
// into two channels for the writer. The total is the input's frames plus a tail of silence in
// which the reverb dies away. The output is committed after the last piece, so an error on the way
// returns before that step.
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
        // An option that needs a value but comes last matches none of the branches below and ends
        // as an unknown argument.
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
            // Zero stays reserved for "not given", which the range check keeps out of reach of the
            // user.
            if (!xh::tool::ParseNumber(std::string_view(argv[++i]), rate) || rate < 8000 || rate > 384000) return kReport.badUsage("bad rate");
        } else if (a == "--seconds" && hasValue) {
            // The range test is written as a negation so that NaN, which fails both comparisons,
            // is refused too.
            if (!xh::tool::ParseNumber(std::string_view(argv[++i]), seconds) || !(seconds >= 0.0 && seconds <= 600.0))
                return kReport.badUsage("bad seconds");
        } else if (a == "--set" && hasValue) {
            const std::string_view s = argv[++i];
            // Splits at the first equals sign: "3=20" gives index 3 and value 20.
            const size_t eq = s.find('=');
            int index = -1, value = -1;
            if (eq == std::string_view::npos || !xh::tool::ParseNumber(s.substr(0, eq), index) || !xh::tool::ParseNumber(s.substr(eq + 1), value) ||
                index < 0 || index > 10 || value < 0 || value > 127)
                return kReport.badUsage("bad --set " + std::string(s));
            // Kept for later because a --type further along the line would change the program
            // these values override.
            sets.emplace_back(index, value);
        } else {
            return kReport.badUsage("unknown argument " + std::string(a));
        }
    }
    // The two sides are equal when both sources were given or neither was, so this demands exactly
    // one.
    if (outPath.empty() || impulse == !inPath.empty()) return kReport.badUsage("need --out and one of --in, --impulse");
    settings.values = xhreverb::FactoryProgram(settings.type).values;
    // Applied in command-line order over the program's values, so the last of several settings for
    // one index wins.
    for (auto [index, value] : sets) settings.values[size_t(index)] = static_cast<uint16_t>(value);

    // Read, rendered and written a piece at a time; the output is put in place only when whole.
    std::string error;
    xhwav::WavFileSource source;
    xhwav::WavReader reader;
    uint64_t inputFrames = 1;  // the impulse; from a stream, at most this many until its end
    if (impulse) {
        settings.rate = rate ? rate : 48000;
    } else {
        // The reader draws on the source during the whole loop, so the source stays open until
        // rendering ends.
        if (!source.Open(inPath, error) || !reader.Open(source, error)) return kReport.fail(error);
        if (reader.Channels() == 0 || !(reader.SampleRate() >= 8000 && reader.SampleRate() <= 384000))
            return kReport.fail("unsupported input");
        // An explicit rate sets the rendering and output rate only; input frames are passed on one
        // for one, without resampling. Otherwise the file's rate is rounded to the nearest
        // integer.
        settings.rate = rate ? rate : static_cast<uint32_t>(reader.SampleRate() + 0.5);
        inputFrames = reader.Frames();
    }
    // The fraction is dropped: 3 seconds at 48000 Hz give 144000 frames. The largest case, 600
    // seconds at 384000 Hz, is 230400000 and fits 32 bits.
    const auto tail = static_cast<uint32_t>(seconds * settings.rate);
    uint64_t frames = inputFrames + tail;
    xhwav::WavFileOutput out(outPath);
    if (!out.Open(settings.rate, 2, xhwav::WavSampleFormat::kFloat32, reader.Streamed() ? xhwav::kUnknownFrames : frames,
                  error))
        return kReport.fail(error);
    xhreverb::ReverbRenderer renderer(settings);
    const size_t piece = 8 * renderer.BlockFrames();
    std::vector<std::vector<double>> block, result(2, std::vector<double>(piece));
    std::vector<double> in(2 * piece), wet(2 * piece);
    for (uint64_t done = 0; done < frames;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(piece, frames - done));
        // The input's frames, then silence: a mono input feeds the left input only.
        const size_t fromInput =
            static_cast<size_t>(std::min<uint64_t>(n, done < inputFrames ? inputFrames - done : 0));
        std::fill(in.begin(), in.end(), 0.0);
        // The impulse is one frame at full scale in both channels. Later pieces start past
        // inputFrames, so fromInput is 0 and the unopened reader is not read.
        if (impulse && done == 0) {
            in[0] = in[1] = 1.0;
        } else if (fromInput > 0) {
            const size_t got = reader.ReadFrames(block, fromInput, error);
            if (!error.empty()) return kReport.fail(error);
            if (got < fromInput) {
                // The stream ended: the tail follows the frames it held.
                inputFrames = done + got;
                frames = inputFrames + tail;
                // The piece may now reach past the new end. With done at 4096, got at 100 and no
                // tail, frames becomes 4196 and n shrinks to 100, which ends the loop.
                n = static_cast<size_t>(std::min<uint64_t>(n, frames - done));
            }
            for (size_t f = 0; f < got; ++f) {
                in[2 * f] = block[0][f];
                if (block.size() > 1) in[2 * f + 1] = block[1][f];
            }
        }
        std::fill(wet.begin(), wet.end(), 0.0);
        renderer.Process(in.data(), wet.data(), n);
        for (size_t f = 0; f < n; ++f) {
            result[0][f] = wet[2 * f];
            result[1][f] = wet[2 * f + 1];
        }
        if (!out.Write(result, n, error)) return kReport.fail(error);
        done += n;
    }
    std::FILE* status = out.IsStandardOutput() ? stderr : stdout;  // never into the output
    source.Close();  // the output may replace the input
    if (!out.Commit(error)) return kReport.fail(error);
    std::fprintf(status, "reverb_render: wrote %zu frames at %u Hz to %s\n", static_cast<size_t>(frames),
                 settings.rate, outPath.c_str());
    return 0;
}

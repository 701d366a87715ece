// The nine effect plug-ins as a host loads them, fed a tone with one NaN, one +Inf, one -Inf
// and a run of denormals: every output sample is finite, and the output is bit for bit that
// of the same tone with silence where the non-finite samples were, in 32- and 64-bit samples,
// with the host's bypass on and with the output written over the input. Fed tones at the
// largest finite sample values, with gains up, every output sample is finite too. Run with
// fewer input than output channels, the outputs with no input are silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "module_fixture.h"
#include "qpn3host/hostobjects.h"
#include "qpn3host/pluginmodule.h"
#include "qpn3host/processing.h"

using namespace qpn3host;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kRate = 44100;
constexpr int32 kChannels = 2;
// 8128 frames: the reverb's shared dither counter steps 2 per frame and comes back to where
// it started after 16256 steps, so each run starts from the same dither.
constexpr int32 kFrames = 8128;
constexpr int32 kNanAt = 1000, kPlusInfAt = 1500, kMinusInfAt = 2000;
constexpr int32 kDenormalsFrom = 2500, kDenormalsTo = 2600;
constexpr float kDenormal = 1e-40f;

enum class Feed { kTone, kBad, kSilenced };

double Input(Feed feed, int32 channel, int32 s) {
    const double x = (channel == 0 ? 0.5 : 0.3) * std::sin(2 * kPi * 440 * s / kRate);
    if (feed == Feed::kTone) return x;
    if (s == kNanAt || s == kPlusInfAt || s == kMinusInfAt) {
        if (feed == Feed::kSilenced) return 0;
        if (s == kNanAt) return std::numeric_limits<double>::quiet_NaN();
        return s == kPlusInfAt ? INFINITY : -INFINITY;
    }
    if (s >= kDenormalsFrom && s < kDenormalsTo) return (s % 2 ? 1 : -1) * double(kDenormal);
    return x;
}

struct Plugin {
    const char* path;
};

void PrintTo(const Plugin& p, std::ostream* os) {
    *os << p.path;
}

// How the host runs a plug-in: sample size, its bypass parameter, and the output buffers
// being the input buffers.
struct Path {
    const char* name;
    int32 sampleSize;
    bool hostBypass;
    bool inPlace;
};

constexpr Path kPaths[] = {
    {"32-bit", kSample32, false, false},
    {"64-bit", kSample64, false, false},
    {"host bypass", kSample32, true, false},
    {"in place", kSample32, false, true},
};

// The parameters a host may move (the meters are not among them).
std::vector<ParameterInfo> Parameters(IEditController* controller) {
    std::vector<ParameterInfo> list;
    for (int32 p = 0; p < controller->getParameterCount(); ++p) {
        ParameterInfo info{};
        if (controller->getParameterInfo(p, &info) == kResultOk && (info.flags & ParameterInfo::kCanAutomate))
            list.push_back(info);
    }
    return list;
}

class NonFiniteInput : public qpn3host_test::LoadedModule<::testing::TestWithParam<Plugin>> {
protected:
    std::u16string modulePath() const override { return toUtf16(GetParam().path); }

    // One run of frames through a fresh instance in blocks of the size given: input(channel,
    // sample) in, the output out. setup(plugin, first block) moves parameters before the first
    // block. Empty when the plug-in refuses the path's sample size.
    template <typename Input, typename Setup>
    std::vector<std::vector<double>> Run(const Path& path, int32 block, int32 frames, Input input, Setup setup,
                                         double rate = kRate) {
        PluginInstance plugin(module.factory(), processorClass, host, handler);
        EXPECT_TRUE(plugin.isValid());
        if (!plugin.isValid() || plugin.startProcessing(path.sampleSize, block, rate) != kResultOk) return {};
        std::vector<std::vector<double>> out(kChannels, std::vector<double>(std::size_t(frames)));
        ProcessBlock buffers(path.sampleSize, kChannels, kChannels, block);
        for (int32 at = 0; at < frames; at += block) {
            const int32 n = std::min(block, frames - at);
            buffers.clearOutputs();
            buffers.inputChanges()->clearQueues();
            ProcessData& data = buffers.prepare(n);
            if (at == 0) {
                for (const ParameterInfo& info : Parameters(plugin.getController()))
                    if (path.hostBypass && (info.flags & ParameterInfo::kIsBypass))
                        qpn3host_test::automate(plugin, buffers, info.id, 1.0);
                setup(plugin, buffers);
            }
            for (int32 c = 0; c < kChannels; ++c)
                for (int32 s = 0; s < n; ++s) buffers.setInput(c, s, input(c, at + s));
            AudioBusBuffers written = *data.outputs;
            if (path.inPlace) {
                written.channelBuffers32 = data.inputs->channelBuffers32;
                data.outputs = &written;
            }
            EXPECT_EQ(plugin.process(data), kResultOk);
            for (int32 c = 0; c < kChannels; ++c)
                for (int32 s = 0; s < n; ++s)
                    out[std::size_t(c)][std::size_t(at + s)] = path.inPlace ? buffers.input(c, s) : buffers.output(c, s);
        }
        plugin.stopProcessing();
        return out;
    }

    std::vector<std::vector<double>> Run(const Path& path, Feed feed, int32 block) {
        return Run(path, block, kFrames, [feed](int32 c, int32 s) { return Input(feed, c, s); },
                   [](PluginInstance&, ProcessBlock&) {});
    }
};

bool IsFinite(const Path& path, double y) {
    return path.sampleSize == kSample32 ? std::isfinite(float(y)) : std::isfinite(y);
}

TEST_P(NonFiniteInput, IsSilenceWhereItEnters) {
    for (const Path& path : kPaths) {
        for (int32 block : {1, 512}) {
            const auto bad = Run(path, Feed::kBad, block);
            if (bad.empty()) continue;  // the amps take 32-bit samples only
            const auto silenced = Run(path, Feed::kSilenced, block);
            const auto tone = Run(path, Feed::kTone, block);
            double energy = 0;
            for (int32 c = 0; c < kChannels; ++c) {
                for (int32 s = 0; s < kFrames; ++s) {
                    const double y = bad[std::size_t(c)][std::size_t(s)];
                    ASSERT_TRUE(IsFinite(path, y))
                        << path.name << ", block " << block << ", channel " << c << ", sample " << s;
                    ASSERT_EQ(y, silenced[std::size_t(c)][std::size_t(s)])
                        << path.name << ", block " << block << ", channel " << c << ", sample " << s;
                    energy += tone[std::size_t(c)][std::size_t(s)] * tone[std::size_t(c)][std::size_t(s)];
                }
            }
            EXPECT_GT(energy, 1.0) << path.name << ", block " << block;  // the tone came through
        }
    }
}

using HugeInput = NonFiniteInput;

// Tones at the largest finite sample value through the plug-ins as they start, with every
// parameter at its bottom, with every parameter in the middle, and (the strips) with the
// total gain at its top and the compressor off: a gain above 1 or an overflowing state
// must not make an output sample infinite.
TEST_P(HugeInput, GivesFiniteOutput) {
    constexpr int32 kHugeFrames = 2048;
    struct Setting {
        const char* name;
        double all;  // every parameter but the host's bypass; below 0: as they start
    };
    constexpr Setting kSettings[] = {{"as it starts", -1}, {"bottom", 0}, {"middle", 0.5}};
    for (const Path& path : {kPaths[0], kPaths[1]}) {
        const double largest = path.sampleSize == kSample32 ? double(std::numeric_limits<float>::max())
                                                            : std::numeric_limits<double>::max();
        for (const Setting& setting : kSettings) {
            auto setup = [&setting](PluginInstance& plugin, ProcessBlock& buffers) {
                for (const ParameterInfo& info : Parameters(plugin.getController())) {
                    if (info.flags & ParameterInfo::kIsBypass) continue;
                    const std::string title = toUtf8(info.title, 128);
                    if (setting.all >= 0)
                        qpn3host_test::automate(plugin, buffers, info.id, setting.all);
                    else if (title == "Total Gain" || title == "Compressor Bypass")
                        qpn3host_test::automate(plugin, buffers, info.id, 1.0);
                }
            };
            for (int32 block : {1, 256}) {
                const auto out = Run(path, block, kHugeFrames,
                                     [largest](int32, int32 s) { return largest * std::sin(2 * kPi * 440 * s / kRate); },
                                     setup);
                if (out.empty()) continue;
                for (int32 c = 0; c < kChannels; ++c)
                    for (int32 s = 0; s < kHugeFrames; ++s)
                        ASSERT_TRUE(IsFinite(path, out[std::size_t(c)][std::size_t(s)]))
                            << path.name << ", " << setting.name << ", block " << block << ", channel " << c
                            << ", sample " << s;
            }
        }
    }
}

using HugeSample = NonFiniteInput;

// One huge finite sample in a -12 dBFS tone at 48 kHz: a second later every plug-in as it
// starts sounds as it does without that sample (within 1 dB on each channel), and no output
// sample is non-finite.
TEST_P(HugeSample, IsForgottenWithinASecond) {
    constexpr double kHugeRate = 48000;
    constexpr int32 kHugeAt = 4800;                                 // 0.1 s in
    constexpr int32 kWindowFrom = kHugeAt + 48000, kWindow = 4800;  // 100 cycles of the tone
    constexpr int32 kHugeFrames = kWindowFrom + kWindow;
    constexpr double kHugeValues[] = {1e30, -1e30, double(std::numeric_limits<float>::max())};
    auto tone = [](int32 s) { return 0.25 * std::sin(2 * kPi * 1000 * s / kHugeRate); };
    auto rms = [](const std::vector<double>& channel) {
        double sum = 0;
        for (int32 s = kWindowFrom; s < kHugeFrames; ++s) sum += channel[std::size_t(s)] * channel[std::size_t(s)];
        return std::sqrt(sum / kWindow);
    };
    auto none = [](PluginInstance&, ProcessBlock&) {};
    for (const Path& path : {kPaths[0], kPaths[1]}) {
        const auto clean = Run(path, 512, kHugeFrames, [&](int32, int32 s) { return tone(s); }, none, kHugeRate);
        if (clean.empty()) continue;  // the amps take 32-bit samples only
        for (const double huge : kHugeValues) {
            const auto out = Run(
                path, 512, kHugeFrames, [&](int32, int32 s) { return s == kHugeAt ? huge : tone(s); }, none,
                kHugeRate);
            ASSERT_EQ(out.size(), clean.size());
            for (int32 c = 0; c < kChannels; ++c) {
                for (int32 s = 0; s < kHugeFrames; ++s)
                    ASSERT_TRUE(IsFinite(path, out[std::size_t(c)][std::size_t(s)]))
                        << path.name << ", " << huge << ", channel " << c << ", sample " << s;
                const double reference = rms(clean[std::size_t(c)]);
                ASSERT_GT(reference, 1e-3) << path.name << ", channel " << c;  // the tone came through
                EXPECT_NEAR(20 * std::log10(rms(out[std::size_t(c)]) / reference), 0.0, 1.0)
                    << path.name << ", " << huge << ", channel " << c;
            }
        }
    }
}

using MonoIntoStereo = NonFiniteInput;

// A host with one input channel and two output channels (a mono track on a stereo bus), its
// output buffers holding NaN before each block: the output with no input of its number is
// silence on every path, and the first output is bit for bit that of a one-in, one-out host.
TEST_P(MonoIntoStereo, TheOutputWithNoInputIsSilence) {
    constexpr int32 kBlock = 254, kBlocks = kFrames / kBlock;  // the reverb's dither comes round
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    for (const Path& path : kPaths) {
        std::vector<double> first[2];  // output 0 with one and with two outputs
        for (int32 outputs : {1, 2}) {
            PluginInstance plugin(module.factory(), processorClass, host, handler);
            ASSERT_TRUE(plugin.isValid());
            if (plugin.startProcessing(path.sampleSize, kBlock, kRate) != kResultOk) break;  // amps: 32-bit only
            ProcessBlock buffers(path.sampleSize, 1, outputs, kBlock);
            for (int32 b = 0; b < kBlocks; ++b) {
                buffers.inputChanges()->clearQueues();
                ProcessData& data = buffers.prepare(kBlock);
                if (b == 0 && path.hostBypass)
                    for (const ParameterInfo& info : Parameters(plugin.getController()))
                        if (info.flags & ParameterInfo::kIsBypass) qpn3host_test::automate(plugin, buffers, info.id, 1.0);
                for (int32 s = 0; s < kBlock; ++s) {
                    buffers.setInput(0, s, Input(Feed::kTone, 0, b * kBlock + s));
                    for (int32 c = 0; c < outputs; ++c) {
                        if (path.sampleSize == kSample32)
                            data.outputs->channelBuffers32[c][s] = float(kNaN);
                        else
                            data.outputs->channelBuffers64[c][s] = kNaN;
                    }
                }
                AudioBusBuffers written = *data.outputs;
                float* inPlace[2] = {data.inputs->channelBuffers32[0], outputs > 1 ? data.outputs->channelBuffers32[1] : nullptr};
                if (path.inPlace) {
                    written.channelBuffers32 = inPlace;
                    data.outputs = &written;
                }
                ASSERT_EQ(plugin.process(data), kResultOk);
                for (int32 s = 0; s < kBlock; ++s) {
                    first[outputs - 1].push_back(path.inPlace ? buffers.input(0, s) : buffers.output(0, s));
                    if (outputs == 2) {
                        ASSERT_EQ(buffers.output(1, s), 0.0)
                            << path.name << ", block " << b << ", sample " << s;
                    }
                }
            }
            plugin.stopProcessing();
        }
        if (first[0].empty()) continue;
        ASSERT_EQ(first[1].size(), first[0].size()) << path.name;
        for (std::size_t s = 0; s < first[0].size(); ++s) {
            ASSERT_TRUE(IsFinite(path, first[1][s])) << path.name << ", sample " << s;
            ASSERT_EQ(first[1][s], first[0][s]) << path.name << ", sample " << s;
        }
    }
}

std::string PluginName(const ::testing::TestParamInfo<Plugin>& info) {
    std::string name = info.param.path;
    name = name.substr(name.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

#define XH_NINE_PLUGINS                                                                                      \
    ::testing::Values(Plugin{TUBELINE_CLEAN_PATH}, Plugin{TUBELINE_DRIVE_PATH}, Plugin{TUBELINE_LEAD_PATH},    \
                      Plugin{TUBELINE_CRUNCH_PATH}, Plugin{KALEO_STRIP_M_PATH}, Plugin{KALEO_STRIP_S_PATH},   \
                      Plugin{SORVO_HALL_PATH}, Plugin{SORVO_ROOM_PATH}, Plugin{SORVO_PLATE_PATH})

INSTANTIATE_TEST_SUITE_P(NinePlugins, NonFiniteInput, XH_NINE_PLUGINS, PluginName);
INSTANTIATE_TEST_SUITE_P(NinePlugins, HugeInput, XH_NINE_PLUGINS, PluginName);
INSTANTIATE_TEST_SUITE_P(NinePlugins, HugeSample, XH_NINE_PLUGINS, PluginName);
INSTANTIATE_TEST_SUITE_P(NinePlugins, MonoIntoStereo, XH_NINE_PLUGINS, PluginName);

}  // namespace

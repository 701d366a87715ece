// The nine effect plug-ins as a host loads them, fed a tone with one NaN, one +Inf, one -Inf
// and a run of denormals: every output sample is finite, and the output is bit for bit that
// of the same tone with silence where the non-finite samples were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "module_fixture.h"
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

class NonFiniteInput : public qpn3host_test::LoadedModule<::testing::TestWithParam<Plugin>> {
protected:
    std::u16string modulePath() const override { return toUtf16(GetParam().path); }

    // One run of kFrames through a fresh instance in blocks of the size given.
    std::vector<std::vector<float>> Run(Feed feed, int32 block) {
        std::vector<std::vector<float>> out(kChannels, std::vector<float>(kFrames));
        PluginInstance plugin(module.factory(), processorClass, host, handler);
        EXPECT_TRUE(plugin.isValid());
        if (!plugin.isValid()) return out;
        EXPECT_EQ(plugin.startProcessing(kSample32, block, kRate), kResultOk);
        ProcessBlock buffers(kSample32, kChannels, kChannels, block);
        for (int32 at = 0; at < kFrames; at += block) {
            const int32 n = std::min(block, kFrames - at);
            buffers.clearOutputs();
            ProcessData& data = buffers.prepare(n);
            for (int32 c = 0; c < kChannels; ++c)
                for (int32 s = 0; s < n; ++s) buffers.setInput(c, s, Input(feed, c, at + s));
            EXPECT_EQ(plugin.process(data), kResultOk);
            for (int32 c = 0; c < kChannels; ++c)
                for (int32 s = 0; s < n; ++s) out[std::size_t(c)][std::size_t(at + s)] = float(buffers.output(c, s));
        }
        plugin.stopProcessing();
        return out;
    }
};

TEST_P(NonFiniteInput, IsSilenceWhereItEnters) {
    for (int32 block : {1, 512}) {
        const auto bad = Run(Feed::kBad, block);
        const auto silenced = Run(Feed::kSilenced, block);
        const auto tone = Run(Feed::kTone, block);
        double energy = 0;
        for (int32 c = 0; c < kChannels; ++c) {
            for (int32 s = 0; s < kFrames; ++s) {
                const float y = bad[std::size_t(c)][std::size_t(s)];
                ASSERT_TRUE(std::isfinite(y)) << "block " << block << ", channel " << c << ", sample " << s;
                ASSERT_EQ(y, silenced[std::size_t(c)][std::size_t(s)])
                    << "block " << block << ", channel " << c << ", sample " << s;
                energy += double(tone[std::size_t(c)][std::size_t(s)]) * tone[std::size_t(c)][std::size_t(s)];
            }
        }
        EXPECT_GT(energy, 1.0) << "block " << block;  // the tone came through
    }
}

INSTANTIATE_TEST_SUITE_P(
    NinePlugins, NonFiniteInput,
    ::testing::Values(Plugin{TUBELINE_CLEAN_PATH}, Plugin{TUBELINE_DRIVE_PATH}, Plugin{TUBELINE_LEAD_PATH},
                      Plugin{TUBELINE_CRUNCH_PATH}, Plugin{KALEO_STRIP_M_PATH}, Plugin{KALEO_STRIP_S_PATH},
                      Plugin{SORVO_HALL_PATH}, Plugin{SORVO_ROOM_PATH}, Plugin{SORVO_PLATE_PATH}),
    [](const ::testing::TestParamInfo<Plugin>& info) {
        std::string name = info.param.path;
        name = name.substr(name.find_last_of('/') + 1);
        name = name.substr(0, name.find('.'));
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

}  // namespace

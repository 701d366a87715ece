#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "core_fixture.h"

using namespace chstrip;
using chstriptest::StripRig;

template <typename T>
using Buffers = std::vector<std::vector<T>>;

// The UI thread retunes the mid band and ratio while blocks run: no NaN, and the graph
// query always answers from a whole design.
TEST(ChannelStripThreads, ChangesDuringProcessing) {
    StripRig<true> rig;
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread ui([&] {
        for (int n = 0; !stop.load(); ++n) {
            rig.core->DoSetParameter(kMidF, float(4 + n % 120));
            rig.core->DoSetParameter(kMidG, float((n * 37) % 361));
            rig.core->DoSetParameter(kMidQ, float(n % 61));
            rig.core->DoSetParameter(kRatio, float(n % 121));
            const double r = rig.core->GetEqResponse(1000, 2);
            if (!std::isfinite(r) || r > 18.5 || r < -18.5) ++bad;
        }
    });
    Buffers<float> in(2, std::vector<float>(64)), out = in;
    // The mid band's response must stay within its +-18 dB gain range whatever set it reads,
    // and every output sample finite.
    for (int b = 0; b < 3000; ++b) {
        for (int i = 0; i < 64; ++i) in[0][i] = in[1][i] = float(0.5 * std::sin((b * 64 + i) * 0.07));
        ASSERT_EQ(rig.Run(in, out, kWMQ_Sample32), 0);
        for (auto& c : out)
            for (float v : c) ASSERT_TRUE(std::isfinite(v));
    }
    stop = true;
    ui.join();
    EXPECT_EQ(bad.load(), 0);
}

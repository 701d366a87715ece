// Controller-thread edits against running blocks: every edit lands before a later block, the
// audio thread sees whole values only, and (under ThreadSanitizer) nothing races.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "dsp/wmqprocessblock.h"
#include "dsp/zquietwrapper.h"
#include "dsp/zvubuffer.h"
#include "old/zoldeffect.h"
#include "sreverb_core.h"

namespace {

using SilentWrapper = ZQuietWrapper;

TEST(ReverbThreads, ControllerEditsReachTheAudioThread) {
    SilentWrapper wrapper;
    ZOldEffect effect(&wrapper);
    effect.SetVuBuffer(new ZVuBuffer(2, 0.0f));  // owned by the effect; the core puts its meters there
    sreverb::CSReverb core(&effect, 1);
    core.SetBlockSize(64);
    core.DoActivate();
    std::vector<std::vector<float>> in(2, std::vector<float>(64, 0.1f)), out(2, std::vector<float>(64));
    float* ip[2] = {in[0].data(), in[1].data()};
    float* op[2] = {out[0].data(), out[1].data()};
    WMQ_ProcessData data = WMQ_MakeProcessData(ip, 2, op, 2, 64);

    std::thread controller([&] {
        for (int i = 0; i < 3000; ++i) core.SetParameter(i % 11, static_cast<float>(i % 7));
        core.SetParameter(0, 42.0f);
        core.SetParameter(3, 17.0f);
    });
    // A fixed number of blocks, so the test never waits on the scheduler.
    for (int block = 0; block < 300; ++block) ASSERT_EQ(core.Process(data), 0);
    controller.join();
    core.Process(data);
    EXPECT_EQ(core.GetStoredValue(0), 42);
    EXPECT_EQ(core.GetStoredValue(3), 17);
    EXPECT_EQ(core.Calculator().GetValueA(0), 42);
    for (float v : out[0]) ASSERT_TRUE(std::isfinite(v));
    core.DoDeactivate();
    effect.SetVuBuffer(nullptr);
}

}  // namespace

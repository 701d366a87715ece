// Parameter changes from a controller thread while blocks run: lock-free, applied before the
// next block, at once while the core is inactive. Also built under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core_rig.h"

using namespace ampsim;

TEST(TubelineCore, ControllerChangesReachTheAudioThreadBeforeTheNextBlock) {
    Rig rig;
    rig.core.DoActivate();
    auto in = Block(2, 64, 0.1f), out = Block(2, 64, 0);
    std::atomic<bool> done{false};
    std::thread controller([&] {
        for (int i = 0; i < 2000; ++i) rig.core.SetParameter(i % 11, float(i % 100));
        done = true;
    });
    while (!done) rig.Run(in, out);
    controller.join();
    rig.core.SetParameter(0, 77);
    EXPECT_NE(rig.core.GetEngine().Control(0), 77);  // not before the next block
    rig.Run(in, out);
    EXPECT_EQ(rig.core.GetEngine().Control(0), 77);
    rig.core.DoDeactivate();
    rig.core.SetParameter(0, 12);  // inactive: at once
    EXPECT_EQ(rig.core.GetEngine().Control(0), 12);
}

